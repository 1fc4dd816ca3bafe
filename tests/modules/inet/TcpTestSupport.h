#pragma once

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>

#include <cstdint>
#include <functional>
#include <string>

namespace KorvaneTest {

// A plain listening socket on 127.0.0.1 with a port the system chose.
class LoopbackListener
{
public:
    explicit LoopbackListener(int backlog = 16);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return m_port; }
    // Blocks until a client is there; the caller closes the returned descriptor.
    int Accept();

private:
    int m_handle;
    uint16_t m_port;
};

// A blocking client socket connected to 127.0.0.1:port; the caller closes it.
int ConnectToLoopback(uint16_t port);
// A port on 127.0.0.1 that nothing listens on.
uint16_t UnusedLoopbackPort();
// The port of a descriptor's local or remote end.
uint16_t LocalPort(int handle);
uint16_t RemotePort(int handle);

// A rule endpoint for a "tcp" identifier (without "tcp://"); the endpoint's address is the connections'.
Korvane::RuleEndpoint TcpRuleEndpoint(const std::wstring& identifier, bool isAcceptor);
Korvane::SharedPtr<const Korvane::EndpointAddress> AddressOf(const Korvane::RuleEndpoint& endpoint);

std::wstring Text(const Korvane::BasicString<wchar_t>& text);
// The text of the LocalException the call throws, or "no exception".
std::wstring FailureText(const std::function<void()>& call);

} // namespace KorvaneTest
