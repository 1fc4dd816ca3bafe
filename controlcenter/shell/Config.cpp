#include "Config.h"

#include "ConfigurationPath.h"

#include <wx/convauto.h>

namespace KorvaneShell {

namespace Keys {
const char kCheckNewVersion[] = "/CheckNewVersion";
const char kWindowX[] = "/Window/Position/X";
const char kWindowY[] = "/Window/Position/Y";
const char kWindowWidth[] = "/Window/Size/Width";
const char kWindowHeight[] = "/Window/Size/Height";
const char kLastKnownLogError[] = "/LastKnownLogError";
const char kLastKnownLogWarn[] = "/LastKnownLogWarn";
const char kUuid[] = "/Uuid";
const char kAskWhenRulesNotSaved[] = "/Show/Main/ClosingWhenHasNotSavedRules";
const char kAskWhenServiceActive[] = "/Show/Main/ClosingWhenServiceIsActive";
} // namespace Keys

namespace {

// With an empty file name and the local-file style, the toolkit picks a file in $HOME of its own:
// without a path the style is left empty, which keeps the settings in memory.
long StyleFor(const std::string& path)
{
    return path.empty() ? 0 : wxCONFIG_USE_LOCAL_FILE;
}

} // namespace

Config::Config() : Config(GetConfigurationPath())
{
}

Config::Config(const std::string& path)
    : wxFileConfig(wxEmptyString, wxEmptyString, wxString::FromUTF8(path), wxEmptyString, StyleFor(path), wxConvAuto())
{
}

int64_t Config::ReadTime(const wxString& key) const
{
    wxLongLong_t value = 0;
    if (!Read(key, &value))
        return 0;
    return value;
}

void Config::WriteTime(const wxString& key, int64_t seconds)
{
    Write(key, static_cast<wxLongLong_t>(seconds));
}

} // namespace KorvaneShell
