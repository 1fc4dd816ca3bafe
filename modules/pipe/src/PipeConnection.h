#pragma once

#include <Korvane/Connection.h>

#include <ace/LSOCK_Stream.h>

namespace Korvane {
namespace Mods {
namespace Pipe {

class PipeEndpointAddress;

// One connected pipe: a unix-domain stream socket, handed to the engine as a socket. Message boundaries
// of the pipe's writers are not kept; the data is a byte stream as on any socket.
class PipeConnection : public Connection
{
public:
    ~PipeConnection() override;

    UniquePtr<EndpointAddress> GetLocalAddress() override;
    UniquePtr<EndpointAddress> GetRemoteAddress() override;
    IoHandleInfo GetIoHandle() override;

protected:
    PipeConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> address);

    ACE_LSOCK_Stream m_stream;
};

// A client that the pipe's acceptor took; the connection owns the accepted handle.
class IncomingPipeConnection : public PipeConnection
{
public:
    IncomingPipeConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> address,
                           ACE_HANDLE acceptedHandle);
};

// A connection to a listening pipe, made within the endpoint's open time-out. Throws
// ConnectionOpeningException when nobody listens on the pipe.
class OutcomingPipeConnection : public PipeConnection
{
public:
    OutcomingPipeConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self,
                            const PipeEndpointAddress& address);
};

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
