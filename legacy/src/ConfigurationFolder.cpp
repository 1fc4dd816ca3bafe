/*
 * Works out where the configuration folder and its file lie, from the test-mode flag or the
 * system's common data folder. The flag is read on each call, so a change through
 * SetTestModeToggle takes effect with the next path asked for.
 */
#include "ConfigurationFolder.h"

#include "LegacyLog.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/TextCodec.h>

namespace Korvane {
namespace Legacy {

namespace {

// A plain flag: the exports are called from one thread at a time.
bool g_isTestMode = false;

std::string WithFinalSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

} // namespace

bool IsTestMode()
{
    return g_isTestMode;
}

std::wstring GetConfigurationDirectory()
{
    if (g_isTestMode)
        return Platform::NativePathToWide(WithFinalSlash(Platform::GetExecutableFolder()));
    std::string base;
    if (const int error = Platform::GetCommonDataFolder(base)) {
        GetLog().AppendError(FormatLogText("Could not get special folder path (system error is \"%1%\").", error));
        return std::wstring();
    }
    // The slash is added only when missing: "/a" and "/a/" both give "/a/Korvane/".
    return Platform::NativePathToWide(WithFinalSlash(base) + "Korvane/");
}

std::wstring GetConfigurationFilePath()
{
    // An empty folder would leave a bare relative name, so MigrateAllAndSave tests the folder
    // first.
    return GetConfigurationDirectory() + L"ServiceConfiguration.xml";
}

} // namespace Legacy
} // namespace Korvane

extern "C" KORVANE_API bool SetTestModeToggle(bool isOn)
{
    Korvane::Legacy::g_isTestMode = isOn;
    return Korvane::Legacy::g_isTestMode;
}
