/*
 * Holds the steps that the readers of the earlier formats share: fetching attributes and text,
 * walking child elements, splitting a rule element into its lists and filling a rule's common
 * fields. The version readers call these for the element at hand and pass the results to the
 * model; nothing is kept between calls.
 */
#include "RuleXmlReading.h"

#include <cwctype>

namespace Korvane {
namespace Legacy {

std::wstring Attribute(const Helpers::Xml::Node& node, const char* name)
{
    return node.GetAttribute(name).GetCStr();
}

std::wstring Content(const Helpers::Xml::Node& node)
{
    return node.GetContent().GetCStr();
}

std::vector<NodePtr> ChildElements(const Helpers::Xml::Node& node)
{
    std::vector<NodePtr> children;
    for (NodePtr child = node.GetChildElement(); child; child = child->GetNextElement())
        children.push_back(child);
    return children;
}

RuleLists GetRuleLists(const Helpers::Xml::Node& rule)
{
    const std::vector<NodePtr> children = ChildElements(rule);
    RuleLists lists;
    // An element with only two children has filters and inputs, and destinations stays null;
    // ReadFilters and the endpoint readers take null as an empty list.
    if (children.size() > 0)
        lists.filters = children[0];
    if (children.size() > 1)
        lists.inputs = children[1];
    if (children.size() > 2)
        lists.destinations = children[2];
    return lists;
}

void ReadRuleAttributes(const Helpers::Xml::Node& node, bool withStateAttributes, Rule& rule)
{
    rule.SetName(Attribute(node, "Name").c_str());
    if (!withStateAttributes)
        return;
    const std::wstring treatment = Attribute(node, "ErrorsTreatment");
    // Text other than these two names, in this exact case, counts as an error.
    rule.SetErrorsTreatment(treatment == L"information" ? Rule::ERRORS_TREATMENT_INFO
                            : treatment == L"warning"   ? Rule::ERRORS_TREATMENT_WARN
                                                        : Rule::ERRORS_TREATMENT_ERROR);
    // Only the exact text "true" enables the rule; "True" or "1" disables it.
    rule.Enable(Attribute(node, "IsEnabled") == L"true");
}

void ReadFilters(const NodePtr& list, TunnelRule& rule)
{
    if (!list)
        return;
    for (const NodePtr& filter : ChildElements(*list))
        rule.GetFilters().Append(Attribute(*filter, "Name").c_str());
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    for (std::size_t i = 0; prefix[i] != L'\0'; ++i)
        if (i >= text.size() || std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i]))
            return false;
    return true;
}

std::wstring RenameFtpListener(const std::wstring& name, bool crossesModes)
{
    // Either way "Forwarder" becomes "Tunnel"; crossesModes also swaps the mode, so Active turns
    // into Passive. Other names pass unchanged.
    if (name == L"Forwarder/Ftp/Active")
        return crossesModes ? L"Tunnel/Ftp/Passive" : L"Tunnel/Ftp/Active";
    if (name == L"Forwarder/Ftp/Passive")
        return crossesModes ? L"Tunnel/Ftp/Active" : L"Tunnel/Ftp/Passive";
    return name;
}

RuleEndpoint::ListenerInfo MakeListener(const std::wstring& name, const std::wstring& param)
{
    RuleEndpoint::ListenerInfo listener;
    listener.name = name.c_str();
    listener.param = param.c_str();
    return listener;
}

} // namespace Legacy
} // namespace Korvane
