/*
 * Pairs a tunnel rule with the mutex that guards it, both held through shared pointers.
 * ScheduleRuleChange hands the rule to ChangeRule while that mutex is held. GetRule takes no lock,
 * so a reader that needs a stable rule keeps the result of LockRule alive meanwhile.
 */
#include <Korvane/Filter.h>

#include <Korvane/Rules.h>

#include <utility>

namespace Korvane {

class Filter::Implementation
{
public:
    Implementation(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> ruleMutex)
        : rule(std::move(rule)), ruleMutex(std::move(ruleMutex))
    {
    }

    SharedPtr<TunnelRule> rule;
    SharedPtr<RecursiveMutex> ruleMutex;
};

Filter::Filter(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> ruleMutex)
    : m_implementation(new Implementation(std::move(rule), std::move(ruleMutex)))
{
}

Filter::~Filter()
{
    delete m_implementation;
}

void Filter::ScheduleRuleChange()
{
    Lock lock(*m_implementation->ruleMutex);
    ChangeRule(*m_implementation->rule);
}

const TunnelRule& Filter::GetRule() const
{
    return *m_implementation->rule;
}

UniquePtr<Lock> Filter::LockRule() const
{
    return UniquePtr<Lock>(new Lock(*m_implementation->ruleMutex));
}

} // namespace Korvane
