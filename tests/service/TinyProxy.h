#pragma once

#include "ServiceProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace KorvaneTest {

// A real tinyproxy on a loopback port, in the foreground with a configuration of its own, for clients
// on 127.0.0.1 only.
class TinyProxy
{
public:
    struct Settings
    {
        // The only ports CONNECT may reach.
        std::vector<int> connectPorts;
        // Basic authentication is required when a user is set.
        std::string user;
        std::string password;
    };

    // The program found on PATH, or empty when it is not installed.
    static std::string FindProgram();

    // Files go to the folder; throws when the proxy does not start.
    TinyProxy(const std::string& folder, const Settings& settings);

    int Port() const { return m_port; }
    // What the proxy logged so far.
    std::string Log() const;

private:
    int m_port;
    std::string m_log;
    std::unique_ptr<ServiceProcess> m_process;
};

} // namespace KorvaneTest
