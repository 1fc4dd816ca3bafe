/*
 * Forks an openssl command with a socket as its input and a pipe as its output. WaitForOutput
 * gathers what it prints in m_seen, which is kept between calls, so text that arrived earlier is
 * found at once.
 */
#include "OpenSslProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KorvaneTest {

namespace {

const int kWatchdogMilliseconds = 20000;

} // namespace

OpenSslProcess::OpenSslProcess(const std::vector<std::string>& arguments, const std::string& errorFile)
{
    int input[2];
    int output[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no channels to the openssl command");
    std::vector<char*> argv{const_cast<char*>("openssl")};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // The duplicates do not inherit close-on-exec, so the command keeps just these as its
        // standard streams while the original descriptors close at exec.
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        execvp("openssl", argv.data());
        // Reached only if exec failed. _exit leaves the test program's exit handlers and buffered
        // output alone in the child.
        _exit(127);
    }
    // The parent has to drop its copies of the child's ends: while it held the pipe's writing end,
    // reading would never report the end of the output.
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
}

OpenSslProcess::~OpenSslProcess()
{
    close(m_input);
    close(m_output);
    // After a failed fork the id is -1, and kill with -1 would signal every process it may reach.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void OpenSslProcess::Send(const std::string& text)
{
    ASSERT_EQ(static_cast<ssize_t>(text.size()), send(m_input, text.data(), text.size(), MSG_NOSIGNAL));
}

bool OpenSslProcess::WaitForOutput(const std::string& text)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWatchdogMilliseconds);
    while (m_seen.find(text) == std::string::npos) {
        // Waits in slices of 100 ms so that the deadline is checked even when the command prints
        // nothing.
        pollfd event{m_output, POLLIN, 0};
        if (std::chrono::steady_clock::now() >= deadline || poll(&event, 1, 100) < 0)
            return false;
        char buffer[4096];
        const ssize_t size = event.revents != 0 ? read(m_output, buffer, sizeof(buffer)) : 0;
        // Something was signalled but nothing could be read: the command has closed its output,
        // and the text can no longer come.
        if (event.revents != 0 && size <= 0)
            return false;
        m_seen.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    }
    return true;
}

} // namespace KorvaneTest
