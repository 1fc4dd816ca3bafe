#pragma once

#include "FlowLoop.h"

#include <thread>

namespace KorvaneLoad {

// The destination behind the forwarder: each connection starts with a Request and is then served as a
// transfer or an echo, on one thread of its own.
class LoadServer
{
public:
    // Port 0 takes any free port.
    explicit LoadServer(int port);
    ~LoadServer();

    int GetPort() const { return m_port; }
    // Transfers the server saw, with those that did not arrive intact.
    const Tally& GetTally() const { return m_tally; }

private:
    int m_port;
    Tally m_tally;
    FlowLoop m_loop;
    std::thread m_thread;
};

} // namespace KorvaneLoad
