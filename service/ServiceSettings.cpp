/*
 * Reads and writes the service configuration through the migration library. Construction points
 * the library at the data folder, migrates the files and loads the result; the getters then
 * convert the loaded values, and two of them replace unusable words with defaults. The save
 * methods change the loaded object and write it out at once.
 */
#include "ServiceSettings.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/TextCodec.h>

#include <cstdlib>
#include <sys/stat.h>

namespace KorvaneService {

namespace {

const uint64_t kDefaultLogMaxSize = 1048576;

std::string Path(const Korvane::WideString& text)
{
    return Korvane::Platform::WidePathToNative(text.GetCStr());
}

std::string Utf8(const Korvane::WideString& text)
{
    const std::wstring wide = text.GetCStr();
    return Korvane::Platform::WideToUtf8(wide.data(), wide.size());
}

// Any failure of stat counts as absent, not only a missing file.
bool Exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

} // namespace

// The first-start test runs before the body, because the migration may create the file it looks
// for. It also needs m_configurationFile to stay declared before m_isFirstStart, as members are
// initialised in that order.
ServiceSettings::ServiceSettings(const std::string& dataFolder, const std::string& serviceFolder)
    : m_configurationFile(serviceFolder + "/ServiceConfiguration.xml"), m_isFirstStart(!Exists(m_configurationFile))
{
    // The library computes its folder from the same variable: both name the same files.
    setenv("KORVANE_COMMON_DATA_DIR", dataFolder.c_str(), 1);
    MigrateAndReload();
}

void ServiceSettings::MigrateAndReload()
{
    // The migration comes first so that Load reads the updated file. Only the library's
    // configuration exception becomes Unavailable; others pass through unchanged.
    try {
        MigrateAllAndSave();
        Load();
    } catch (const ServiceConfiguration::ConfigurationException&) {
        throw Unavailable("could not read the service configuration " + m_configurationFile +
                          " (is ServiceConfiguration.xsd beside the program?)");
    }
}

void ServiceSettings::Load()
{
    // Built aside and then moved in: if the constructor throws on a reload, the configuration
    // loaded before stays in use.
    std::unique_ptr<ServiceConfiguration> loaded(new ServiceConfiguration());
    m_configuration = std::move(loaded);
}

std::string ServiceSettings::GetRulesFile() const
{
    return Path(m_configuration->GetRuleSetPath());
}

std::string ServiceSettings::GetLogFile() const
{
    return Path(m_configuration->GetLogPath());
}

Korvane::LogLevel ServiceSettings::GetLevel() const
{
    const std::string word = Utf8(m_configuration->GetLogLevel());
    const Korvane::LogLevel level = Korvane::GetLog().ResolveLevel(word.c_str());
    // LEVEL_TRACKING is a level the log can resolve, yet it is not accepted from the
    // configuration.
    if (level == Korvane::LEVEL_UNKNOWN || level == Korvane::LEVEL_TRACKING) {
        Korvane::GetLog().AppendWarn("The configuration's log level \"" + word + "\" is unknown: Information is used.");
        return Korvane::LEVEL_INFO;
    }
    return level;
}

uint64_t ServiceSettings::GetLogMaxSize() const
{
    const std::string text = Utf8(m_configuration->GetLogMaxSize());
    char* end = nullptr;
    const unsigned long long size = std::strtoull(text.c_str(), &end, 10);
    // The whole text must be a number above zero: "10MB" stops at 'M' and "0" gives no size, so
    // both fall back. The sign is tested because strtoull accepts "-1" and wraps it to a huge
    // value.
    if (text.empty() || *end != '\0' || size == 0 || text[0] == '-') {
        Korvane::GetLog().AppendWarn("The configuration's log size \"" + text + "\" is not a number of bytes: " +
                                     std::to_string(kDefaultLogMaxSize) + " is used.");
        return kDefaultLogMaxSize;
    }
    return size;
}

std::string ServiceSettings::GetStorageFolder() const
{
    return Path(m_configuration->GetCertificatesStoragePath());
}

bool ServiceSettings::IsServerStarted() const
{
    // An exact comparison with the word SaveServerState writes; any other text, "Started"
    // included, counts as stopped.
    return std::wstring(m_configuration->GetServerState().GetCStr()) == L"started";
}

void ServiceSettings::Save()
{
    if (!m_configuration->Save())
        throw std::runtime_error("Could not save the service configuration " + m_configurationFile + ".");
}

void ServiceSettings::SaveServerState(bool started)
{
    m_configuration->SetServerState(Korvane::WideString(started ? L"started" : L"stopped"));
    Save();
}

void ServiceSettings::SaveLevel(const std::string& level)
{
    // Widens byte by byte, which is right only for ASCII, so the level must be a plain word such
    // as "debug".
    m_configuration->SetLogLevel(Korvane::WideString(std::wstring(level.begin(), level.end()).c_str()));
    Save();
}

} // namespace KorvaneService
