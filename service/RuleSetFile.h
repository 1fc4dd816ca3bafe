#pragma once

#include <Korvane/Pointers.h>
#include <Korvane/RuleSet.h>

#include <string>

namespace KorvaneService {

// The rule set stored in a file of rule-set XML; an empty rule set, said in the log, when there is no
// such file. Throws the reader's exception when the file does not hold a valid rule set.
Korvane::UniquePtr<Korvane::RuleSet> LoadRuleSetFile(const std::string& path);

} // namespace KorvaneService
