#pragma once

#include "ProtocolClient.h"

#include <Korvane/RuleSet.h>

#include <string>
#include <vector>

namespace KorvaneTest {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& text);

// Rule-set XML around the rules (TunnelRule elements as LoopbackServers' Rule makes them).
std::string RuleSetXml(const std::string& rules);
// The UUID that LoopbackServers' Rule gives a tail.
std::wstring RuleUuid(const std::string& uuidTail);

// The service's whole rule set, read through GetRuleSet and parsed as the Control Center parses it.
Korvane::RuleSet FetchRuleSet(ProtocolClient& call);
// The rule-set file as the service wrote it.
Korvane::RuleSet LoadRuleSet(const std::string& path);
std::vector<std::wstring> TunnelNames(const Korvane::RuleSet& rules);

kors__ServiceState FetchState(ProtocolClient& call);
void Update(ProtocolClient& call, const std::string& rules);

} // namespace KorvaneTest
