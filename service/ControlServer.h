#pragma once

#include "ControlEndpoint.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace KorvaneService {

struct ControlTimeLimits
{
    std::chrono::milliseconds idle{60000};      // a connection without a request in progress
    std::chrono::milliseconds request{30000};   // a request, from its first byte to its last
    std::chrono::milliseconds answer{30000};    // writing one answer

    // The design's limits, or all three set to $KORVANE_TEST_CONTROL_TIME_LIMIT_MS (the one test knob).
    static ControlTimeLimits FromEnvironment();
};

// The service-control protocol on the bound endpoint: one thread per connection, each request read whole
// and checked before the generated dispatcher sees it; at most kMaxConnections connections. The
// handlers find `user` in soap::user.
class ControlServer
{
public:
    static const std::size_t kMaxConnections = 64;

    ControlServer(BoundEndpoint endpoint, void* user, ControlTimeLimits limits);
    // Stops first when still serving.
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    void Start();
    // Stops accepting, ends idle connections at once, lets running requests finish (bounded) and closes
    // the rest. Returns when every connection thread has ended.
    void Stop();

private:
    struct Connection;

    void Accept();
    void Admit(int socket);
    void Serve(const std::shared_ptr<Connection>& connection);
    void Forget(const std::shared_ptr<Connection>& connection);

    BoundEndpoint m_endpoint;
    void* m_user;
    ControlTimeLimits m_limits;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::list<std::shared_ptr<Connection>> m_connections;
    bool m_stopped = false;
};

} // namespace KorvaneService
