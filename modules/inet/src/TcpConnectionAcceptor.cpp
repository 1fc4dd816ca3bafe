/*
 * Listens on a TCP address for a rule and turns pending clients into connections, plain or secured
 * according to the template arguments. The constructor opens a non-blocking listener and notes the
 * expected peer; GetIoHandle gives out the listening handle, Accept takes one pending client, and
 * IsFromExpectedPeer compares a connection's remote address with the noted one. Accept is
 * specialised for the three combinations instantiated at the end, and the two secured ones share
 * AcceptSecured. The state lives in Implementation, which the acceptor owns through a raw pointer.
 */
#include <Korvane/Mods/Inet/TcpConnectionAcceptor.h>

#include "IncomingTcpConnection.h"
#include "OwnedStream.h"
#include "TcpConnect.h"
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/InetEndpointAddress.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Stream.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// The system caps the backlog at its own maximum.
const int kLargestBacklog = 0x7FFFFFFF;

[[noreturn]] void ThrowListenFailure(int code)
{
    throw ConnectionOpeningException(Common::FormatSystemError(L"Failed to open socket for listening: %1% (%2%)", code).c_str());
}

void OpenListener(ACE_SOCK_Acceptor& listener, const ACE_INET_Addr& address)
{
    if (address.is_any() && address.get_port_number() == 0)
        throw ConnectionOpeningException(
            L"Failed to open socket for listening: The requested address is not valid in its context");
    // The 1 asks for address reuse, so a rule can listen again while old connections on the port
    // are still in TIME_WAIT. PF_UNSPEC lets ACE take the protocol family from the address.
    if (listener.open(address, 1, PF_UNSPEC, kLargestBacklog, 0) == -1)
        ThrowListenFailure(errno);
    // Accept runs on the one thread that serves the accepts of every rule: a client that went away between
    // the accept event and the call must not stall it.
    if (listener.enable(ACE_NONBLOCK) == -1) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        listener.close();
        ThrowListenFailure(code);
    }
}

// The pending connection as a blocking socket; fails at once when there is none.
OwnedStream<ACE_SOCK_Stream> AcceptPending(const ACE_SOCK_Acceptor& listener, ACE_INET_Addr& peer)
{
    OwnedStream<ACE_SOCK_Stream> stream(new ACE_SOCK_Stream());
    // One number covers both steps: errno from a failed accept, otherwise the result of
    // DisableNagle, so 0 means that both worked.
    const int error = listener.accept(*stream, &peer) == -1 ? errno : DisableNagle(*stream);
    if (error != 0)
        throw ConnectionOpeningException(
            Common::FormatSystemError(L"Failed to accept incoming connection: \"%1% (%2%)\"", error).c_str());
    return stream;
}

} // namespace

template <int Secured, int ServerRole>
class TcpConnectionAcceptor<Secured, ServerRole>::Implementation
{
public:
    ACE_SOCK_Acceptor listener;
    // Empty lets every peer in.
    std::string expectedPeer;
    // Null: the rule endpoint's address holds them.
    SharedPtr<const TcpEndpointAddress> sslSettings;
};

template <int Secured, int ServerRole>
TcpConnectionAcceptor<Secured, ServerRole>::TcpConnectionAcceptor(const InetEndpointAddress& address,
                                                                  const RuleEndpoint& ruleEndpoint,
                                                                  SharedPtr<const EndpointAddress> ruleEndpointAddress)
    : Acceptor(ruleEndpoint, ruleEndpointAddress)
{
    // The unique_ptr frees the state when opening the listener throws, since the destructor does
    // not run for an object whose constructor failed. The raw member takes over only at the end.
    std::unique_ptr<Implementation> implementation(new Implementation());
    OpenListener(implementation->listener, address.GetAceInetAddr());
    // The expected peer is read from a TcpEndpointAddress only; for another kind of address the
    // cast gives null and the text stays empty, so no peer is turned away.
    const TcpEndpointAddress* tcp = dynamic_cast<const TcpEndpointAddress*>(&address);
    if (tcp != nullptr)
        implementation->expectedPeer = tcp->GetExpectedPeer();
    m_implementation = implementation.release();
}

template <int Secured, int ServerRole>
TcpConnectionAcceptor<Secured, ServerRole>::TcpConnectionAcceptor(const InetEndpointAddress& address,
                                                                  const RuleEndpoint& ruleEndpoint,
                                                                  SharedPtr<const EndpointAddress> ruleEndpointAddress,
                                                                  SharedPtr<const TcpEndpointAddress> sslSettings)
    : TcpConnectionAcceptor(address, ruleEndpoint, ruleEndpointAddress)
{
    // The delegated constructor has finished by now, so the state exists and the listener is
    // already open. A null pointer is allowed and makes AcceptSecured use the rule endpoint's
    // address.
    m_implementation->sslSettings = sslSettings;
}

template <int Secured, int ServerRole>
TcpConnectionAcceptor<Secured, ServerRole>::~TcpConnectionAcceptor()
{
    m_implementation->listener.close();
    delete m_implementation;
}

template <int Secured, int ServerRole>
bool TcpConnectionAcceptor<Secured, ServerRole>::TryToAttach()
{
    return false;
}

// Asks the socket, not the address given to the constructor, so a listener opened on port 0
// reports the port it really got.
template <int Secured, int ServerRole>
UniquePtr<EndpointAddress> TcpConnectionAcceptor<Secured, ServerRole>::GetLocalAddress()
{
    ACE_INET_Addr address;
    if (m_implementation->listener.get_local_addr(address) == -1)
        throw SystemException(
            Common::FormatSystemError(L"Failed to get listening socket address: %1% (%2%)", errno).c_str());
    return UniquePtr<EndpointAddress>(new TcpEndpointAddress(address));
}

template <int Secured, int ServerRole>
IoHandleInfo TcpConnectionAcceptor<Secured, ServerRole>::GetIoHandle()
{
    // This is the listener's own handle, not a duplicate; the destructor closes the listener, so
    // the handle must not be used after that.
    return IoHandleInfo{m_implementation->listener.get_handle(), IoHandleInfo::TYPE_SOCKET};
}

// Fills the expected text only when the answer is false. The comparison is by exact text, so the
// expected peer has to be written the way GetHostAddress writes an address; a host name in its
// place would not match. A remote address that is not an InetEndpointAddress counts as a mismatch.
template <int Secured, int ServerRole>
bool TcpConnectionAcceptor<Secured, ServerRole>::IsFromExpectedPeer(Connection& connection, std::string& expected)
{
    const std::string& peer = m_implementation->expectedPeer;
    if (peer.empty())
        return true;
    const UniquePtr<EndpointAddress> remote = connection.GetRemoteAddress();
    const InetEndpointAddress* inet = dynamic_cast<const InetEndpointAddress*>(remote.Get());
    if (inet != nullptr && peer == inet->GetHostAddress())
        return true;
    expected = peer;
    return false;
}

template <>
UniquePtr<Connection> TcpConnectionAcceptor<0, 1>::Accept()
{
    ACE_INET_Addr peer;
    OwnedStream<ACE_SOCK_Stream> stream = AcceptPending(m_implementation->listener, peer);
    return UniquePtr<Connection>(
        new IncomingTcpConnection<0>(std::move(stream), peer, GetRuleEndpoint(), GetRuleEndpointAddress()));
}

namespace {

// The handshake runs later, in the connection's set-up on the data path, so no client can hold up the
// thread that serves the accepts of every rule.
UniquePtr<Connection> AcceptSecured(const ACE_SOCK_Acceptor& listener, SslSide side, const RuleEndpoint& ruleEndpoint,
                                    SharedPtr<const EndpointAddress> ruleEndpointAddress,
                                    const SharedPtr<const TcpEndpointAddress>& sslSettings)
{
    // Without separate settings the rule endpoint's address must itself be a TcpEndpointAddress,
    // as the static_cast does not check it.
    const TcpEndpointAddress& address = sslSettings.Get() != nullptr
                                            ? *sslSettings
                                            : static_cast<const TcpEndpointAddress&>(*ruleEndpointAddress);
    // Fetched before the accept, so a failure here leaves the pending client in the queue.
    ACE_SSL_Context& context =
        side == SslSide::SERVER ? address.GetSslServerContext() : address.GetSslClientContext();
    ACE_INET_Addr peer;
    OwnedStream<ACE_SOCK_Stream> socket = AcceptPending(listener, peer);
    return UniquePtr<Connection>(
        new IncomingTcpConnection<1>(side, std::move(socket), context, peer, ruleEndpoint, ruleEndpointAddress));
}

} // namespace

// The TLS roles are turned round here: this end accepted the TCP connection, yet it acts as the
// TLS client and sends the first handshake message.
template <>
UniquePtr<Connection> TcpConnectionAcceptor<1, 0>::Accept()
{
    return AcceptSecured(m_implementation->listener, SslSide::CLIENT, GetRuleEndpoint(), GetRuleEndpointAddress(),
                         m_implementation->sslSettings);
}

template <>
UniquePtr<Connection> TcpConnectionAcceptor<1, 1>::Accept()
{
    return AcceptSecured(m_implementation->listener, SslSide::SERVER, GetRuleEndpoint(), GetRuleEndpointAddress(),
                         m_implementation->sslSettings);
}

// The instantiations stand after the Accept specialisations, which must be declared before
// anything instantiates them. There is no <0, 0>, because the role matters only for a secured
// connection.
template class TcpConnectionAcceptor<0, 1>;
template class TcpConnectionAcceptor<1, 0>;
template class TcpConnectionAcceptor<1, 1>;

} // namespace Inet
} // namespace Mods
} // namespace Korvane
