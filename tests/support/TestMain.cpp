#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <string>

// libstdc++ fills ctype<char>'s narrow cache lazily from any thread, writing the same byte it read
// (GCC bug 77704); boost::format reaches it from every logging thread. Read only by thread-sanitizer builds.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:std::ctype<char>::narrow\n";
}

namespace {

// CTest names the UPnP discovery shim for every test; a program run by hand gets the shim beside it
// too, so that neither it nor a korvane-service it starts can reach real discovery off the machine.
void KeepUpnpDiscoveryOnTheShim()
{
    const char* library = std::getenv("KORVANE_MINIUPNPC_LIBRARY");
    if (library != nullptr && std::string(library).find(KORVANE_UPNP_SHIM_FILE) != std::string::npos)
        return;
    const std::string shim = Korvane::Platform::GetExecutableFolder() + "/" + KORVANE_UPNP_SHIM_FILE;
    setenv("KORVANE_MINIUPNPC_LIBRARY", shim.c_str(), 1);
}

} // namespace

// Every program of the system starts like this: the user's locale, and no SIGPIPE on a closed peer.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    KeepUpnpDiscoveryOnTheShim();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
