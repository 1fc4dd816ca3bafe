#pragma once

#include "engine/worker/ServerWorker.h"

#include <Korvane/Rules.h>
#include <Korvane/Server.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace KorvaneTest {

// Services named "Fake" behave as their parameter says:
//   "count"        counts Start, DoWork and Stop;
//   "work-std"     DoWork throws std::runtime_error("broken");
//   "start-local"  Start throws InvalidLinkException("start refused");
//   "start-std"    Start throws std::runtime_error("start broke");
//   "start-int"    Start throws an int;
//   "start-block"  Start waits until FakeServices::ReleaseStarts;
//   "work-server"  DoWork asks the server facade for its tunnel count.
struct FakeServices
{
    static std::atomic<int> starts;
    static std::atomic<int> works;
    static std::atomic<int> stops;
    static std::atomic<int> blockedStarts;
    static std::atomic<int> serverCalls;

    // Binds the factory and the modules folder without modules; resets the counters.
    FakeServices();
    ~FakeServices();
    static void ReleaseStarts();
};

// Sets the engine's period; engine threads must have ended before it is restored.
class ShortPeriod
{
public:
    explicit ShortPeriod(std::chrono::milliseconds period);
    ~ShortPeriod();

private:
    std::chrono::milliseconds m_saved;
};

Korvane::ServiceRule MakeServiceRule(const std::wstring& param, int serviceCount = 1);
Korvane::TunnelRule MakeTunnelRule(bool isEnabled = true, int inputCount = 0);

Korvane::Singletons::ServerPolicy& Server();

std::string Ansi(const Korvane::BasicString<wchar_t>& text);

// Runs the step on a thread of its own; false when it has not returned within the bound (the thread is
// then left behind, so that a hang fails the test instead of the run).
bool FinishesWithin(std::chrono::seconds bound, std::function<void()> step);

// The text of the LocalException the step throws, and whether its class was exactly LocalException.
struct Thrown
{
    std::string text;
    bool isPlainLocal = false;
};
Thrown ThrownBy(const std::function<void()>& step);

} // namespace KorvaneTest
