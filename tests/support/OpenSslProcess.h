#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace KorvaneTest {

// An openssl command whose standard input and output the test holds; standard error goes to a file. The
// input is a socket, so that writing to a command that has ended fails instead of raising SIGPIPE.
// Killed when destroyed.
class OpenSslProcess
{
public:
    OpenSslProcess(const std::vector<std::string>& arguments, const std::string& errorFile);
    ~OpenSslProcess();
    OpenSslProcess(const OpenSslProcess&) = delete;
    OpenSslProcess& operator=(const OpenSslProcess&) = delete;

    void Send(const std::string& text);
    // True once the standard output has shown the text; gives up after twenty seconds.
    bool WaitForOutput(const std::string& text);
    const std::string& Seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_seen;
};

} // namespace KorvaneTest
