#pragma once

#include <Korvane/Legacy/ServiceConfiguration.h>
#include <Korvane/Log.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace KorvaneService {

// The service configuration through the migration library: brought up to date (with backups) and read
// at start, ServerState and Level saved at once on every change. Not synchronised: the host calls it
// under its mutex.
class ServiceSettings
{
public:
    // Thrown with one line for the user when even the default configuration cannot be had.
    class Unavailable : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // The data folder becomes the library's common data folder; the folder's files are migrated and the
    // configuration read.
    ServiceSettings(const std::string& dataFolder, const std::string& serviceFolder);

    // True when the folder had no configuration before this start.
    bool IsFirstStart() const { return m_isFirstStart; }
    std::string GetRulesFile() const;
    std::string GetLogFile() const;
    // The Level words are the core's level names in any case; anything else is Information, with a warning.
    Korvane::LogLevel GetLevel() const;
    uint64_t GetLogMaxSize() const;
    std::string GetStorageFolder() const;
    bool IsServerStarted() const;

    // Each saves the file; throws std::runtime_error when it cannot be written.
    void SaveServerState(bool started);
    void SaveLevel(const std::string& level);

    // Migrates the folder again and reads the configuration anew. Throws on failure.
    void MigrateAndReload();

private:
    void Load();
    void Save();

    const std::string m_configurationFile;
    bool m_isFirstStart;
    std::unique_ptr<ServiceConfiguration> m_configuration;
};

} // namespace KorvaneService
