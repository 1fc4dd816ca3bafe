/*
 * Gives worker tests a service they can script, rule builders, and helpers that bound a wait or
 * catch an exception. Constructing FakeServices binds the factories, after which rules naming
 * "Fake" yield services whose parameter string picks their behaviour. Those services report
 * through static counters, and blocked starts wait on a mutex, condition and flag shared by the
 * whole program. The constructor resets that state and the destructor releases it, so two
 * FakeServices objects must not overlap.
 */
#include "WorkerTestSupport.h"

#include "../engine/EngineTestSupport.h"

#include "engine/EngineTimings.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Service.h>
#include <Korvane/Testing/ModuleBindings.h>
#include <Korvane/Uuid.h>

#include <Korvane/Platform/Paths.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace KorvaneTest {

using namespace Korvane;

std::atomic<int> FakeServices::starts{0};
std::atomic<int> FakeServices::works{0};
std::atomic<int> FakeServices::stops{0};
std::atomic<int> FakeServices::blockedStarts{0};
std::atomic<int> FakeServices::serverCalls{0};

namespace {

std::mutex g_startsMutex;
std::condition_variable g_startsReleased;
bool g_isReleased = false;

class FakeService : public Service
{
public:
    FakeService(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service)
        : Service(rule, service), m_param(service.param.GetCStr())
    {
    }

    void Start() override
    {
        // Counted before the parameter is looked at, so a start that goes on to throw or block is
        // in the total as well.
        ++FakeServices::starts;
        if (m_param == L"start-local")
            throw InvalidLinkException(L"start refused");
        if (m_param == L"start-std")
            throw std::runtime_error("start broke");
        if (m_param == L"start-int")
            throw 7;
        if (m_param == L"start-block") {
            // Raised before the wait, so a test can watch this counter to learn that a start has
            // reached the block.
            ++FakeServices::blockedStarts;
            std::unique_lock<std::mutex> lock(g_startsMutex);
            g_startsReleased.wait(lock, [] { return g_isReleased; });
        }
        SetStarted(true);
    }

    void Stop() override
    {
        ++FakeServices::stops;
        SetStarted(false);
    }

    void DoWork() override
    {
        ++FakeServices::works;
        if (m_param == L"work-std")
            throw std::runtime_error("broken");
        if (m_param == L"work-server") {
            try {
                Server().GetTunnelsNumber();
            } catch (const LogicalException&) {
            }
            // Reached both when the call returns and when it throws LogicalException; another
            // exception leaves DoWork uncounted.
            ++FakeServices::serverCalls;
        }
    }

private:
    std::wstring m_param;
};

UniquePtr<Service> CreateFakeService(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service)
{
    return UniquePtr<Service>(new FakeService(rule, service));
}

} // namespace

namespace {

// Rule inputs name this scheme; their addresses cannot serve several clients, so no input opens.
UniquePtr<EndpointAddress> CreateFakeInput(const Singletons::ServerPolicy*, const BasicString<wchar_t>&)
{
    return UniquePtr<EndpointAddress>(new FakeAddress);
}

} // namespace

FakeServices::FakeServices()
{
    Testing::BindEndpointAddressFactory(L"fake", &CreateFakeInput);
    Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder() + "/fake-modules/none");
    Testing::BindServiceFactory(L"Fake", &CreateFakeService);
    for (std::atomic<int>* counter : {&starts, &works, &stops, &blockedStarts, &serverCalls})
        *counter = 0;
    std::lock_guard<std::mutex> lock(g_startsMutex);
    g_isReleased = false;
}

FakeServices::~FakeServices()
{
    // Starts still waiting are let go first, since a blocked Start would otherwise hold its thread
    // for good. The flag then stays true until the next FakeServices is constructed.
    ReleaseStarts();
    Testing::BindServiceFactory(L"Fake", nullptr);
    Testing::BindEndpointAddressFactory(L"fake", nullptr);
}

void FakeServices::ReleaseStarts()
{
    // The flag changes under the mutex the waiters use, so a start cannot test it, find it false
    // and then miss the notification. A start that arrives later sees true and does not wait.
    std::lock_guard<std::mutex> lock(g_startsMutex);
    g_isReleased = true;
    g_startsReleased.notify_all();
}

ShortPeriod::ShortPeriod(std::chrono::milliseconds period) : m_saved(GetEngineTimings().passDeadline)
{
    GetEngineTimings().passDeadline = period;
}

ShortPeriod::~ShortPeriod()
{
    GetEngineTimings().passDeadline = m_saved;
}

ServiceRule MakeServiceRule(const std::wstring& param, int serviceCount)
{
    ServiceRule rule;
    // A fresh UUID per service keeps them distinct although they share the name and parameter.
    for (int i = 0; i < serviceCount; ++i)
        rule.GetServices().Append(ServiceRule::Service{Helpers::GenerateUuid(), L"Fake", param.c_str()});
    return rule;
}

TunnelRule MakeTunnelRule(bool isEnabled, int inputCount)
{
    TunnelRule rule;
    rule.Enable(isEnabled);
    for (int i = 0; i < inputCount; ++i)
        rule.GetInputs().Append(RuleEndpoint(L"fake://input", true));
    return rule;
}

Singletons::ServerPolicy& Server()
{
    return Singletons::ServerHolder::GetInstance();
}

std::string Ansi(const BasicString<wchar_t>& text)
{
    return ConvertString(text).GetCStr();
}

bool FinishesWithin(std::chrono::seconds bound, std::function<void()> step)
{
    // Shared with the thread because this function may return on a timeout while the step still
    // runs and later sets the promise. The step is moved into the thread for the same reason, but
    // whatever it captured by reference must be kept alive by the caller.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, step = std::move(step)] {
        try {
            step();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    }).detach();
    if (finished.wait_for(bound) != std::future_status::ready)
        return false;
    // Rethrows here, in the caller's thread, whatever the step threw.
    finished.get();
    return true;
}

Thrown ThrownBy(const std::function<void()>& step)
{
    Thrown thrown;
    try {
        step();
    } catch (const LocalException& e) {
        thrown.text = ConvertString(e.GetWhat()).GetCStr();
        // typeid of a reference gives the dynamic class, so an exception of a derived class leaves
        // this false.
        thrown.isPlainLocal = typeid(e) == typeid(LocalException);
    }
    return thrown;
}

} // namespace KorvaneTest
