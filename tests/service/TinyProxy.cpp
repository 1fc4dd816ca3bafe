/*
 * Finds an installed tinyproxy, writes a configuration for it and runs it as a child process. The
 * constructor returns only once the log shows that connections are accepted, so a client may
 * connect at once.
 */
#include "TinyProxy.h"

#include "LoopbackServers.h"
#include "TempFolder.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace KorvaneTest {

std::string TinyProxy::FindProgram()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/usr/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string program = folder + "/tinyproxy";
        // An empty PATH entry is skipped, not taken as the current folder.
        if (!folder.empty() && access(program.c_str(), X_OK) == 0)
            return program;
    }
    return std::string();
}

TinyProxy::TinyProxy(const std::string& folder, const Settings& settings) : m_port(FreePort())
{
    boost::filesystem::create_directories(folder);
    const std::string configuration = folder + "/tinyproxy.conf";
    {
        // The block closes the file before the proxy starts and reads it.
        std::ofstream out(configuration);
        out << "Port " << m_port << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 16\n"
            << "LogLevel Info\n";
        for (int port : settings.connectPorts)
            out << "ConnectPort " << port << "\n";
        if (!settings.user.empty())
            out << "BasicAuth " << settings.user << " " << settings.password << "\n";
    }
    m_log = folder + "/tinyproxy.log";
    m_process.reset(new ServiceProcess(FindProgram(), {"-d", "-c", configuration}, m_log));
    // On a throw the members already built are destroyed, m_process among them.
    if (!WaitForText(m_log, "Accepting connections"))
        throw std::runtime_error("tinyproxy did not start: " + Log());
}

std::string TinyProxy::Log() const
{
    return ReadFile(m_log);
}

} // namespace KorvaneTest
