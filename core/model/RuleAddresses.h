#pragma once

#include <Korvane/Rules.h>

#include <string>

namespace Korvane {

// How a failure about one identifier of a rule reads: rule "<name>" (<uuid>): <identifier>: <text>,
// the identifier without proxy passwords.
KORVANE_LOCAL std::wstring DescribeRuleIdentifier(const Rule& rule, const BasicString<wchar_t>& identifier,
                                                  const wchar_t* text);

// Creates the addresses of every endpoint of the rule before it opens, so that a user learns which
// identifier is wrong. A destination, or the half of a split input opened for each client, that no module
// reads is an Error line; each port above 65535, which the modules read as 65535, is a Warning line.
// Throws InvalidLinkException with the text above for the first input the rule must open at once (an
// accepting side, or an input the engine opens itself) that cannot be read.
KORVANE_LOCAL void ReadRuleAddresses(const TunnelRule& rule);

} // namespace Korvane
