#pragma once

#include "PipeEndpointAddress.h"

#include <Korvane/Acceptor.h>

#include <ace/LSOCK_Acceptor.h>

#include <sys/types.h>

namespace Korvane {
namespace Mods {
namespace Pipe {

// The listening end of a pipe: a unix-domain socket file in the pipe folder, serving any number of
// clients. It replaces a stale file that nobody listens on, refuses a pipe that is alive, and on
// destruction deletes the file only while it is still the one it made.
class PipeConnectionAcceptor : public Acceptor
{
public:
    // Throws ConnectionOpeningException when the folder is refused or the socket cannot listen.
    PipeConnectionAcceptor(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self,
                           const PipeEndpointAddress& address);
    ~PipeConnectionAcceptor() override;

    // Waits up to the endpoint's open time-out for a client.
    UniquePtr<Connection> Accept() override;
    bool TryToAttach() override;
    UniquePtr<EndpointAddress> GetLocalAddress() override;
    IoHandleInfo GetIoHandle() override;

private:
    void Listen();

    PipeEndpointAddress m_address;
    ACE_LSOCK_Acceptor m_acceptor;
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
};

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
