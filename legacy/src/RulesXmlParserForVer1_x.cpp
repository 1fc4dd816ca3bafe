/*
 * Reads formats "1.1", "1.2" and "1.3" into tunnel rules with one loop, ReadRules. The three entry
 * points differ only in two arguments: whether a rule carries state attributes, and whether an
 * endpoint gives its address as one identifier or as elements. There is no handler here, so the
 * first exception ends the reading of the whole document.
 */
#include "AddressElements.h"
#include "RuleSetConverters.h"
#include "RuleXmlReading.h"

namespace Korvane {
namespace Legacy {

namespace {

// Versions "1.1" and "1.2": the identifier as an attribute; an input accepts unless it is UDP.
RuleEndpoint ReadIdentifierEndpoint(const Helpers::Xml::Node& node, bool isInput)
{
    const std::wstring identifier = Attribute(node, "ResourceIdentifier");
    const WideString uuid(Attribute(node, "Uuid").c_str());
    RuleEndpoint endpoint(WideString(identifier.c_str()), isInput && !StartsWithNoCase(identifier, L"udp://"),
                          &uuid);
    for (const NodePtr& listener : ChildElements(node)) {
        // The mode is kept here: "Forwarder/Ftp/Active" becomes "Tunnel/Ftp/Active".
        const std::wstring name = RenameFtpListener(Attribute(*listener, "Name"), false);
        const RuleEndpoint::ListenerInfo info = MakeListener(name, Content(*listener));
        // An element with a name other than PreListener counts as a post-listener.
        if (listener->GetName() == WideString(L"PreListener"))
            endpoint.GetPreListeners().Append(info);
        else
            endpoint.GetPostListeners().Append(info);
    }
    return endpoint;
}

enum class EndpointForm { IDENTIFIER, ADDRESS_ELEMENTS };

void ReadEndpoints(const NodePtr& list, bool isInput, EndpointForm form, Collection<RuleEndpoint>& endpoints)
{
    if (!list)
        return;
    for (const NodePtr& node : ChildElements(*list))
        endpoints.Append(form == EndpointForm::IDENTIFIER ? ReadIdentifierEndpoint(*node, isInput)
                                                          : ReadAddressElementsEndpoint(*node, isInput, false));
}

void ReadRules(const Helpers::Xml::Document& document, bool withStateAttributes, EndpointForm form,
               TunnelRuleSet& tunnels)
{
    for (const NodePtr& node : ChildElements(*document.GetRoot())) {
        TunnelRule rule(WideString(Attribute(*node, "Uuid").c_str()));
        ReadRuleAttributes(*node, withStateAttributes, rule);
        const RuleLists lists = GetRuleLists(*node);
        ReadFilters(lists.filters, rule);
        ReadEndpoints(lists.inputs, true, form, rule.GetInputs());
        ReadEndpoints(lists.destinations, false, form, rule.GetDestinations());
        // Rules appended earlier stay in tunnels when a later one throws; Convert then discards
        // them with its local sets.
        tunnels.Append(rule);
    }
}

} // namespace

void ReadVersion1_1(const Helpers::Xml::Document& document, ServiceRuleSet&, TunnelRuleSet& tunnels)
{
    // This format has no ErrorsTreatment or IsEnabled, and asking for them would throw.
    ReadRules(document, false, EndpointForm::IDENTIFIER, tunnels);
}

void ReadVersion1_2(const Helpers::Xml::Document& document, ServiceRuleSet&, TunnelRuleSet& tunnels)
{
    ReadRules(document, true, EndpointForm::IDENTIFIER, tunnels);
}

void ReadVersion1_3(const Helpers::Xml::Document& document, ServiceRuleSet&, TunnelRuleSet& tunnels)
{
    ReadRules(document, true, EndpointForm::ADDRESS_ELEMENTS, tunnels);
}

} // namespace Legacy
} // namespace Korvane
