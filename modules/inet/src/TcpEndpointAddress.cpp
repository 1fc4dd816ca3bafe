/*
 * Describes a TCP end of a tunnel with its certificates, proxies and expected peer, and turns it
 * into identifier text, an acceptor or an outgoing connection. One constructor parses the
 * identifier text, and GetResourceIdentifier writes it back from the fields. The certificate and
 * the role in the SSL settings choose between plain TCP, TLS client and TLS server, while a proxy
 * list puts an HttpProxyConnection in front of outgoing connections. The identifier, the first
 * proxy's address and the SSL contexts are derived from the fields, so a setter has to drop
 * whatever depends on the value it changes.
 */
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <Korvane/Mods/Inet/TcpConnectionAcceptor.h>

#include "AddressResolution.h"
#include "HttpProxyConnection.h"
#include "IdentifierText.h"
#include "LazyCache.h"
#include "OutcomingSslTcpConnection.h"
#include "OutcomingTcpConnection.h"
#include "ProxyParameter.h"
#include "SslSettings.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <ace/INET_Addr.h>

#include <boost/format.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

const wchar_t kScheme[] = L"tcp";

// The part that all identifiers of this scheme share. Callers append either an adapter or the
// proxies after it, not both.
std::wstring FormatSecuredIdentifier(const std::wstring& host, uint16_t port, const BasicString<wchar_t>& certificate,
                                     const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    std::wstring identifier = FormatAddressPart(kScheme, host, port);
    AppendCertificateParameters(identifier, certificate, remoteCertificates);
    return identifier;
}

// Writes one parameter per proxy in list order, which is the order of the path: the front proxy is
// the one the socket connects to. An empty list adds nothing.
void AppendCascade(std::wstring& identifier, const ProxyList& proxies)
{
    for (const Proxy& proxy : proxies)
        AppendParameter(identifier, FormatProxyParameter(proxy));
}

// Through a cascade, C runs on the socket to the first proxy and starts once the last proxy has opened
// the way; the destination's own address is then that proxy's business.
template <typename C>
UniquePtr<Connection> OpenOutgoing(const ACE_INET_Addr* firstProxy, const InetEndpointAddress& address,
                                   const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self)
{
    if (firstProxy != nullptr)
        return UniquePtr<Connection>(new HttpProxyConnection<C>(*firstProxy, endpoint, self));
    return UniquePtr<Connection>(new C(address.GetAceInetAddr(), endpoint, self));
}

} // namespace

// The copy constructor of the address relies on this class's implicit member-wise copy, so a new
// member has to be copyable in a way that suits two independent addresses.
class TcpEndpointAddress::Implementation
{
public:
    ProxyList proxies;
    // Belongs to the front entry of the proxies, so a new list must clear it.
    LazyCache<ACE_INET_Addr> firstProxy;
    // Depends on the certificates and proxies here and on the base's host, port and adapter; a
    // change to one of them must clear it.
    LazyCache<BasicString<wchar_t>> identifier;
    BasicString<wchar_t> certificate;
    Collection<BasicString<wchar_t>> remoteCertificates;
    // Its contexts are made from the two certificate fields above, so they have to be dropped when
    // those change.
    SslSettings ssl;
    std::string expectedPeer;

    Implementation() = default;
    explicit Implementation(SharedPtr<const Helpers::Crypto::X509Shared> remoteCertificate)
        : ssl(std::move(remoteCertificate))
    {
    }
};

TcpEndpointAddress::TcpEndpointAddress() : m_implementation(new Implementation())
{
}

TcpEndpointAddress::TcpEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server)
    : Clonable(identifier, server)
{
    // Held by a unique_ptr until parsing is done, so that a malformed parameter that throws does
    // not leak the state.
    std::unique_ptr<Implementation> parsed(new Implementation());
    const std::wstring text(identifier.GetCStr());
    ProxyList& proxies = parsed->proxies;
    // The last argument is true for the two parameters gathered into lists, proxy and
    // remote_certificate, and false for the single certificate.
    Helpers::ReadParameter(
        ParametersOf(text), L"proxy",
        [&proxies](const Helpers::ParameterRange& value) { proxies.push_back(ParseProxyParameter(value)); }, true);
    Helpers::ReadParameter(ParametersOf(text), L"certificate", Helpers::SetTextParameter(parsed->certificate), false);
    // Remote certificates mean nothing without a certificate of its own: a text that has only
    // remote_certificate leaves both fields empty, and the address then opens as plain TCP.
    if (!parsed->certificate.IsEmpty()) {
        Helpers::ReadParameter(ParametersOf(text), L"remote_certificate",
                               Helpers::AppendTextParameter(parsed->remoteCertificates), true);
    }
    m_implementation = parsed.release();
}

TcpEndpointAddress::TcpEndpointAddress(const wchar_t* host, uint16_t port, const Singletons::ServerPolicy* server)
    : Clonable(host, port, server), m_implementation(new Implementation())
{
}

TcpEndpointAddress::TcpEndpointAddress(const ACE_INET_Addr& address)
    : Clonable(address), m_implementation(new Implementation())
{
}

TcpEndpointAddress::TcpEndpointAddress(const ACE_INET_Addr& address,
                                       UniquePtr<Helpers::Crypto::X509Shared> remoteCertificate)
    : Clonable(address),
      m_implementation(new Implementation(SharedPtr<const Helpers::Crypto::X509Shared>(std::move(remoteCertificate))))
{
}

// Gives the copy its own Implementation, so a setter called on one address leaves the fields of
// the other alone.
TcpEndpointAddress::TcpEndpointAddress(const TcpEndpointAddress& other)
    : Clonable(other), m_implementation(new Implementation(*other.m_implementation))
{
}

// Copying, the step that allocates, happens before this object is touched, so a failure there
// leaves it unchanged. The old state ends up in the local copy and is freed with it;
// self-assignment works as well.
TcpEndpointAddress& TcpEndpointAddress::operator=(const TcpEndpointAddress& other)
{
    TcpEndpointAddress copy(other);
    InetEndpointAddress::Swap(copy);
    std::swap(m_implementation, copy.m_implementation);
    return *this;
}

TcpEndpointAddress::~TcpEndpointAddress()
{
    delete m_implementation;
}

// The result refers to the cached text, so it must not be kept across a call that clears the
// cache, such as SetCertificate.
const BasicString<wchar_t>& TcpEndpointAddress::GetResourceIdentifier() const
{
    return m_implementation->identifier.Get([this] {
        const Implementation& state = *m_implementation;
        std::wstring identifier =
            FormatSecuredIdentifier(GetHostName(), GetPort(), state.certificate, state.remoteCertificates);
        // An adapter takes the place of the proxies: with both set, the text names the adapter and
        // leaves the proxies out.
        if (!GetAdapter().empty())
            AppendAdapterParameter(identifier, GetAdapter());
        else
            AppendCascade(identifier, state.proxies);
        return BasicString<wchar_t>(identifier.c_str());
    });
}

bool TcpEndpointAddress::IsHasMultiClientsType() const
{
    return true;
}

UniquePtr<Acceptor> TcpEndpointAddress::OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                                   SharedPtr<const EndpointAddress> self) const
{
    // No certificate means plain TCP. With one, ROLE_CLIENT_ONLY gives <1, 0>, which accepts the
    // socket but acts as the TLS client; every other role gives <1, 1>, the TLS server, the usual
    // side for the end that accepts.
    if (m_implementation->certificate.IsEmpty())
        return UniquePtr<Acceptor>(new TcpConnectionAcceptor<0, 1>(*this, endpoint, self));
    if (m_implementation->ssl.GetRole() == SslSettings::ROLE_CLIENT_ONLY)
        return UniquePtr<Acceptor>(new TcpConnectionAcceptor<1, 0>(*this, endpoint, self));
    return UniquePtr<Acceptor>(new TcpConnectionAcceptor<1, 1>(*this, endpoint, self));
}

UniquePtr<Connection> TcpEndpointAddress::CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                                 SharedPtr<const EndpointAddress> self) const
{
    return CreateConnection(endpoint, self);
}

std::wstring TcpEndpointAddress::GetHumanReadable(const AdapterTextResolver& adapterText) const
{
    std::vector<std::wstring> notes;
    if (!m_implementation->certificate.IsEmpty())
        notes.emplace_back(L"secured");
    const ProxyList& proxies = m_implementation->proxies;
    // Proxies are noted only without an adapter, as in the identifier. A single proxy is named,
    // for example "proxy: gateway:3128" for host gateway and port 3128; two or more become just
    // "proxy cascade".
    if (GetAdapter().empty() && proxies.size() == 1)
        notes.push_back((boost::wformat(L"proxy: %1%:%2%") % proxies.front().host % proxies.front().port).str());
    else if (GetAdapter().empty() && proxies.size() > 1)
        notes.emplace_back(L"proxy cascade");
    return FormatHumanReadable(kScheme, *this, adapterText, notes);
}

// This and the two overloads below build the same text as GetResourceIdentifier from loose values,
// without an address object: one for a direct connection, one with proxies, one with an adapter.
BasicString<wchar_t> TcpEndpointAddress::CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                                  const BasicString<wchar_t>& certificate,
                                                                  const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    // The temporary string lives until the returned BasicString has been made from its characters.
    return FormatSecuredIdentifier(host, port, certificate, remoteCertificates).c_str();
}

BasicString<wchar_t> TcpEndpointAddress::CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                                  const BasicString<wchar_t>& certificate,
                                                                  const Collection<BasicString<wchar_t>>& remoteCertificates,
                                                                  const ProxyList& proxies)
{
    std::wstring identifier = FormatSecuredIdentifier(host, port, certificate, remoteCertificates);
    AppendCascade(identifier, proxies);
    return identifier.c_str();
}

BasicString<wchar_t> TcpEndpointAddress::CreateResourceIdentifier(const std::wstring& host, uint16_t port,
                                                                  const std::wstring& adapter,
                                                                  const BasicString<wchar_t>& certificate,
                                                                  const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    std::wstring identifier = FormatSecuredIdentifier(host, port, certificate, remoteCertificates);
    AppendAdapterParameter(identifier, adapter);
    return identifier.c_str();
}

const wchar_t* TcpEndpointAddress::GetProto()
{
    return kScheme;
}

const BasicString<wchar_t>& TcpEndpointAddress::GetAnonymousSslCertificateMagicName()
{
    // Built on the first call and shared by all callers, so the reference stays good while the
    // program runs.
    static const BasicString<wchar_t> name(L"anonymous");
    return name;
}

const ProxyList& TcpEndpointAddress::GetProxyList() const
{
    return m_implementation->proxies;
}

void TcpEndpointAddress::SetProxyList(const ProxyList& proxies)
{
    m_implementation->proxies = proxies;
    ClearResourceIdentifierCache();
    // ClearResourceIdentifierCache does not touch this cache. Left as it was, it would send new
    // connections to the previous front proxy.
    m_implementation->firstProxy.Clear();
}

const BasicString<wchar_t>& TcpEndpointAddress::GetCertificate() const
{
    return m_implementation->certificate;
}

void TcpEndpointAddress::SetCertificate(const BasicString<wchar_t>& certificate)
{
    m_implementation->certificate = certificate;
    // Drops the SSL contexts along with the text; otherwise new connections could go on using the
    // previous certificate.
    ClearResourceIdentifierCache();
}

const Collection<BasicString<wchar_t>>& TcpEndpointAddress::GetRemoteCertificates() const
{
    return m_implementation->remoteCertificates;
}

void TcpEndpointAddress::SetRemoteCertificates(const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    m_implementation->remoteCertificates = remoteCertificates;
    ClearResourceIdentifierCache();
}

// Differs from GetSslClientContext only in the side. Both pass the current certificate fields, and
// the setters of those fields drop the contexts made from the old values.
ACE_SSL_Context& TcpEndpointAddress::GetSslServerContext() const
{
    const Implementation& state = *m_implementation;
    return state.ssl.GetContext(SslSide::SERVER, {state.certificate, state.remoteCertificates, GetServer()});
}

ACE_SSL_Context& TcpEndpointAddress::GetSslClientContext() const
{
    const Implementation& state = *m_implementation;
    return state.ssl.GetContext(SslSide::CLIENT, {state.certificate, state.remoteCertificates, GetServer()});
}

// Takes the own certificate from one address and the remote one from another, which may be the
// same object. The contexts are not dropped through ClearResourceIdentifierCache, as the settings
// have just been copied; only the identifier is cleared.
void TcpEndpointAddress::CopyCertificate(const TcpEndpointAddress& certificateSource,
                                         const TcpEndpointAddress& remoteSource)
{
    m_implementation->ssl.CopyCertificate(certificateSource.m_implementation->ssl, remoteSource.m_implementation->ssl);
    m_implementation->certificate = certificateSource.m_implementation->certificate;
    // The remote certificate now comes from the copied settings, so names left from before would
    // no longer describe it.
    m_implementation->remoteCertificates = Collection<BasicString<wchar_t>>();
    m_implementation->identifier.Clear();
}

// Like CopyCertificate, but the name of the own certificate stays as it is.
void TcpEndpointAddress::CopyRemoteCertificate(const TcpEndpointAddress& remoteSource)
{
    m_implementation->ssl.CopyRemoteCertificate(remoteSource.m_implementation->ssl);
    m_implementation->remoteCertificates = Collection<BasicString<wchar_t>>();
    m_implementation->identifier.Clear();
}

const std::string& TcpEndpointAddress::GetExpectedPeer() const
{
    return m_implementation->expectedPeer;
}

// Neither the identifier nor an SSL context depends on the expected peer, so no cache is cleared.
// An acceptor copies the text when it is constructed, so a change here does not reach one that is
// already open.
void TcpEndpointAddress::SetExpectedPeer(const std::string& host)
{
    m_implementation->expectedPeer = host;
}

// Has to run after a change to a field that the identifier or the contexts are made from. An
// exception is logged and goes no further, so a setter that has already stored its new value does
// not fail here.
void TcpEndpointAddress::ClearResourceIdentifierCache()
{
    try {
        InetEndpointAddress::ClearResourceIdentifierCache();
        m_implementation->identifier.Clear();
        m_implementation->ssl.DropContexts();
    } catch (...) {
        GetLog().AppendFatalError("Exception at TcpEndpointAddress::ClearResourceIdentifierCache");
    }
}

UniquePtr<Connection> TcpEndpointAddress::CreateConnection(const RuleEndpoint& endpoint,
                                                           SharedPtr<const EndpointAddress> self) const
{
    // Resolved before the connection object is made, so a proxy name that cannot be resolved
    // throws at this point. Null means a direct connection.
    const ACE_INET_Addr* firstProxy = GetProxyAceInetAddr();
    if (m_implementation->certificate.IsEmpty())
        return OpenOutgoing<OutcomingTcpConnection>(firstProxy, *this, endpoint, self);
    // The mirror image of OpenForIncomingConnections: an outgoing connection gets argument 1 only
    // for ROLE_SERVER_ONLY and 0 for every other role, so a certificate that allows both sides
    // takes the second path.
    if (m_implementation->ssl.GetRole() == SslSettings::ROLE_SERVER_ONLY)
        return OpenOutgoing<OutcomingSslTcpConnection<1>>(firstProxy, *this, endpoint, self);
    return OpenOutgoing<OutcomingSslTcpConnection<0>>(firstProxy, *this, endpoint, self);
}

const ACE_INET_Addr* TcpEndpointAddress::GetProxyAceInetAddr() const
{
    return m_implementation->proxies.empty() ? nullptr : GetFirstProxyAceInetAddr();
}

// Looks up the front proxy alone, since that is the one the socket connects to. The result points
// into the cache of this address, so it must not be used after SetProxyList or after the address
// has gone.
const ACE_INET_Addr* TcpEndpointAddress::GetFirstProxyAceInetAddr() const
{
    const ProxyList& proxies = m_implementation->proxies;
    if (proxies.empty())
        return nullptr;
    // Falling back to 0.0.0.0 would hand the proxy credentials to whatever listens locally on that port.
    return &m_implementation->firstProxy.Get([&proxies] {
        ACE_INET_Addr address;
        if (!ResolveHostName(proxies.front().host, proxies.front().port, address)) {
            throw ConnectionOpeningException(
                (boost::wformat(L"Failed to open connection: the proxy host \"%1%\" could not be resolved") %
                 proxies.front().host)
                    .str()
                    .c_str());
        }
        return address;
    });
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
