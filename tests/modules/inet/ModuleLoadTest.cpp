#include "TcpTestSupport.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <string>

#include <unistd.h>

using namespace Korvane;
using namespace Korvane::Mods::Inet;

namespace {

std::string Check(bool condition, const std::string& what)
{
    return condition ? std::string() : what + "\n";
}

// The core's factory loads the built module from the program's folder, in a process of its own because
// the factory loads modules once per process.
TEST(ModuleLoad, TheCoreLoadsTheModuleAndBindsAllItsExports)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Nothing has made an SSL object yet: the texts are there because the module loaded them.
            std::string failure =
                Check(ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, SSL_R_CERTIFICATE_VERIFY_FAILED)) != nullptr,
                      "no SSL error texts");
            KorvaneTest::TempFolder temp;
            const std::string logPath = temp.Child("factory.log");
            Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder());
            GetLog().AttachFile(std::wstring(logPath.begin(), logPath.end()));
            GetLog().SetMinimumRegistrationLevel(LEVEL_DEBUG);
            try {
                Endpoint tcp(L"tcp://127.0.0.1:80?certificate=c", false);
                Endpoint udp(L"udp://127.0.0.1:53", false);
                failure += Check(KorvaneTest::Text(CastCombinedAddress<TcpEndpointAddress>(tcp).GetCertificate()) == L"c",
                                 "tcp address without its certificate");
                failure += Check(IsCombinedAddressOfType<UdpEndpointAddress>(udp), "udp address of another class");
            } catch (const LocalException& e) {
                failure += "unexpected exception: " + std::string(ConvertString(e.GetWhat()).GetCStr()) + "\n";
            }
            const std::string log = KorvaneTest::ReadFile(logPath);
            failure += Check(log.find("Loaded module \"Korvane Inet Module\" version " KORVANE_EXPECTED_MODULE_VERSION
                                      ".") != std::string::npos,
                             "no load line in: " + log);
            // A missing export leaves every later one of the module unbound.
            failure += Check(log.find("Could not properly load \"Inet\" module") == std::string::npos,
                             "a loading error in: " + log);
            std::fprintf(stderr, "%s", failure.c_str());
            std::fflush(stderr);
            _exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

} // namespace
