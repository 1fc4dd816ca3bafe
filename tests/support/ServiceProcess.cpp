/*
 * Runs a child process with both output streams in one file and collects its exit status. The
 * constructor without a program adds the path of korvane-service and a test endpoint, then
 * delegates to the one that forks. WaitForExit sets m_pid to -1 once the child is reaped, so the
 * destructor does not kill a process id that the system may have given to another process.
 */
#include "ServiceProcess.h"

#include <Korvane/Platform/Paths.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace KorvaneTest {

namespace {

// Never the default port: other test runs on this machine use it too.
std::vector<std::string> WithTestEndpoint(std::vector<std::string> arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--endpoint")
            return arguments;
    }
    arguments.push_back("--endpoint");
    arguments.push_back("http://127.0.0.1:0/");
    return arguments;
}

} // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& arguments, const std::string& errorFile)
    : ServiceProcess(Korvane::Platform::GetExecutableFolder() + "/korvane-service", WithTestEndpoint(arguments),
                     errorFile)
{
}

ServiceProcess::ServiceProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& errorFile)
    : m_pid(-1)
{
    // Built before fork, because the child of a threaded program should not allocate memory before
    // exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both streams share one open file and its offset, so neither overwrites the other's
        // output.
        dup2(error, STDERR_FILENO);
        dup2(error, STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and unwritten buffers
        // inherited from the test.
        _exit(127);
    }
}

ServiceProcess::~ServiceProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void ServiceProcess::Signal(int signal)
{
    kill(m_pid, signal);
}

int ServiceProcess::WaitForExit(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // A process ended by a signal is reported as a shell does: SIGKILL, number 9, gives
            // 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

int RunService(const std::vector<std::string>& arguments, const std::string& errorFile)
{
    ServiceProcess process(arguments, errorFile);
    return process.WaitForExit(10);
}

} // namespace KorvaneTest
