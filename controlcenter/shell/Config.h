#pragma once

#include <wx/fileconf.h>

#include <cstdint>
#include <string>

namespace KorvaneShell {

// The Control Center's per-user settings: keys are absolute paths ("/Window/Size/Width"), booleans are
// stored as integers. A file-backed configuration writes its changes when destroyed (or on Flush); one
// made with an empty path keeps everything in memory and writes no file anywhere.
class Config : public wxFileConfig
{
public:
    // The process's configuration file (GetConfigurationPath).
    Config();
    explicit Config(const std::string& path);

    // Times of the service log, in seconds since 1970, kept whole: the 32-bit form ends in 2038.
    int64_t ReadTime(const wxString& key) const;
    void WriteTime(const wxString& key, int64_t seconds);
};

// Keys of the shell.
namespace Keys {
extern const char kCheckNewVersion[];
extern const char kWindowX[];
extern const char kWindowY[];
extern const char kWindowWidth[];
extern const char kWindowHeight[];
extern const char kLastKnownLogError[];
extern const char kLastKnownLogWarn[];
extern const char kUuid[];
extern const char kAskWhenRulesNotSaved[];
extern const char kAskWhenServiceActive[];
} // namespace Keys

} // namespace KorvaneShell
