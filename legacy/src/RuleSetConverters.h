#pragma once

#include <Korvane/RuleSet.h>
#include "foundation/xml/Xml.h"

namespace Korvane {
namespace Legacy {

// Readers of the earlier rule-set formats into rules of the model, in document order. They throw what
// the XML helpers throw (a missing attribute); version "1.0" drops a rule it cannot read, with a line.
void ReadVersion1_0(const Helpers::Xml::Document& document, ServiceRuleSet& services, TunnelRuleSet& tunnels);
void ReadVersion1_1(const Helpers::Xml::Document& document, ServiceRuleSet& services, TunnelRuleSet& tunnels);
void ReadVersion1_2(const Helpers::Xml::Document& document, ServiceRuleSet& services, TunnelRuleSet& tunnels);
void ReadVersion1_3(const Helpers::Xml::Document& document, ServiceRuleSet& services, TunnelRuleSet& tunnels);
void ReadVersion2_0(const Helpers::Xml::Document& document, ServiceRuleSet& services, TunnelRuleSet& tunnels);

} // namespace Legacy
} // namespace Korvane
