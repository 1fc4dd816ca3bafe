#pragma once

#include <Korvane/Rules.h>

#include <map>
#include <memory>
#include <string>

namespace KorvaneShell {

// The rules being edited, by UUID; each value is a TunnelRule or a ServiceRule.
using RuleMap = std::map<std::wstring, std::unique_ptr<Korvane::Rule>>;

// A rule's pending change; a rule without one is as the service has it. Kept as a number: the rule list
// sorts by it and shows any other value as modified.
enum ChangeMark
{
    CHANGE_MODIFIED = 0,
    CHANGE_ADDED = 1,
    CHANGE_DELETED = 2
};
using ChangeMarks = std::map<std::wstring, int>;

} // namespace KorvaneShell
