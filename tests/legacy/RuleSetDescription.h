#pragma once

#include <Korvane/RuleSet.h>

#include <string>
#include <vector>

namespace KorvaneTest {

// One line per rule, service rules first, everything a conversion decides:
//   "S <uuid> '<name>' on|off <treatment> [<uuid> <name> '<param>', ...]"
//   "T <uuid> '<name>' on|off <treatment> filters[...] in[<endpoint>; ...] out[...]"
// with an endpoint as "<uuid> <identifier> accepts|-" (combined) or "<uuid> <read>|<write> reader|writer|-"
// (split), followed by "pre(<name>=<param>, ...)" and "post(...)" when it has listeners.
std::vector<std::string> DescribeRuleSet(const Korvane::RuleSet& rules);

} // namespace KorvaneTest
