/*
 * Goes through a rule's inputs and then its destinations, asks each endpoint for its addresses and
 * turns failures into messages that name the rule and the identifier. A failure that must stop the
 * rule is kept until all endpoints have been read, so the log also covers the problems behind it.
 * Failures that matter only once a client connects are logged at once. Both kinds, and the port
 * warnings, get their text from DescribeRuleIdentifier, which removes proxy passwords.
 */
#include "model/RuleAddresses.h"

#include "foundation/Text.h"
#include "model/ResourceIdentifier.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/ResourceIdentifierRedaction.h>

#include <boost/format.hpp>

#include <cwctype>
#include <memory>

namespace Korvane {

namespace {

const uint32_t kHighestPort = 65535;

// An endpoint has either one combined identifier or a read and write pair; IsCombined decides
// which sides may be asked for.
enum class Side
{
    COMBINED,
    READ,
    WRITE
};

// Whether a side must be readable for the rule to start, or is only needed once a client comes.
enum class Need
{
    AT_START,
    PER_CONNECTION
};

const BasicString<wchar_t>& IdentifierOf(const Endpoint& endpoint, Side side)
{
    switch (side) {
    case Side::COMBINED:
        return endpoint.GetCombinedResourceIdentifier();
    case Side::READ:
        return endpoint.GetReadResourceIdentifier();
    // WRITE is handled as the default so that every path returns a reference.
    default:
        return endpoint.GetWriteResourceIdentifier();
    }
}

SharedPtr<const EndpointAddress> AddressOf(const Endpoint& endpoint, Side side)
{
    switch (side) {
    case Side::COMBINED:
        return endpoint.GetCombinedAddress();
    case Side::READ:
        return endpoint.GetReadAddress();
    default:
        return endpoint.GetWriteAddress();
    }
}

// Ports are written as ":" and digits, ended by the end or a parameter; digits before "@" are a proxy
// password. The modules read a larger number as 65535, which the address then writes back.
void WarnAboutPortsAboveRange(const Rule& rule, const std::wstring& written, const EndpointAddress& address)
{
    // A quick way out: without ":65535" in the address, no port was lowered to it. A port really
    // written as 65535 passes this test too, so the written digits are compared below.
    const std::wstring readBack = address.GetResourceIdentifier().GetCStr();
    if (readBack.find(L":65535") == std::wstring::npos)
        return;
    Singletons::LogPolicy& log = GetLog();
    for (std::wstring::size_type colon = written.find(L':'); colon != std::wstring::npos;
         colon = written.find(L':', colon + 1)) {
        std::wstring::size_type end = colon + 1;
        uint64_t number = 0;
        while (end < written.size() && std::iswdigit(written[end])) {
            // Capping after each digit keeps the next step, at most 4294967295 * 10 + 9, far
            // inside 64 bits, so a digit run of any length cannot wrap round to a small number.
            number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(written[end] - L'0'), UINT32_MAX);
            ++end;
        }
        const bool endsPort = end == written.size() || written[end] == L'?' || written[end] == L'&';
        if (end == colon + 1 || !endsPort || number <= kHighestPort || !log.IsWarnsRegistrationOn())
            continue;
        const std::wstring digits = written.substr(colon + 1, end - colon - 1);
        log.AppendWarn(Ansi(DescribeRuleIdentifier(
            rule, written.c_str(),
            (boost::wformat(L"the port %1% is above %2% and reads as %2%.") % digits % kHighestPort).str().c_str())
                                .c_str()));
    }
}

// Carries the first start failure from one endpoint to the next. It refers to the rule without
// owning it, so the rule must outlive the reader.
class RuleReader
{
public:
    explicit RuleReader(const TunnelRule& rule) : m_rule(rule) {}

    void Read(const Endpoint& endpoint, Side side, Need need)
    {
        const BasicString<wchar_t> written = IdentifierOf(endpoint, side);
        try {
            // A null address becomes the same exception type as an unreadable identifier, so one
            // handler serves both. Other exception types are not caught and end the whole pass.
            const SharedPtr<const EndpointAddress> address = RequireAddress(AddressOf(endpoint, side));
            WarnAboutPortsAboveRange(m_rule, written.GetCStr(), *address);
        } catch (const InvalidLinkException& e) {
            const std::wstring text = DescribeRuleIdentifier(m_rule, written, e.GetWhat());
            // Only the first failure of this kind is kept; a later one matches neither branch and
            // leaves no message.
            if (need == Need::AT_START && !m_inputFailure)
                m_inputFailure.reset(new InvalidLinkException(text.c_str()));
            else if (need == Need::PER_CONNECTION && GetLog().IsCommonErrorsRegistrationOn())
                GetLog().AppendError(Ansi(text.c_str()));
        }
    }

    void ReadInput(const Endpoint& input)
    {
        if (input.IsCombined()) {
            Read(input, Side::COMBINED, Need::AT_START);
            return;
        }
        const Endpoint::Acceptor acceptor = input.GetReadWriteAcceptor();
        // With ACCEPTOR_WRITER the write side must be ready at start and the read side waits for a
        // client; ACCEPTOR_READER is the reverse. With another acceptor value both sides are
        // needed at start.
        Read(input, Side::READ, acceptor == Endpoint::ACCEPTOR_WRITER ? Need::PER_CONNECTION : Need::AT_START);
        Read(input, Side::WRITE, acceptor == Endpoint::ACCEPTOR_READER ? Need::PER_CONNECTION : Need::AT_START);
    }

    void ReadDestination(const Endpoint& destination)
    {
        if (destination.IsCombined()) {
            Read(destination, Side::COMBINED, Need::PER_CONNECTION);
            return;
        }
        Read(destination, Side::READ, Need::PER_CONNECTION);
        Read(destination, Side::WRITE, Need::PER_CONNECTION);
    }

    void ThrowInputFailure() const
    {
        if (m_inputFailure)
            throw InvalidLinkException(*m_inputFailure);
    }

private:
    const TunnelRule& m_rule;
    std::unique_ptr<InvalidLinkException> m_inputFailure;
};

} // namespace

std::wstring DescribeRuleIdentifier(const Rule& rule, const BasicString<wchar_t>& identifier, const wchar_t* text)
{
    // Arguments are inserted as plain text, so a percent sign in a name or identifier is not read
    // as a format directive.
    return (boost::wformat(L"rule \"%1%\" (%2%): %3%: %4%") % rule.GetName().GetCStr() % rule.GetUuid().GetCStr() %
            Helpers::RedactProxyPasswords(identifier.GetCStr()) % text)
        .str();
}

void ReadRuleAddresses(const TunnelRule& rule)
{
    RuleReader reader(rule);
    const Collection<RuleEndpoint>& inputs = rule.GetInputs();
    for (uint32_t i = 0; i < inputs.GetSize(); ++i)
        reader.ReadInput(inputs[i]);
    const Collection<RuleEndpoint>& destinations = rule.GetDestinations();
    for (uint32_t i = 0; i < destinations.GetSize(); ++i)
        reader.ReadDestination(destinations[i]);
    // Must stay last: thrown earlier, it would hide the problems of the destinations.
    reader.ThrowInputFailure();
}

} // namespace Korvane
