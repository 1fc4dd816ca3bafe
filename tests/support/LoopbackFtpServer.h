#pragma once

#include "ServiceProcess.h"
#include "TempFolder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KorvaneTest {

// A real FTP server (pyftpdlib) on 127.0.0.1 with a port it chose, anonymous users reading and writing
// a folder of its own; ended when destroyed. Its passive answers announce announcedHost: with one nobody
// listens on, only a client whose answers were rewritten on the way finds the data port.
class LoopbackFtpServer
{
public:
    explicit LoopbackFtpServer(const std::string& announcedHost = "127.0.0.1");

    // 0 when the server did not start within ten seconds.
    uint16_t Port() const { return m_port; }
    const std::string& Folder() const { return m_folder; }
    std::string Output() const;

private:
    TempFolder m_temp;
    const std::string m_folder;
    const std::string m_output;
    std::unique_ptr<ServiceProcess> m_process;
    uint16_t m_port = 0;
};

} // namespace KorvaneTest
