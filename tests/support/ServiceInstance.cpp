/*
 * Starts a korvane-service process on a data folder and waits in the constructor until it can be
 * used. Both constructors settle the folder and go through Launch, which completes the arguments,
 * starts the process and learns the port either from the test's own --endpoint or from the text
 * the service writes. The waiting loops also watch for an early exit, so a failed start throws
 * with the captured output instead of using up the time. Stop and Kill both drop m_process, and a
 * later Stop returns -1.
 */
#include "ServiceInstance.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace KorvaneTest {

namespace {

const char kEndpointLine[] = "Service control endpoint: http://";
const char kRunningLine[] = "Korvane service is running with ";

bool Names(const std::vector<std::string>& arguments, const std::string& option)
{
    // The whole argument must match: "--data-dir=/x" does not count as naming --data-dir.
    for (const std::string& argument : arguments) {
        if (argument == option)
            return true;
    }
    return false;
}

} // namespace

std::string ReadIfPresent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ServiceInstance::ServiceInstance(const std::vector<std::string>& extraArguments)
    : m_temp(new TempFolder())
{
    m_dataFolder = m_temp->GetPath();
    Launch(extraArguments);
}

ServiceInstance::ServiceInstance(const std::string& dataFolder, const std::vector<std::string>& extraArguments)
    : m_dataFolder(dataFolder)
{
    Launch(extraArguments);
}

void ServiceInstance::Launch(std::vector<std::string> extra)
{
    m_logFile = m_dataFolder + "/service.log";
    // The test's process id and the clock's count give each start its own file, so a restart on
    // the same folder keeps the earlier output.
    m_outputFile = m_dataFolder + "/service-output-" + std::to_string(getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt";
    std::vector<std::string> arguments;
    if (!Names(extra, "--data-dir"))
        arguments.insert(arguments.end(), {"--data-dir", m_dataFolder});
    if (!Names(extra, "--log-file"))
        arguments.insert(arguments.end(), {"--log-file", m_logFile});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // A log kept from an earlier run on the folder names that run's port.
    const std::size_t earlierLog = ReadIfPresent(m_logFile).size();
    // If Launch throws later, the members are destroyed in reverse order: the process is killed
    // before a temporary folder is removed.
    m_process.reset(new ServiceProcess(arguments, m_outputFile));
    // A port the test chose is known; the log may not say it (a level above Information).
    const auto named = std::find(extra.begin(), extra.end(), "--endpoint");
    if (named != extra.end() && named + 1 != extra.end() && named->size() > 0) {
        const std::string& url = *(named + 1);
        const uint16_t port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
        for (int i = 0; i < 1000; ++i) {
            const int probe = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool open = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(probe);
            if (open) {
                m_port = port;
                return;
            }
            // This wait is also the loop's pause: 1000 turns of about 10 ms make some ten seconds.
            if (m_process->WaitForExit(0.01) != -1)
                throw std::runtime_error("korvane-service ended at start: " + Output());
        }
        throw std::runtime_error("korvane-service did not listen on " + url + ": " + Output());
    }
    for (int i = 0; i < 1000; ++i) {
        for (const std::string& file : {m_logFile, m_outputFile}) {
            const std::string text = ReadIfPresent(file);
            // The log is searched only past its earlier bytes, the new output file from its
            // beginning. When nothing is found, at is npos and the search for the end fails too.
            const std::string::size_type at = text.find(kEndpointLine, file == m_logFile ? earlierLog : 0);
            const std::string::size_type end = text.find("/.", at);
            // The engine's start-up start comes after the endpoint; the instance is ready once it is over.
            if (at != std::string::npos && end != std::string::npos &&
                text.find(kRunningLine, at) != std::string::npos) {
                m_port = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':', end) + 1)));
                return;
            }
        }
        if (m_process->WaitForExit(0.01) != -1)
            throw std::runtime_error("korvane-service ended at start: " + Output());
    }
    throw std::runtime_error("korvane-service did not report its endpoint: " + Output());
}

ServiceInstance::~ServiceInstance()
{
    Kill();
}

std::string ServiceInstance::Endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::string ServiceInstance::Output() const
{
    return ReadIfPresent(m_outputFile);
}

int ServiceInstance::Stop(double seconds)
{
    if (!m_process)
        return -1;
    m_process->Signal(SIGTERM);
    const int status = m_process->WaitForExit(seconds);
    // This also kills a process that outlived the time, so none is left running after Stop.
    m_process.reset();
    return status;
}

void ServiceInstance::Kill()
{
    m_process.reset();
}

} // namespace KorvaneTest
