/*
 * Gives a UPnP test its surroundings and takes them away again: the environment variable through
 * which the discovery shim finds the fake router, and the clock the module reads. The constructor
 * refuses to go on unless the shim is the configured library, and the destructor clears the device
 * and restores the default timings.
 */
#include "UpnpTestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace KorvaneTest {

namespace {

// Lives as long as the process and just grows: the first fixture gets 1 hour, the second 2.
std::chrono::hours& NextStart()
{
    static std::chrono::hours start{0};
    return start;
}

} // namespace

RouterFixture::RouterFixture()
{
    // Real discovery would multicast off the machine: only the shim may stand in for the library.
    const char* library = std::getenv("KORVANE_MINIUPNPC_LIBRARY");
    if (library == nullptr || std::string(library).find("KorTestUpnpDiscovery") == std::string::npos)
        throw std::logic_error("KORVANE_MINIUPNPC_LIBRARY does not name the discovery shim: run the test through CTest");
    SetDeviceUrl(igd.GetDescriptionUrl());
    NextStart() += std::chrono::hours(1);
    const auto start = NextStart();
    Korvane::Mods::Upnp::RouterTimings& timings = Korvane::Mods::Upnp::GetRouterTimings();
    timings = Korvane::Mods::Upnp::RouterTimings();
    // The function holds a pointer to this fixture, so the destructor must replace it before the
    // object goes. In the third fixture, after Advance by 300 seconds, it returns the steady time
    // plus 3 hours and 300 seconds.
    timings.now = [this, start] {
        const std::chrono::steady_clock::rep frozenAt = m_frozenAt.load();
        const std::chrono::steady_clock::time_point real =
            frozenAt == 0 ? std::chrono::steady_clock::now()
                          : std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(frozenAt));
        return real + start + std::chrono::milliseconds(m_advanceMs.load());
    };
}

RouterFixture::~RouterFixture()
{
    SetDeviceUrl("");
    Korvane::Mods::Upnp::GetRouterTimings() = Korvane::Mods::Upnp::RouterTimings();
}

void RouterFixture::SetDeviceUrl(const std::string& url)
{
    if (url.empty())
        ::unsetenv("KORVANE_TEST_UPNP_DEVICE_URL");
    else
        ::setenv("KORVANE_TEST_UPNP_DEVICE_URL", url.c_str(), 1);
}

FakeIgd::Mapping OwnMapping(const std::string& externalPort, const std::string& protocol,
                            const std::string& internalClient, const std::string& internalPort, const std::string& id)
{
    return FakeIgd::Mapping{externalPort, protocol, internalClient, internalPort, "Korvane 127.0.0.1:" + id};
}

} // namespace KorvaneTest
