/*
 * Holds one connected unix-domain stream and gives its handle to the engine. The incoming form
 * adopts a handle that is already connected, while the outgoing form checks the pipe folder and
 * then connects within the open time-out. Both leave closing to the base class's destructor.
 */
#include "PipeConnection.h"

#include "PipeEndpointAddress.h"
#include "PipeFolder.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <ace/LSOCK_Connector.h>
#include <ace/Time_Value.h>

#include <cerrno>

namespace Korvane {
namespace Mods {
namespace Pipe {

PipeConnection::PipeConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> address)
    : Connection(endpoint, address)
{
}

PipeConnection::~PipeConnection()
{
    m_stream.close();
}

UniquePtr<EndpointAddress> PipeConnection::GetLocalAddress()
{
    return UniquePtr<EndpointAddress>();
}

UniquePtr<EndpointAddress> PipeConnection::GetRemoteAddress()
{
    return UniquePtr<EndpointAddress>();
}

IoHandleInfo PipeConnection::GetIoHandle()
{
    return IoHandleInfo{m_stream.get_handle(), IoHandleInfo::TYPE_SOCKET};
}

IncomingPipeConnection::IncomingPipeConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> address,
                                               ACE_HANDLE acceptedHandle)
    : PipeConnection(endpoint, address)
{
    // Taking the handle is the last step: if the base constructor throws, the handle still belongs
    // to the caller, who must close it.
    m_stream.set_handle(acceptedHandle);
}

OutcomingPipeConnection::OutcomingPipeConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self,
                                                 const PipeEndpointAddress& address)
    : PipeConnection(endpoint, self)
{
    // A missing folder is not created here, so it ends as ENOENT in the exception below; a folder
    // of another user gives EPERM before any connection is tried.
    int error = PreparePipeFolder(address.GetFolder(), FolderUse::CONNECT);
    if (error == 0) {
        ACE_LSOCK_Connector connector;
        ACE_Time_Value timeout(endpoint.GetOpenTimeout());
        if (connector.connect(m_stream, address.GetSocketAddress(), &timeout) == -1)
            error = errno;
    }
    if (error != 0)
        throw ConnectionOpeningException(Common::FormatSystemError(L"Could not open pipe: \"%1% (%2%)\".", error).c_str());
}

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
