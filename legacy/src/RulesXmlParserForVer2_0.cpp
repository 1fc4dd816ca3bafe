/*
 * Reads format "2.0", which holds service rules besides tunnel rules. ReadAll finds the elements
 * of one name directly below the root and hands each to a parser object that returns a finished
 * rule, which is then appended. A parser that throws ends the reading, since nothing here catches.
 */
#include "RulesXmlParserForVer2_0.h"

#include "AddressElements.h"
#include "RuleSetConverters.h"
#include "RuleXmlReading.h"

#include <functional>
#include <vector>

namespace Korvane {
namespace Legacy {
namespace RulesXmlParserForVer2_0 {

namespace {

void ReadEndpoints(const NodePtr& list, bool isInput, Collection<RuleEndpoint>& endpoints)
{
    // GetRuleLists leaves a missing list null; the collection then stays as it is.
    if (!list)
        return;
    for (const NodePtr& node : ChildElements(*list))
        endpoints.Append(ReadAddressElementsEndpoint(*node, isInput, true));
}

// Every element the expression finds, through the parser bound to its name.
template <typename Rule, typename Set>
void ReadAll(const Helpers::Xml::Document& document, const char* name,
             const std::function<Rule(const Helpers::Xml::Node&)>& parse, Set& set)
{
    // Elements of other names are not looked at, and without a match the set is left unchanged.
    std::vector<NodePtr> nodes;
    document.GetXPath()->Query(std::string("/RuleSet/") + name, nodes);
    for (const NodePtr& node : nodes)
        set.Append(parse(*node));
}

} // namespace

TunnelRule TunnelRuleSetXmlParser::operator()(const Helpers::Xml::Node& node) const
{
    TunnelRule rule(WideString(Attribute(node, "Uuid").c_str()));
    ReadRuleAttributes(node, true, rule);
    const RuleLists lists = GetRuleLists(node);
    ReadFilters(lists.filters, rule);
    ReadEndpoints(lists.inputs, true, rule.GetInputs());
    ReadEndpoints(lists.destinations, false, rule.GetDestinations());
    return rule;
}

ServiceRule ServiceRuleSetXmlParser::operator()(const Helpers::Xml::Node& node) const
{
    ServiceRule rule(WideString(Attribute(node, "Uuid").c_str()));
    ReadRuleAttributes(node, true, rule);
    // Each child is taken as a service whatever its element name; one without Uuid or Name throws,
    // which ends the whole reading.
    for (const NodePtr& child : ChildElements(node)) {
        ServiceRule::Service service;
        service.uuid = Attribute(*child, "Uuid").c_str();
        service.name = Attribute(*child, "Name").c_str();
        service.param = Content(*child).c_str();
        rule.GetServices().Append(service);
    }
    return rule;
}

} // namespace RulesXmlParserForVer2_0

// Service rules first, whatever the document order.
void ReadVersion2_0(const Helpers::Xml::Document& document, ServiceRuleSet& services, TunnelRuleSet& tunnels)
{
    // The rule type is spelled out because it cannot be deduced from a parser object that still
    // has to be converted to std::function.
    RulesXmlParserForVer2_0::ReadAll<ServiceRule>(document, "ServiceRule",
                                                  RulesXmlParserForVer2_0::ServiceRuleSetXmlParser(), services);
    RulesXmlParserForVer2_0::ReadAll<TunnelRule>(document, "TunnelRule",
                                                 RulesXmlParserForVer2_0::TunnelRuleSetXmlParser(), tunnels);
}

} // namespace Legacy
} // namespace Korvane
