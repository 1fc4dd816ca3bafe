#pragma once

#include <Korvane/Pointers.h>
#include <Korvane/Rules.h>
#include <Korvane/Sync.h>

namespace Korvane {

// One running service of a service rule: started after creation, asked for periodic work while the
// rule is active, stopped before destruction.
class KORVANE_API Service : public Instance
{
public:
    Service(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service);
    virtual ~Service();

    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void DoWork() = 0;

    const ServiceRule& GetRule() const;
    const ServiceRule::Service& GetService() const;
    bool IsStarted() const;

protected:
    // Implementations report their state from Start and Stop.
    void SetStarted(bool isStarted);

private:
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    class Implementation;
    Implementation* m_implementation;
};

} // namespace Korvane
