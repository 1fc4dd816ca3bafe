#pragma once

#include "InetConnection.h"
#include "OwnedStream.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <ace/SOCK_Stream.h>

#include <type_traits>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

// A TCP connection that owns its stream S: the socket itself, or a secured stream over it.
template <typename S>
class TcpConnection : public InetConnection<TcpEndpointAddress>
{
public:
    TcpConnection(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress,
                  OwnedStream<S> stream)
        : InetConnection<TcpEndpointAddress>(ruleEndpoint, ruleEndpointAddress), m_stream(std::move(stream))
    {
    }

    // The engine closes a plain socket it took over; a secured stream still says goodbye on its socket
    // when it goes, so the engine reads a duplicate of that one.
    ~TcpConnection() override
    {
        if (m_stream && IsIoHandleTakenOver())
            m_stream->set_handle(ACE_INVALID_HANDLE);
    }

    IoHandleInfo GetIoHandle() override
    {
        IoHandleInfo handle = InetConnection<TcpEndpointAddress>::GetIoHandle();
        handle.handOver = std::is_same<S, ACE_SOCK_Stream>::value;
        return handle;
    }

protected:
    const S& GetStream() const { return *m_stream; }
    S& GetStream() { return *m_stream; }
    const ACE_SOCK& GetIoStream() const override { return *m_stream; }

private:
    OwnedStream<S> m_stream;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
