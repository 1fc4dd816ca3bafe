/*
 * Starts the FTP server as a child process, then polls its output file until the line with the
 * chosen port appears. If the deadline passes first, the constructor returns normally and the port
 * stays 0.
 */
#include "LoopbackFtpServer.h"

#include "ServiceInstance.h"

#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

namespace KorvaneTest {

LoopbackFtpServer::LoopbackFtpServer(const std::string& announcedHost)
    : m_folder(m_temp.Child("served")), m_output(m_temp.Child("ftp.txt"))
{
    // The folder must exist before the server starts, as it is handed over as the root to serve.
    mkdir(m_folder.c_str(), 0700);
    m_process.reset(new ServiceProcess("/usr/bin/python3",
                                       {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-n", announcedHost, "-w",
                                        "-d", m_folder},
                                       m_output));
    const std::regex started("starting FTP server on 127\\.0\\.0\\.1:(\\d+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::smatch found; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        // Kept in a variable because the match holds iterators into the text, which must still be
        // alive when found[1] is read. A line ending in ":40123" gives port 40123.
        const std::string output = Output();
        if (std::regex_search(output, found, started)) {
            m_port = static_cast<uint16_t>(std::stoi(found[1].str()));
            return;
        }
    }
}

std::string LoopbackFtpServer::Output() const
{
    return ReadIfPresent(m_output);
}

} // namespace KorvaneTest
