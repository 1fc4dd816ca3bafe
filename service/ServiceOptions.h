#pragma once

#include <string>

namespace KorvaneService {

struct ServiceOptions
{
    std::string dataFolder;   // the common data folder; Korvane's own folder lies below it
    std::string rulesFile;    // empty: <dataFolder>/Korvane/RuleSet.xml
    std::string logLevel;     // empty: the configuration's Level
    std::string logFile;      // empty: standard error
    std::string endpoint;     // empty: the registry file's InstanceEndpoint, else http://localhost:2901
    bool showHelp = false;
    bool showVersion = false;
};

// Throws std::invalid_argument with a one-line text for anything it does not understand.
ServiceOptions ParseServiceOptions(int argc, char** argv);

std::string GetUsageText();

} // namespace KorvaneService
