/*
 * Builds the info record that OpenConnections writes last, both for a new tunnel and after a
 * switch. The record joins the tunnel's identifier, the instance numbers of both sides and a text
 * for each side. A side is a read and a write connection that may be one object, so the helpers
 * compare object addresses to print a combined side once.
 */
#include "engine/Tunnel.h"

#include "engine/tunnel/TunnelTexts.h"

#include <Korvane/Log.h>

namespace Korvane {

namespace {

// The rule endpoint's identifier for the channel this connection is.
std::string EndpointText(Connection& connection, bool isWriteChannel)
{
    const RuleEndpoint& endpoint = connection.GetRuleEndpoint();
    const BasicString<wchar_t>& identifier = endpoint.IsCombined() ? endpoint.GetCombinedResourceIdentifier()
                                             : isWriteChannel     ? endpoint.GetWriteResourceIdentifier()
                                                                  : endpoint.GetReadResourceIdentifier();
    return Ansi(RedactedIdentifier(identifier).c_str());
}

// The peer when the connection knows one, else its rule endpoint; `usedRemote` tells which.
std::string ConnectionText(Connection& connection, bool isWriteChannel, bool& usedRemote)
{
    if (UniquePtr<EndpointAddress> remote = connection.GetRemoteAddress()) {
        usedRemote = true;
        return DescribeAddress(*remote);
    }
    return EndpointText(connection, isWriteChannel);
}

// For tunnel 3 with combined incoming connection 5 and split outcoming connections 7 and 8, the
// two calls give "5RW/" and "7R/8W", and the record reads "3/5RW/7R/8W".
std::string SideNumbers(const Connection& read, const Connection& write, const char* combinedSuffix, const char* writeSuffix)
{
    if (&read == &write)
        return std::to_string(read.GetInstanceId()) + combinedSuffix;
    return std::to_string(read.GetInstanceId()) + "R/" + std::to_string(write.GetInstanceId()) + writeSuffix;
}

template <typename Describe>
std::string SideText(Connection& read, Connection& write, const Describe& describe)
{
    std::string text = describe(read, false);
    if (&read != &write)
        text += "(write: " + describe(write, true) + ")";
    return text;
}

} // namespace

void Tunnel::LogCreated() const
{
    Singletons::LogPolicy& log = GetLog();
    // Checked first so that no address is fetched or formatted for a record that would be dropped.
    if (!log.IsInfoRegistrationOn())
        return;
    Connection& incomingRead = *m_incoming.read;
    Connection& incomingWrite = *m_incoming.write;
    Connection& outcomingRead = *m_outcoming.read;
    Connection& outcomingWrite = *m_outcoming.write;
    // One incoming connection that knows its peer is enough to set this, since ConnectionText does
    // not set it back to false.
    bool usedRemote = false;
    bool ignoredRemote = false;
    const std::string incomingText = SideText(incomingRead, incomingWrite, [&](Connection& c, bool isWrite) {
        return ConnectionText(c, isWrite, usedRemote);
    });
    const std::string outcomingText = SideText(outcomingRead, outcomingWrite, [&](Connection& c, bool isWrite) {
        return ConnectionText(c, isWrite, ignoredRemote);
    });

    std::string text = "Created tunnel";
    if (!m_rule->GetName().IsEmpty())
        text += " \"" + Ansi(m_rule->GetName()) + "\"";
    text += ": " + std::to_string(GetId()) + "/" + SideNumbers(incomingRead, incomingWrite, "RW/", "W/") +
            SideNumbers(outcomingRead, outcomingWrite, "RW", "W") + " - " + incomingText + " -> ";
    // With a peer shown, the rule's own endpoint goes between it and the destination. Without one,
    // the incoming text already is that endpoint.
    if (usedRemote)
        text += SideText(incomingRead, incomingWrite, EndpointText) + " -> ";
    log.AppendInfo(text + outcomingText);
}

} // namespace Korvane
