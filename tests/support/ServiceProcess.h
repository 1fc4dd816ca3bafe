#pragma once

#include <string>
#include <vector>

namespace KorvaneTest {

// korvane-service started from the build folder (or another program helping a test) with its standard
// output and error captured in a file; killed when destroyed. korvane-service gets
// --endpoint http://127.0.0.1:0/ unless the arguments name an endpoint.
class ServiceProcess
{
public:
    explicit ServiceProcess(const std::vector<std::string>& arguments, const std::string& errorFile);
    // Any other program, found by its path, with both output streams in the file.
    ServiceProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorFile);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    void Signal(int signal);
    int GetProcessId() const { return m_pid; }
    // The exit status, or -1 when the process has not ended within the time.
    int WaitForExit(double seconds);

private:
    int m_pid;
};

// Runs korvane-service to its end and gives its exit status; -1 when it does not end in ten seconds.
int RunService(const std::vector<std::string>& arguments, const std::string& errorFile);

} // namespace KorvaneTest
