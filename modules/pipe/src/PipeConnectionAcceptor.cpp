/*
 * Listens on a pipe's socket file and turns each accepted client into a connection object. Listen
 * first checks the folder, then clears a stale file, then binds, and last records the new file's
 * device and inode; each step runs only if the ones before it succeeded, and the first error is
 * thrown. The destructor compares that recorded identity with what is at the path before it
 * deletes anything.
 */
#include "PipeConnectionAcceptor.h"

#include "PipeConnection.h"
#include "PipeFolder.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <ace/LSOCK_Connector.h>
#include <ace/Time_Value.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace Korvane {
namespace Mods {
namespace Pipe {

namespace {

// A socket file left by a listener that is gone refuses the connection; one that a live listener holds
// takes it (or is too busy to, which means alive as well). 0 when the path is free for a new listener.
int ClearStaleSocketFile(const ACE_UNIX_Addr& address, const std::string& path)
{
    struct stat status;
    // A missing path, or one that holds something other than a socket, is left alone: the later
    // bind creates the file or fails with EADDRINUSE.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return 0;
    ACE_LSOCK_Stream probe;
    ACE_LSOCK_Connector connector;
    ACE_Time_Value noWait(ACE_Time_Value::zero);
    // Only ECONNREFUSED counts as stale. Any other failure, such as EACCES, proves nothing about
    // the listener, so the file stays and the caller gets EADDRINUSE.
    const bool isRefused = connector.connect(probe, address, &noWait) == -1 && errno == ECONNREFUSED;
    probe.close();
    if (!isRefused)
        return EADDRINUSE;
    // ENOENT means that somebody else removed the file after the probe, which leaves the path just
    // as free.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace

PipeConnectionAcceptor::PipeConnectionAcceptor(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self,
                                               const PipeEndpointAddress& address)
    : Acceptor(endpoint, self), m_address(address)
{
    Listen();
}

void PipeConnectionAcceptor::Listen()
{
    const std::string& path = m_address.GetSocketPath();
    int error = PreparePipeFolder(m_address.GetFolder(), FolderUse::LISTEN);
    if (error == 0)
        error = ClearStaleSocketFile(m_address.GetSocketAddress(), path);
    if (error == 0 && m_acceptor.open(m_address.GetSocketAddress()) == -1)
        error = errno;
    struct stat status;
    if (error == 0 && ::lstat(path.c_str(), &status) != 0) {
        error = errno;
        // A throw from the constructor skips this class's destructor, so the socket is closed
        // here; errno was saved first because closing may change it.
        m_acceptor.close();
    }
    if (error != 0)
        throw ConnectionOpeningException(
            Common::FormatSystemError(L"Could not open pipe for listening: \"%1% (%2%)\".", error).c_str());
    m_fileDevice = status.st_dev;
    m_fileInode = status.st_ino;
}

PipeConnectionAcceptor::~PipeConnectionAcceptor()
{
    // Another listener may have replaced the file since: that one stays.
    const std::string& path = m_address.GetSocketPath();
    struct stat status;
    // The file goes before the socket closes: as long as it exists, its listener still answers
    // probes and no other listener takes it for stale.
    if (::lstat(path.c_str(), &status) == 0 && status.st_dev == m_fileDevice && status.st_ino == m_fileInode)
        ::unlink(path.c_str());
    m_acceptor.close();
}

UniquePtr<Connection> PipeConnectionAcceptor::Accept()
{
    ACE_LSOCK_Stream stream;
    ACE_Time_Value timeout(GetRuleEndpoint().GetOpenTimeout());
    // The argument 1 resumes a wait that a signal interrupted; a time-out is reported as an
    // exception like any other failure.
    if (m_acceptor.accept(stream, nullptr, &timeout, 1, 0) == -1)
        throw ConnectionOpeningException(
            Common::FormatSystemError(L"Failed to accept incoming pipe connection: \"%1% (%2%)\".", errno).c_str());
    // ACE streams do not close their handle when destroyed. On success the local stream can
    // therefore simply go out of scope, while on failure the handle must be closed explicitly.
    try {
        return UniquePtr<Connection>(new IncomingPipeConnection(GetRuleEndpoint(), GetRuleEndpointAddress(),
                                                                stream.get_handle()));
    } catch (...) {
        stream.close();
        throw;
    }
}

bool PipeConnectionAcceptor::TryToAttach()
{
    return false;
}

UniquePtr<EndpointAddress> PipeConnectionAcceptor::GetLocalAddress()
{
    // The queried path is not used: the call only makes a failing socket throw, and the result is
    // a copy of the configured address.
    ACE_UNIX_Addr local;
    if (m_acceptor.get_local_addr(local) == -1)
        throw SystemException(Common::FormatSystemError(L"Could not get listening pipe path: %1% (%2%)", errno).c_str());
    return UniquePtr<EndpointAddress>(new PipeEndpointAddress(m_address));
}

IoHandleInfo PipeConnectionAcceptor::GetIoHandle()
{
    return IoHandleInfo{m_acceptor.get_handle(), IoHandleInfo::TYPE_SOCKET};
}

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
