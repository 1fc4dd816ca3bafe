#pragma once

#include <Korvane/Pointers.h>
#include <Korvane/RuleSet.h>

#include <stdexcept>
#include <string>

namespace KorvaneService {

// The rule-set file exists (or was named explicitly) but gives no bytes: its what() is the whole line
// "cannot read rule set FILE: <reason>".
class RuleSetFileUnreadable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class MissingRuleSet
{
    EMPTY,     // the default path: a first start runs an empty rule set, said in the log
    UNREADABLE // a path the user named: a missing file is a mistake
};

// The rule set stored in a file of rule-set XML. Throws RuleSetFileUnreadable when the file cannot be
// read, and the reader's exception when it does not hold a valid rule set.
Korvane::UniquePtr<Korvane::RuleSet> LoadRuleSetFile(const std::string& path, MissingRuleSet missing);

} // namespace KorvaneService
