#pragma once

#include <Korvane/RuleSet.h>

namespace Korvane {

// The rule-set XML, validated against RuleSet.xsd beside the executable in both directions.
KORVANE_LOCAL void WriteRuleSetXml(const ServiceRuleSet& services, const TunnelRuleSet& tunnels,
                                   BasicString<unsigned char>& out);
// Fills the lists only when the whole document was read.
KORVANE_LOCAL void ReadRuleSetXml(const BasicString<wchar_t>& xml, ServiceRuleSet& services, TunnelRuleSet& tunnels);

} // namespace Korvane
