#pragma once

#include <Korvane/Rules.h>
#include "foundation/xml/Xml.h"

namespace Korvane {
namespace Legacy {
namespace RulesXmlParserForVer2_0 {

// Each turns one element of its name ("TunnelRule", "ServiceRule") into one rule.
class TunnelRuleSetXmlParser
{
public:
    TunnelRule operator()(const Helpers::Xml::Node& node) const;
};

class ServiceRuleSetXmlParser
{
public:
    ServiceRule operator()(const Helpers::Xml::Node& node) const;
};

} // namespace RulesXmlParserForVer2_0
} // namespace Legacy
} // namespace Korvane
