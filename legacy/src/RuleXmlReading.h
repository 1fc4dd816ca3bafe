#pragma once

#include <Korvane/Rules.h>
#include "foundation/xml/Xml.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Korvane {
namespace Legacy {

typedef boost::shared_ptr<Helpers::Xml::Node> NodePtr;

// What the earlier formats share. Every attribute read is required: a missing one throws the XML
// helpers' "Unknown XML-attribute.".

std::wstring Attribute(const Helpers::Xml::Node& node, const char* name);
std::wstring Content(const Helpers::Xml::Node& node);

// The child elements, in order; other nodes are skipped.
std::vector<NodePtr> ChildElements(const Helpers::Xml::Node& node);

// A rule element's lists by position (filters, inputs, destinations), whatever their names; a missing
// list is empty.
struct RuleLists
{
    NodePtr filters, inputs, destinations;
};
RuleLists GetRuleLists(const Helpers::Xml::Node& rule);

// Name (and from "1.2" on ErrorsTreatment and IsEnabled) into the rule.
void ReadRuleAttributes(const Helpers::Xml::Node& node, bool withStateAttributes, Rule& rule);

// The Name of every child of the filter list.
void ReadFilters(const NodePtr& list, TunnelRule& rule);

// Case-insensitive prefix test of an ASCII prefix.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix);

// Renames the listener names of the FTP listeners of earlier versions.
std::wstring RenameFtpListener(const std::wstring& name, bool crossesModes);

RuleEndpoint::ListenerInfo MakeListener(const std::wstring& name, const std::wstring& param);

} // namespace Legacy
} // namespace Korvane
