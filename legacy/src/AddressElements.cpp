/*
 * Builds one RuleEndpoint from an endpoint element by walking its children once, in document
 * order. Address children set the identifiers and the accepting side, and the other children are
 * added to the listener lists. The two helpers settle the accepting side from the attribute text,
 * and from the identifier's prefix in version "2.0".
 */
#include "AddressElements.h"

#include "RuleXmlReading.h"

namespace Korvane {
namespace Legacy {

namespace {

bool IsCombinedAcceptor(const Helpers::Xml::Node& address, const std::wstring& identifier, bool isVersion2_0)
{
    // With "udp:" in any letter case, IsAcceptor "false" still gives true here; in version "1.3"
    // the same address gives false.
    if (isVersion2_0 && StartsWithNoCase(identifier, L"udp:"))
        return true;
    return Attribute(address, "IsAcceptor") == L"true";
}

// The order of the tests matters: in version "2.0" a read identifier starting with "udp:" gives
// ACCEPTOR_READER even when Acceptor says "writer". Text other than "reader" or "writer" gives
// ACCEPTOR_NONE.
Endpoint::Acceptor GetSplitAcceptor(const Helpers::Xml::Node& address, const std::wstring& read, bool isVersion2_0)
{
    const std::wstring acceptor = Attribute(address, "Acceptor");
    if (acceptor == L"reader")
        return Endpoint::ACCEPTOR_READER;
    if (isVersion2_0 && StartsWithNoCase(read, L"udp:"))
        return Endpoint::ACCEPTOR_READER;
    return acceptor == L"writer" ? Endpoint::ACCEPTOR_WRITER : Endpoint::ACCEPTOR_NONE;
}

} // namespace

RuleEndpoint ReadAddressElementsEndpoint(const Helpers::Xml::Node& node, bool isInput, bool isVersion2_0)
{
    const WideString uuid(Attribute(node, "Uuid").c_str());
    RuleEndpoint endpoint(&uuid);
    for (const NodePtr& child : ChildElements(node)) {
        const WideString name = child->GetName();
        if (name == WideString(L"CombinedAddress")) {
            const std::wstring identifier = Attribute(*child, "ResourceIdentifier");
            // For a destination isInput is false, so the flag is not even looked at.
            endpoint.SetCombinedResourceIdentifier(identifier.c_str(),
                                                   isInput && IsCombinedAcceptor(*child, identifier, isVersion2_0));
        } else if (name == WideString(L"SplitAddress")) {
            const std::wstring read = Attribute(*child, "ReadResourceIdentifier");
            const std::wstring write = Attribute(*child, "WriteResourceIdentifier");
            endpoint.SetReadWriteResourceIdentifiers(
                read.c_str(), write.c_str(),
                isInput ? GetSplitAcceptor(*child, read, isVersion2_0) : Endpoint::ACCEPTOR_NONE);
        } else {
            const RuleEndpoint::ListenerInfo listener = MakeListener(Attribute(*child, "Name"), Content(*child));
            if (name == WideString(L"PreListener"))
                endpoint.GetPreListeners().Append(listener);
            else
                endpoint.GetPostListeners().Append(listener);
        }
    }
    return endpoint;
}

} // namespace Legacy
} // namespace Korvane
