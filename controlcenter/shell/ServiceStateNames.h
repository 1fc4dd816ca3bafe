#pragma once

#include <string>

namespace KorvaneShell {

// The name a state panel template's STATE blocks see for a state code: 0 and 6 "unknown", 1 "changed",
// 2 "started", 3 "stopped", 4 "error", 5 "warning"; any other code has none (empty).
std::wstring ServiceStateName(int code);

// What the state panel's links can do; the service window implements it.
class ServiceStateActions
{
public:
    virtual ~ServiceStateActions() {}
    virtual void StartService() = 0;    // "serviceStart"
    virtual void StopService() = 0;     // "serviceStop"
    virtual void ShowLog() = 0;         // "serviceLogShow"
    virtual void ApplyChanges() = 0;    // "applyChanges"
    virtual void CancelChanges() = 0;   // "cancelChanges"
    virtual void ClearLogMarks() = 0;   // "clearState"
};

// Splits the link target at every "_" and runs the action of each word in order; other words are skipped.
void RunStateLink(const std::wstring& target, ServiceStateActions& actions);

} // namespace KorvaneShell
