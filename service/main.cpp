// korvane-service: the host of the forwarding engine. Configures the log, opens the certificate storage,
// loads the rule set, runs the server and answers the service-control protocol until SIGINT or SIGTERM,
// then stops both cleanly.

#include "ControlEndpoint.h"
#include "ControlServer.h"
#include "LogRotation.h"
#include "RuleSetFile.h"
#include "ServiceHost.h"
#include "ServiceFolders.h"
#include "ServiceOptions.h"
#include "ServiceSettings.h"
#include "XmlErrorLog.h"

#include <Korvane/Log.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>

#include <Korvane/Platform/Registry.h>
#include <Korvane/Platform/TextCodec.h>

#include <libxml/parser.h>

#include <climits>
#include <clocale>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneService;

namespace {

const int kExitFailure = 1;
const int kExitBadInput = 2;

// Sockets must never get descriptors 0-2: a stray write to "standard output" would land in a tunnel.
void KeepStandardDescriptorsOpen()
{
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A user who meets "Too many open files" finds the limit the service runs with in its log.
void LogDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0)
        GetLog().AppendInfo("Open descriptor limit: " + std::to_string(limit.rlim_cur) + ".");
}

// "system-error" names the level "System error".
LogLevel ParseLogLevel(const std::string& text)
{
    std::string name = text;
    for (char& c : name)
        c = c == '-' ? ' ' : c;
    const LogLevel level = GetLog().ResolveLevel(name.c_str());
    if (level == LEVEL_UNKNOWN || level == LEVEL_TRACKING)
        throw std::invalid_argument("unknown log level " + text);
    return level;
}

// Set once the log writes to a file: failures are then written there too, not only to standard error.
bool g_logsToFile = false;

// Until the configuration is read: --log-level, else Information.
void ConfigureLog(const ServiceOptions& options)
{
    const LogLevel level = options.logLevel.empty() ? LEVEL_INFO : ParseLogLevel(options.logLevel);
    Singletons::LogPolicy& log = GetLog();
    if (options.logFile.empty())
        log.AttachStderrStream();
    else if (!log.AttachFile(Platform::NativePathToWide(options.logFile)))
        throw std::runtime_error("could not open the log file " + options.logFile);
    else
        g_logsToFile = true;
    log.SetMinimumRegistrationLevel(level);
}

// The one line with which the program ends on a failure; a log file gets it as a record too, but
// standard error only once.
void Report(const std::string& message)
{
    std::cerr << "korvane-service: " << message << std::endl;
    if (g_logsToFile) {
        GetLog().DetachStderrStream();
        GetLog().AppendError(message);
    }
}

std::string Narrow(const wchar_t* text)
{
    return ConvertString(text).GetCStr();
}

std::string MakeAbsolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

// The first form kept its certificates in <data>/Korvane/SSL; they move, once, to the configured folder.
void AdoptEarlierStorage(const std::string& earlier, const std::string& configured)
{
    struct stat status;
    if (stat(configured.c_str(), &status) == 0 || stat(earlier.c_str(), &status) != 0)
        return;
    if (std::rename(earlier.c_str(), configured.c_str()) == 0)
        GetLog().AppendInfo("The certificate storage moved from " + earlier + " to " + configured + ".");
    else
        GetLog().AppendError("The certificate storage " + earlier + " could not move to " + configured + ": " +
                             std::strerror(errno));
}

// The rule set of the file, or none after its one line was reported.
UniquePtr<RuleSet> LoadRules(const std::string& path, MissingRuleSet missing)
{
    try {
        return LoadRuleSetFile(path, missing);
    } catch (const RuleSetFileUnreadable& e) {
        Report(e.what());
    } catch (const LocalException& e) {
        Report("could not load the rule set " + path + ": " + Narrow(e.GetWhat()));
    }
    return UniquePtr<RuleSet>();
}

// Where the Control Center looks for the service.
std::string ChooseEndpoint(const ServiceOptions& options)
{
    if (!options.endpoint.empty())
        return options.endpoint;
    return Platform::ReadRegistryValue("SOFTWARE\\Korvane\\Service", "InstanceEndpoint", "http://localhost:2901");
}

int Run(int argc, char** argv)
{
    ServiceOptions options;
    try {
        options = ParseServiceOptions(argc, argv);
    } catch (const std::invalid_argument& e) {
        Report(std::string(e.what()) + " (try --help)");
        return kExitBadInput;
    }
    if (options.showHelp) {
        std::cout << GetUsageText();
        return 0;
    }
    if (options.showVersion) {
        std::cout << "korvane-service " KORVANE_VERSION << std::endl;
        return 0;
    }

    // Only this thread takes the stop signals: every thread the engine starts inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        ConfigureLog(options);
    } catch (const std::exception& e) {
        Report(e.what());
        return kExitBadInput;
    }
    RouteXmlErrorsToLog();

    ControlEndpoint endpoint;
    try {
        endpoint = ParseControlEndpoint(ChooseEndpoint(options));
    } catch (const EndpointRefused& e) {
        Report(e.what());
        return kExitBadInput;
    }
    // First of all that can fail: a second service on the same folder must not get further.
    BoundEndpoint bound;
    try {
        bound = BindControlEndpoint(endpoint);
    } catch (const std::exception& e) {
        Report(e.what());
        return kExitFailure;
    }

    std::string serviceFolder;
    std::vector<unsigned char> storageKey;
    try {
        serviceFolder = PrepareServiceFolder(options.dataFolder);
    } catch (const std::exception& e) {
        Report(e.what());
        return kExitFailure;
    }
    // A rule set named by --rules is never migrated: read first, a mistake in it is the only line written.
    UniquePtr<RuleSet> rules;
    if (!options.rulesFile.empty()) {
        rules = LoadRules(options.rulesFile, MissingRuleSet::UNREADABLE);
        if (!rules)
            return kExitBadInput;
    }
    std::unique_ptr<ServiceSettings> settings;
    try {
        settings.reset(new ServiceSettings(options.dataFolder, serviceFolder));
    } catch (const ServiceSettings::Unavailable& e) {
        Report(e.what());
        return kExitFailure;
    }
    try {
        storageKey = LoadOrCreateStorageKey(serviceFolder);
    } catch (const std::exception& e) {
        Report(e.what());
        return kExitFailure;
    }
    // The first form's options hold for this run only and are never written back.
    std::string logFile = options.logFile;
    if (logFile.empty()) {
        logFile = settings->GetLogFile();
        if (!GetLog().AttachFile(Platform::NativePathToWide(logFile))) {
            Report("could not open the log file " + logFile);
            return kExitFailure;
        }
        g_logsToFile = true;
    }
    if (options.logLevel.empty())
        GetLog().SetMinimumRegistrationLevel(settings->GetLevel());
    std::string rulesFile = options.rulesFile.empty() ? settings->GetRulesFile() : options.rulesFile;
    const std::string storageFolder = settings->GetStorageFolder();
    AdoptEarlierStorage(serviceFolder + "/SSL", storageFolder);

    if (!rules) {
        rules = LoadRules(rulesFile, MissingRuleSet::EMPTY);
        if (!rules)
            return kExitBadInput;
    }

    // The host saves and reads these files later, from the data folder.
    logFile = MakeAbsolute(logFile);
    rulesFile = MakeAbsolute(rulesFile);
    // Relative folders of the rules (packet dumps) are below the data folder, whatever folder started us.
    if (chdir(serviceFolder.c_str()) != 0) {
        Report("could not enter " + serviceFolder + ": " + std::strerror(errno));
        return kExitFailure;
    }

    LogDescriptorLimit();

    xmlInitParser();
    SslCertificatesStorage storage(Platform::NativePathToWide(storageFolder).c_str(), storageKey.data(),
                                   static_cast<uint32_t>(storageKey.size()));
    HostSettingsStore store;
    store.saveServerState = [&settings](bool started) { settings->SaveServerState(started); };
    store.saveLevel = [&settings](const std::string& level) { settings->SaveLevel(level); };
    store.migrate = [&settings, &options, rulesFile, logFile, storageFolder]() {
        settings->MigrateAndReload();
        if (settings->GetLogFile() != logFile || settings->GetStorageFolder() != storageFolder)
            GetLog().AppendInfo("The migrated log or certificate storage path takes effect at the next start.");
        // A rule set named on the command line is never migrated.
        const std::string file = options.rulesFile.empty() ? settings->GetRulesFile() : rulesFile;
        return LoadRuleSetFile(file, MissingRuleSet::EMPTY);
    };
    ServiceHost host(rulesFile, std::move(rules), storage, logFile, store);
    const std::string url = bound.url;
    ControlServer control(std::move(bound), &host, ControlTimeLimits::FromEnvironment());
    std::unique_ptr<LogRotation> rotation;
    rotation.reset(new LogRotation(logFile, settings->GetLogMaxSize(),
                                   [&host](const std::function<void()>& work) { host.RunExclusively(work); }));
    control.Start();
    GetLog().AppendInfo("Service control endpoint: " + url + ".");

    // A rule set that does not start is logged; the service keeps serving so that it can be mended. The
    // first form always ran its rule set: so does the first start of a folder.
    if (settings->IsServerStarted() || settings->IsFirstStart())
        host.StartAtStartUp(settings->IsFirstStart() && !settings->IsServerStarted());
    else
        GetLog().AppendInfo("The engine stays stopped, as it was left.");
    GetLog().AppendInfo("Korvane service is running with " + rulesFile + ".");

    int received = 0;
    sigwait(&stopSignals, &received);
    GetLog().AppendInfo(std::string("Stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ".");
    control.Stop();
    rotation.reset();
    host.StopAtShutdown();
    return 0;
}

} // namespace

// Nothing escapes: an exception that leaves main would abort the program with a core dump and no word.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    std::signal(SIGPIPE, SIG_IGN);
    KeepStandardDescriptorsOpen();
    RaiseDescriptorLimit();
    try {
        return Run(argc, argv);
    } catch (const LocalException& e) {
        Report(Narrow(e.GetWhat()));
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("stopped by an unknown failure");
    }
    return kExitFailure;
}
