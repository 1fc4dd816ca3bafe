/*
 * Runs one background thread that pings the destinations of the registered filters, by default 15
 * seconds after it starts and then with 5 minutes between passes. Registering the first filter
 * creates the thread and unregistering the last one ends it, both under g_lifeMutex. A pass opens
 * a pinger with the configured factory, marks the filters it will use, and pings them with m_mutex
 * released. Removing a filter waits until its mark is back at zero, so the pass no longer touches
 * it afterwards. The settings have a mutex of their own, shared with the test hooks.
 */
#include "ping/PingThread.h"

#include "ping/DestinationPingFilter.h"
#include "ping/IcmpPinger.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

struct PingSettings
{
    std::mutex mutex;
    PingerFactory factory = &OpenIcmpPinger;
    std::chrono::milliseconds first{15000};
    std::chrono::milliseconds period{300000};
};

PingSettings& Settings()
{
    static PingSettings settings;
    return settings;
}

class PingThread
{
public:
    PingThread() : m_thread(&PingThread::Run, this)
    {
        AppendDebugFormatted(GetLog(), "Thread for destinations pinging started.");
    }

    ~PingThread()
    {
        {
            // The flag is set under the mutex so that the thread cannot test it, miss the
            // notification and then sleep out its whole delay.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_isStopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        AppendDebugFormatted(GetLog(), "Thread for destinations pinging stopped.");
    }

    void Add(DestinationPingFilter& filter)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filters[&filter] = 0;
    }

    // True when no filter is left.
    bool Remove(DestinationPingFilter& filter)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait releases m_mutex, which lets the pass lower the count. A filter that was never
        // added gets a zero entry here, passes at once and is erased again.
        m_released.wait(lock, [&] { return m_filters[&filter] == 0; });
        m_filters.erase(&filter);
        return m_filters.empty();
    }

private:
    void Run()
    {
        std::chrono::milliseconds delay;
        {
            std::lock_guard<std::mutex> lock(Settings().mutex);
            delay = Settings().first;
        }
        // The period counts from the end of a pass: after a pass of 20 seconds, the next starts
        // 320 seconds after that pass began. It is read anew each time, so a changed period
        // applies from the next wait.
        while (WaitFor(delay)) {
            RunPass();
            std::lock_guard<std::mutex> lock(Settings().mutex);
            delay = Settings().period;
        }
    }

    // False when the thread is to stop instead.
    bool WaitFor(std::chrono::milliseconds delay)
    {
        const auto deadline = std::chrono::steady_clock::now() + delay;
        std::unique_lock<std::mutex> lock(m_mutex);
        // At the deadline the predicate is still false, which gives true: run a pass. A stop
        // request gives false at once, even when it came before the wait began.
        return !m_wake.wait_until(lock, deadline, [this] { return m_isStopping; });
    }

    // Pings without holding the registration mutex, so that registering never waits for a whole pass.
    void RunPass()
    {
        PingerFactory factory;
        {
            std::lock_guard<std::mutex> lock(Settings().mutex);
            factory = Settings().factory;
        }
        std::unique_ptr<Pinger> pinger = factory();
        if (!pinger) {
            GetLog().AppendWarn("Destinations are not pinged: the process may not open ICMP sockets.");
            return;
        }
        std::vector<DestinationPingFilter*> filters;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& entry : m_filters) {
                // Marking and listing happen under one lock, so Remove either erases a filter
                // before it is listed or sees the mark and waits.
                ++entry.second;
                filters.push_back(entry.first);
            }
        }
        for (DestinationPingFilter* filter : filters) {
            // Exceptions are caught per filter: one that fails is logged, its mark is still
            // lowered below, and the remaining filters get their turn.
            try {
                if (filter->PingAll(*pinger))
                    filter->ScheduleRuleChange();
            } catch (const LocalException& e) {
                GetLog().AppendFatalError(ConvertString(e.GetWhat()).GetCStr());
            } catch (const std::exception& e) {
                GetLog().AppendFatalError(e.what());
            } catch (...) {
                GetLog().AppendSystemError("Unknown system error occurred in the pinging thread.");
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_filters[filter];
            }
            m_released.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_released;
    bool m_isStopping = false;
    std::map<DestinationPingFilter*, int> m_filters; // with the number of passes using each
    // Declared last, so that the mutexes, condition variables and map exist before Run starts to
    // use them on the new thread.
    std::thread m_thread;
};

// Guards the thread's life: filters come and go on the engine's updating thread, and tests make their own.
std::mutex g_lifeMutex;
std::unique_ptr<PingThread> g_thread;

} // namespace

void RegisterPingFilter(DestinationPingFilter& filter)
{
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (!g_thread)
        g_thread.reset(new PingThread());
    g_thread->Add(filter);
}

// Holds the life mutex through the wait and the join, so a registration arriving meanwhile starts
// a new thread only after the old one has ended.
void UnregisterPingFilter(DestinationPingFilter& filter)
{
    std::lock_guard<std::mutex> lock(g_lifeMutex);
    if (g_thread && g_thread->Remove(filter))
        g_thread.reset();
}

// Passes on an empty pointer when the factory gives one, so the result needs a check, as in
// RunPass.
std::unique_ptr<Pinger> OpenPinger()
{
    PingerFactory factory;
    {
        std::lock_guard<std::mutex> lock(Settings().mutex);
        factory = Settings().factory;
    }
    return factory();
}

namespace Testing {

void SetPingerFactory(PingerFactory factory)
{
    std::lock_guard<std::mutex> lock(Settings().mutex);
    Settings().factory = factory ? factory : PingerFactory(&OpenIcmpPinger);
}

// The first delay is read once, when a thread starts, so it must be set before the first filter
// registers; a wait already running keeps its old deadline.
void SetPingPeriods(std::chrono::milliseconds first, std::chrono::milliseconds period)
{
    std::lock_guard<std::mutex> lock(Settings().mutex);
    Settings().first = first;
    Settings().period = period;
}

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
