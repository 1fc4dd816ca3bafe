/*
 * Checks how the process-wide modules factory loads modules from a folder and binds the schemes,
 * filters, listeners and services they export. A test hands a body to RunScenario, which starts a
 * child process, selects one folder of fake modules, sends the log to a temporary file and runs
 * the body. The body's first use of the factory triggers the loading, so a body that checks
 * messages reads the log after that use. Findings travel as strings: Expect yields text for a
 * failed condition, the pieces are joined, and the child turns them into stderr output and an exit
 * code.
 */
#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Testing/ModuleBindings.h>

#include "engine/TrafficLogger.h"
#include "model/ModulesFactory.h"

#include "TempFolder.h"

#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Korvane;

namespace {

// Each scenario needs a process of its own, because the factory loads its modules once per process.
// The body runs in a fresh child and returns what went wrong, or nothing.
void RunScenario(const std::string& folder, const std::function<std::string(const std::string& log)>& body)
{
    // In this style the child runs the test program anew instead of continuing from a fork, so it
    // starts with no modules loaded, even if the parent has already used the factory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child passes only if it exits with 0 and leaves stderr empty, which is what "^$"
    // demands. A failure breaks both conditions, and its text then appears in the report of the
    // death test.
    EXPECT_EXIT(
        {
            KorvaneTest::TempFolder temp;
            const std::string logPath = temp.Child("factory.log");
            Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder() + "/fake-modules/" + folder);
            GetLog().AttachFile(std::wstring(logPath.begin(), logPath.end()));
            GetLog().SetMinimumRegistrationLevel(LEVEL_DEBUG);
            std::string failure;
            try {
                // The body runs after the folder and the log are set up. A factory used before
                // that point would load from another folder and its messages would miss the file.
                failure = body(logPath);
            } catch (const LocalException& e) {
                // Turned into failure text so that the parent sees the exception's message and not
                // just an abnormal end of the child.
                failure = "unexpected exception: " + std::string(ConvertString(e.GetWhat()).GetCStr());
            }
            std::fprintf(stderr, "%s", failure.c_str());
            std::fflush(stderr);
            _exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
}

std::string Log(const std::string& path)
{
    return KorvaneTest::ReadFile(path);
}

// Gives an empty string on success and one line on failure, so results can be joined with + and
// several failures are reported together. Gtest assertions are not used in the bodies because the
// parent judges the child by its output and exit code.
std::string Expect(bool condition, const std::string& what)
{
    return condition ? std::string() : what + "\n";
}

// The text a resource identifier gives through the factory: the fake address's identifier, or the
// exception's text.
std::string Resolve(const wchar_t* identifier)
{
    // Success and refusal both become a string, which lets one table compare them alike. The
    // address is a temporary that lives until the result has been copied into the returned string.
    // Exceptions of other types pass through to RunScenario.
    try {
        return ConvertString(GetModulesFactory().CreateEndpointAddress(identifier)->GetResourceIdentifier()).GetCStr();
    } catch (const InvalidLinkException& e) {
        return ConvertString(e.GetWhat()).GetCStr();
    }
}

// Expected both for a scheme that no module has bound and for text that does not split into a
// scheme and a rest.
const char kNoProtocol[] = "Could not deduce protocol for endpoint address from resource identifier.";

// Gives the listener factories a connection that carries an endpoint, without any input or output.
// Its constructor asks the factory for a tcp address, so it can be built only in a scenario whose
// modules bind tcp; with the folder "none" it would throw.
class FakeConnection : public Connection
{
public:
    explicit FakeConnection(const RuleEndpoint& endpoint)
        : Connection(endpoint, SharedPtr<const EndpointAddress>(GetModulesFactory().CreateEndpointAddress(L"tcp://h:1")))
    {
    }
    UniquePtr<EndpointAddress> GetLocalAddress() override { return UniquePtr<EndpointAddress>(); }
    UniquePtr<EndpointAddress> GetRemoteAddress() override { return UniquePtr<EndpointAddress>(); }
    IoHandleInfo GetIoHandle() override { return IoHandleInfo(); }
};

// Runs a service and returns the parameter it received. The fake service reports by throwing a
// LogicalException with that parameter as its text; a normal return from DoWork gives "no report".
// CreateService stands outside the try block, so the exception for an unknown name reaches the
// caller.
std::string ServiceParamSeenBy(const wchar_t* name, const wchar_t* param)
{
    ServiceRule::Service record;
    record.name = name;
    record.param = param;
    SharedPtr<const ServiceRule> rule(new ServiceRule());
    UniquePtr<Service> service = GetModulesFactory().CreateService(rule, record);
    try {
        service->DoWork();
    } catch (const LogicalException& e) {
        return ConvertString(e.GetWhat()).GetCStr();
    }
    return "no report";
}

} // namespace

TEST(ModulesFactoryDeathTest, WithoutModulesEveryModuleIsReportedAndNoSchemeIsBound)
{
    RunScenario("none", [](const std::string& log) {
        // This first use of the factory loads the modules, so it has to come before the log is
        // read.
        std::string failure = Expect(Resolve(L"tcp://127.0.0.1:80") == kNoProtocol, "tcp bound without a module");
        const std::string text = Log(log);
        std::string::size_type at = 0;
        for (const char* title : {"Inet", "Routeseek", "Pipe", "Serial", "UPnP"}) {
            // Each search starts at the previous hit, which makes the order of the titles part of
            // the check. After a miss the position is npos, so the titles that follow are reported
            // as missing too.
            at = text.find(std::string("Could not properly load \"") + title + "\" module: \"Failed to load DLL file", at);
            failure += Expect(at != std::string::npos, std::string("no loading error for ") + title + " in order");
        }
        return failure;
    });
}

TEST(ModulesFactoryDeathTest, IdentifiersSplitByTheCommonSyntax)
{
    RunScenario("full", [](const std::string&) {
        struct Case
        {
            const wchar_t* identifier;
            std::string expected;
        };
        const std::vector<Case> cases = {
            {L"tcp://127.0.0.1:80?adapter=all", "tcp-fake:127.0.0.1:80?adapter=all"},
            {L"pipe:///name", "pipe-fake:name"},
            {L"tcp:////x", "tcp-fake:x"},
            {L"tcp://a/b", "tcp-fake:a/b"},
            {L"udp://h:53", "udp-fake:h:53"},
            {L"upnp_tcp://*:80", "upnp_tcp-fake:*:80"},
            {L"TCP://host:1", kNoProtocol},
            {L"tcp:/host", kNoProtocol},
            {L"tcp:///", kNoProtocol},
            {L"tcp://", kNoProtocol},
            {L"a:b://x", kNoProtocol},
            {L"serial://COM1", kNoProtocol},
            {L"tcp://refuse", "Format is invalid"},
        };
        std::string failure;
        for (const Case& c : cases) {
            const std::string got = Resolve(c.identifier);
            failure += Expect(got == c.expected, std::string(ConvertString(c.identifier).GetCStr()) + " gave " + got);
        }
        return failure;
    });
}

TEST(ModulesFactoryDeathTest, LoadedModulesNameThemselvesAndMissingOnesAreReported)
{
    RunScenario("full", [](const std::string& log) {
        // Called only for its side effect: it loads the modules and so writes the lines searched
        // for below.
        GetModulesFactory();
        const std::string text = Log(log);
        return Expect(text.find("Loaded module \"Fake Inet\" version 9.9.9.9.") != std::string::npos, "no module line") +
               Expect(text.find("Could not properly load \"Serial\" module") != std::string::npos, "serial not reported") +
               Expect(text.find("Could not properly load \"Inet\"") == std::string::npos, "inet reported");
    });
}

TEST(ModulesFactoryDeathTest, FiltersListenersAndServicesBindByName)
{
    RunScenario("full", [](const std::string& log) {
        SharedPtr<TunnelRule> rule(new TunnelRule());
        rule->GetFilters().Append(L"DestinationsSorter/Ping");
        // An unknown filter is logged and left out instead of stopping the call, so two names
        // yield one filter.
        rule->GetFilters().Append(L"Nope/Filter");
        std::vector<SharedPtr<Filter>> filters;
        GetModulesFactory().CreateFilters(filters, rule, SharedPtr<RecursiveMutex>(new RecursiveMutex()));

        // The server registers its file logger when it starts; no server runs here.
        RegisterTrafficLogger();
        RuleEndpoint endpoint;
        KorvaneTest::TempFolder dumps;
        // The unbound name comes first on purpose. Its error line must precede the "Created
        // listener" line of the second, which shows that the names are handled in order and that a
        // miss does not end the loop.
        endpoint.GetPreListeners().SetSize(3);
        endpoint.GetPreListeners()[0].name = L"Missing/Listener";
        endpoint.GetPreListeners()[1].name = L"Tunnel/Ftp/Active";
        endpoint.GetPreListeners()[2].name = L"TrafficLogger/File";
        endpoint.GetPreListeners()[2].param = std::wstring(dumps.GetPath().begin(), dumps.GetPath().end()).c_str();
        endpoint.GetPostListeners().SetSize(1);
        endpoint.GetPostListeners()[0].name = L"Any/Post";
        FakeConnection current(endpoint);
        FakeConnection opposite(endpoint);
        // The fake listener factories never touch the server.
        alignas(8) char unusedServer[8] = {};
        std::vector<SharedPtr<Listener>> listeners;
        auto collect = [&listeners](SharedPtr<Listener> listener) { listeners.push_back(listener); };
        GetModulesFactory().CreatePreListeners(reinterpret_cast<Singletons::ServerPolicy&>(unusedServer), *rule,
                                               current, opposite, collect);
        GetModulesFactory().CreatePostListeners(current, collect);

        std::string unbound;
        try {
            // Differs from the bound "Upnpc" only in the case of its first letter, so it shows
            // that names are matched exactly. Unlike a missing filter or listener, a missing
            // service throws.
            ServiceParamSeenBy(L"upnpc", L"");
        } catch (const InvalidLinkException& e) {
            unbound = ConvertString(e.GetWhat()).GetCStr();
        }
        // Read after both listener calls, because the text is a snapshot and the checks below look
        // for lines from each of them.
        const std::string text = Log(log);
        const std::string::size_type missingListener = text.find("Could not find module \"Missing/Listener\".");
        const std::string::size_type created = text.find("Created listener (pre) Tunnel/Ftp/Active for connection");
        // Three pre-listeners less the unbound one make two, and the unbound post-listener adds
        // none. The service parameter holds a space, an ampersand and "%20" to show that it
        // arrives without being split or decoded.
        return Expect(filters.size() == 1, "one filter expected") +
               Expect(text.find("Could not find module \"Nope/Filter\".") != std::string::npos, "filter error") +
               Expect(listeners.size() == 2, "the bound module listener and the built-in one expected") +
               Expect(text.find("Created listener (pre) TrafficLogger/File") != std::string::npos, "no dump listener") +
               Expect(missingListener != std::string::npos && created != std::string::npos && missingListener < created,
                      "listener lines out of order") +
               Expect(text.find("Could not find module \"Any/Post\".") != std::string::npos, "post-listener error") +
               Expect(ServiceParamSeenBy(L"Upnpc", L"a b&c=%20") == "a b&c=%20", "service parameter changed") +
               Expect(unbound == "Could not find service by name \"upnpc\".", "unbound service: " + unbound);
    });
}

TEST(ModulesFactoryDeathTest, AModuleWithoutSomeExportsKeepsTheOthers)
{
    // The module in this folder offers the address schemes but no filter, service or module
    // information. What is absent must cost only itself: addresses still resolve, while the filter
    // is logged as missing and the service throws.
    RunScenario("partial", [](const std::string& log) {
        SharedPtr<TunnelRule> rule(new TunnelRule());
        rule->GetFilters().Append(L"DestinationsSorter/Ping");
        std::vector<SharedPtr<Filter>> filters;
        GetModulesFactory().CreateFilters(filters, rule, SharedPtr<RecursiveMutex>(new RecursiveMutex()));
        bool serviceBound = true;
        try {
            ServiceParamSeenBy(L"Upnpc", L"x");
        } catch (const InvalidLinkException&) {
            serviceBound = false;
        }
        const std::string text = Log(log);
        return Expect(Resolve(L"tcp://h:1") == "tcp-fake:h:1", "tcp unbound") +
               Expect(Resolve(L"udp://h:1") == "udp-fake:h:1", "udp unbound") +
               Expect(Resolve(L"upnp_udp://*:1") == "upnp_udp-fake:*:1", "upnp_udp unbound") +
               Expect(filters.empty(), "filter bound") + Expect(!serviceBound, "service bound") +
               Expect(text.find("Could not find module \"DestinationsSorter/Ping\".") != std::string::npos,
                      "no filter error") +
               Expect(text.find("Failed to find module name or version info for libKorModInet.so.") != std::string::npos,
                      "no module info warning");
    });
}

TEST(ModulesFactoryDeathTest, ConcurrentAddressCreationIsSafe)
{
    // Nothing touches the factory before the threads start, so they also compete for its first use
    // and the loading of the modules. Eight threads with 200 rounds each make 1600 addresses.
    RunScenario("full", [](const std::string&) {
        std::atomic<int> wrong(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&wrong] {
                for (int i = 0; i < 200; ++i) {
                    if (Resolve(L"tcp://127.0.0.1:1") != "tcp-fake:127.0.0.1:1")
                        ++wrong;
                }
            });
        }
        // All threads must end before the counter is read, and before it goes out of scope, since
        // they hold a reference to it.
        for (std::thread& thread : threads)
            thread.join();
        return Expect(wrong.load() == 0, "a concurrent creation went wrong");
    });
}
