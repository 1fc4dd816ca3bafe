/*
 * Turns the command line into a ServiceOptions value and holds the help text. The parser first
 * collects the values as given, then refuses leftover arguments, and last fills in and checks the
 * data folder. The other values are neither defaulted nor checked here: an empty string leaves the
 * choice to the caller. Whatever is refused ends in std::invalid_argument.
 */
#include "ServiceOptions.h"

#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/SystemError.h>

#include <getopt.h>

#include <stdexcept>

namespace KorvaneService {

namespace {

// The same folder the migration library computes, so both name the same files.
std::string DefaultDataFolder()
{
    std::string folder;
    if (const int error = Korvane::Platform::GetCommonDataFolder(folder)) {
        // The number goes in first, so the message still says something if the lookup leaves the
        // text as it is.
        std::string text = "error " + std::to_string(error);
        Korvane::Platform::GetSystemErrorText(error, text);
        throw std::invalid_argument("the common data folder ($KORVANE_COMMON_DATA_DIR) is unusable: " + text);
    }
    return folder;
}

} // namespace

ServiceOptions ParseServiceOptions(int argc, char** argv)
{
    // The short option string below names no letters, so 'd' and the rest are only tags for the
    // switch, and "-d" is refused as unknown. A null flag makes getopt_long return the tag; the
    // zero row ends the table.
    static const option kOptions[] = {{"data-dir", required_argument, nullptr, 'd'},
                                      {"rules", required_argument, nullptr, 'r'},
                                      {"log-level", required_argument, nullptr, 'l'},
                                      {"log-file", required_argument, nullptr, 'f'},
                                      {"endpoint", required_argument, nullptr, 'e'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'v'},
                                      {nullptr, 0, nullptr, 0}};
    ServiceOptions options;
    // getopt keeps its position in globals: without this reset a second call would start where the
    // last one stopped. With opterr at 0 it prints nothing itself, so the exception's text is the
    // only report.
    optind = 1;
    opterr = 0;
    for (;;) {
        // The leading colon makes a missing value come back as ':' instead of '?'. With "--rules"
        // as the last argument, the user reads that it needs a value, not that it is unknown.
        const int option = getopt_long(argc, argv, ":", kOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'd':
            options.dataFolder = optarg;
            break;
        case 'r':
            options.rulesFile = optarg;
            break;
        case 'l':
            options.logLevel = optarg;
            break;
        case 'f':
            options.logFile = optarg;
            break;
        case 'e':
            options.endpoint = optarg;
            break;
        case 'h':
            options.showHelp = true;
            break;
        case 'v':
            options.showVersion = true;
            break;
        case ':':
            throw std::invalid_argument(std::string("option ") + argv[optind - 1] + " needs a value");
        default:
            throw std::invalid_argument(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    // The scan ends at the first argument that is no option, once getopt_long has moved such
    // arguments behind the options, or after "--".
    if (optind < argc)
        throw std::invalid_argument(std::string("unexpected argument ") + argv[optind]);
    // Help and version must work even where no data folder can be found, so the lookup is skipped
    // for them; the folder then stays empty and passes the next check.
    if (options.dataFolder.empty() && !options.showHelp && !options.showVersion)
        options.dataFolder = DefaultDataFolder();
    if (!options.dataFolder.empty() && options.dataFolder[0] != '/')
        throw std::invalid_argument("--data-dir needs an absolute folder");
    return options;
}

std::string GetUsageText()
{
    // Kept by hand beside kOptions: a new option or a changed default has to be entered here too.
    return "Usage: korvane-service [OPTION]...\n"
           "Runs the Korvane forwarding engine and answers the service-control protocol\n"
           "until SIGINT or SIGTERM.\n"
           "\n"
           "  --data-dir DIR     common data folder (default $KORVANE_COMMON_DATA_DIR, else /var/lib);\n"
           "                     the service keeps its files in DIR/Korvane\n"
           "  --rules FILE       rule set to run, never migrated (default the configuration's,\n"
           "                     DIR/Korvane/RuleSet.xml)\n"
           "  --log-level LEVEL  lowest level written: debug, information, warning, error,\n"
           "                     system-error or fatal-error (default the configuration's)\n"
           "  --log-file FILE    write the log to FILE only (default the configuration's,\n"
           "                     DIR/Korvane/Service.log, and standard error)\n"
           "  These three hold for the run; DIR/Korvane/ServiceConfiguration.xml keeps its own.\n"
           "  --endpoint URL     serve the control protocol there: an http URL on a loopback\n"
           "                     address (default the registry file's InstanceEndpoint, else\n"
           "                     http://localhost:2901, which is 127.0.0.1 and ::1)\n"
           "  --help             show this text\n"
           "  --version          show the version\n";
}

} // namespace KorvaneService
