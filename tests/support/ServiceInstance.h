#pragma once

#include "ServiceProcess.h"
#include "TempFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KorvaneTest {

// korvane-service on a temporary data folder and a free loopback port, its log in a file of that folder
// (so that GetLogRecords has one to read), started when constructed and stopped by Stop or on
// destruction. Extra arguments come after the fixture's own; a test that names --data-dir, --log-file
// or --endpoint itself gets its own. With its own 127.0.0.1 endpoint the instance is ready once that port
// accepts (the engine may still be starting); else once the log says it runs.
class ServiceInstance
{
public:
    explicit ServiceInstance(const std::vector<std::string>& extraArguments = {});
    // An instance on a folder that outlives it, so that a test can start the service again there.
    ServiceInstance(const std::string& dataFolder, const std::vector<std::string>& extraArguments);
    ~ServiceInstance();

    uint16_t Port() const { return m_port; }
    std::string Endpoint() const;
    const std::string& DataFolder() const { return m_dataFolder; }
    std::string RulesFile() const { return m_dataFolder + "/Korvane/RuleSet.xml"; }
    const std::string& LogFile() const { return m_logFile; }
    // Standard output and error of the process.
    std::string Output() const;

    // SIGTERM; the exit status, -1 when it did not end within the time.
    int Stop(double seconds = 1.0);
    void Kill();

private:
    void Launch(std::vector<std::string> arguments);

    std::unique_ptr<TempFolder> m_temp;
    std::string m_dataFolder;
    std::string m_logFile;
    std::string m_outputFile;
    std::unique_ptr<ServiceProcess> m_process;
    uint16_t m_port = 0;
};

// The file's bytes; empty when there is no such file.
std::string ReadIfPresent(const std::string& path);

} // namespace KorvaneTest
