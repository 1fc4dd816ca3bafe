#pragma once

#include <Korvane/RuleSet.h>

#include <string>

namespace KorvaneTest {

// UUIDs that sort as their tails do: Uuid("01") < Uuid("02").
std::wstring RuleUuid(const std::string& tail);

// A tunnel rule from a loopback input on a port of the system's choice to a loopback destination, valid
// rule-set XML.
Korvane::TunnelRule MakeTunnelRule(const std::string& uuidTail, const std::wstring& name, bool enabled = true);
// A port-mapping service rule.
Korvane::ServiceRule MakeServiceRule(const std::string& uuidTail, const std::wstring& name, bool enabled = true);

} // namespace KorvaneTest
