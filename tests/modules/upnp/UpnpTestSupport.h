#pragma once

#include <FakeIgd.h>

#include <Korvane/Mods/Upnp/Testing/RouterTimings.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace KorvaneTest {

// A fake router that the discovery shim names while the object lives, and a clock of the module that
// the test moves on. Each fixture starts an hour after the previous one, so the process's mapping cache
// is always stale at first.
class RouterFixture
{
public:
    RouterFixture();
    ~RouterFixture();

    // Engine threads read the clock meanwhile.
    void Advance(std::chrono::milliseconds step) { m_advanceMs += step.count(); }
    // From now on only Advance moves the clock: a bound checked to the millisecond holds however slowly
    // the test runs.
    void Freeze() { m_frozenAt = std::chrono::steady_clock::now().time_since_epoch().count(); }
    // The shim finds no device, or one at this URL.
    static void SetDeviceUrl(const std::string& url);

    FakeIgd igd;

private:
    std::atomic<int64_t> m_advanceMs{0};
    // The steady clock's count where it stopped; 0 while it runs.
    std::atomic<std::chrono::steady_clock::rep> m_frozenAt{0};
};

// A mapping as the module describes it for this host.
FakeIgd::Mapping OwnMapping(const std::string& externalPort, const std::string& protocol,
                            const std::string& internalClient, const std::string& internalPort,
                            const std::string& id);

} // namespace KorvaneTest
