/*
 * Parses a pipe name into a socket path and opens either end of the pipe from it. The constructor
 * checks the name, encodes it as a file name and checks the path's length, so an address that
 * exists can be used for both ends. The acceptor keeps its own copy of the address; an outgoing
 * connection reads it only while being constructed.
 */
#include "PipeEndpointAddress.h"

#include "PipeConnection.h"
#include "PipeConnectionAcceptor.h"
#include "PipeFolder.h"
#include "PipeName.h"

#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

#include <stdexcept>

#include <sys/un.h>

namespace Korvane {
namespace Mods {
namespace Pipe {

namespace {

// sun_path holds the path with its terminating zero; ACE would cut a longer one without a word, and two
// long names would then share one file.
const std::size_t MAX_SOCKET_PATH = sizeof(sockaddr_un::sun_path) - 1;

InvalidLinkException ParseFailure(const BasicString<wchar_t>& identifier)
{
    return InvalidLinkException(
        (boost::wformat(L"Could not parse pipe resource identifier \"%1%\".") % identifier.GetCStr()).str().c_str());
}

} // namespace

PipeEndpointAddress::PipeEndpointAddress(const BasicString<wchar_t>& identifier)
    : m_name(identifier.GetCStr()), m_folder(GetPipeFolder())
{
    if (!IsValidPipeName(m_name))
        throw ParseFailure(identifier);
    try {
        m_socketPath = m_folder + "/" + EncodePipeFileName(m_name);
    } catch (const std::invalid_argument&) {
        throw ParseFailure(identifier);
    }
    // The limit counts encoded bytes. On Linux it is 107: the folder /tmp/korvane-pipes-1000 with
    // "/p_" takes 26, which leaves 81 ASCII letters, or 13 letters like "é" at six bytes each
    // (%C3%A9).
    if (m_socketPath.size() > MAX_SOCKET_PATH)
        throw ParseFailure(identifier);
    m_socketAddress.set(m_socketPath.c_str());
    // The identifier keeps the configured letter case, so "Foo" and "foo" differ here although
    // they share one socket file.
    m_identifier = (L"pipe://" + m_name).c_str();
}

const BasicString<wchar_t>& PipeEndpointAddress::GetResourceIdentifier() const
{
    return m_identifier;
}

bool PipeEndpointAddress::IsHasMultiClientsType() const
{
    return true;
}

UniquePtr<Acceptor> PipeEndpointAddress::OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                                    SharedPtr<const EndpointAddress> self) const
{
    return UniquePtr<Acceptor>(new PipeConnectionAcceptor(endpoint, self, *this));
}

UniquePtr<Connection> PipeEndpointAddress::CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                                 SharedPtr<const EndpointAddress> self) const
{
    return UniquePtr<Connection>(new OutcomingPipeConnection(endpoint, self, *this));
}

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
