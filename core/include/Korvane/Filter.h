#pragma once

#include <Korvane/Export.h>
#include <Korvane/Pointers.h>
#include <Korvane/Sync.h>

namespace Korvane {

class TunnelRule;

// A per-rule plug-in that may change its running tunnel rule, always under the rule's mutex, which the
// engine takes too while it works with the rule.
class KORVANE_API Filter : public Instance
{
public:
    Filter(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> ruleMutex);
    virtual ~Filter();

    // Locks the rule and calls ChangeRule; the lock ends when it returns or throws.
    void ScheduleRuleChange();

    // Read it only while holding LockRule's lock.
    const TunnelRule& GetRule() const;

protected:
    // Called only under the rule mutex; must not wait for the engine.
    virtual void ChangeRule(TunnelRule& rule) = 0;

    // The rule stays locked until the returned pointer is released.
    UniquePtr<Lock> LockRule() const;

private:
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    class Implementation;
    Implementation* m_implementation;
};

} // namespace Korvane
