/*
 * Reads, keeps and writes back the identifier of a UPnP input: the external port, an optional
 * certificate and the remote certificates. The identifier text and the SSL settings are derived
 * from these fields, built on first request under a mutex and kept. The setters drop both, so the
 * next request builds them from the new values. Copying locks the source, because another thread
 * may be filling its kept values. The protocol word comes from the derived class through
 * GetSubProto.
 */
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/ResourceIdentifierParameters.h>

#include <boost/format.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

const wchar_t kUnparsable[] = L"Could not parse resource identifier";

// Only "*" as host and a port from 1 to 65535. The shared reader clamps larger numbers to 65535, which
// would open a router port nobody named, so the digits are measured first.
uint16_t ReadExternalPort(const Helpers::ParameterRange& token)
{
    const Helpers::HostAndPort hostAndPort = Helpers::ReadHostAndPort(token, Helpers::Wildcards::ALLOWED);
    const auto colon = std::find(token.begin(), token.end(), L':');
    const std::wstring digits(colon + 1, token.end());
    // Leading zeros do not count, so "00080" has two significant digits. The length is tested
    // before the conversion, which therefore sees at most five digits and cannot overflow:
    // "100000" fails by length, "65536" by value, and "65535" passes. All zeros leave nothing to
    // measure and are refused below as port 0. A "*" is kept away from stoul, which would throw on
    // it.
    const auto significant = digits.find_first_not_of(L'0');
    const bool isAboveRange = digits != L"*" && significant != std::wstring::npos &&
                              (digits.size() - significant > 5 || std::stoul(digits.substr(significant)) > 65535);
    if (hostAndPort.host != L"*" || hostAndPort.port == 0 || isAboveRange)
        throw InvalidLinkException(kUnparsable);
    return hostAndPort.port;
}

} // namespace

// Holds the fields behind one pointer, so that swapping two addresses exchanges pointers and
// leaves the mutexes where they are.
class UpnpEndpointAddress::Implementation
{
public:
    Implementation() = default;
    // Written out because a mutex cannot be copied: the copy starts with a mutex of its own. The
    // caller holds the other object's mutex, as the kept values are read here too.
    Implementation(const Implementation& other)
        : externalPort(other.externalPort),
          certificate(other.certificate),
          remoteCertificates(other.remoteCertificates),
          identifier(other.identifier),
          server(other.server)
    {
    }

    uint16_t externalPort = 0;
    BasicString<wchar_t> certificate;
    Collection<BasicString<wchar_t>> remoteCertificates;
    // Made on first use; engine threads may ask at the same time.
    mutable std::mutex cacheMutex;
    // Empty while it has not been made, or after a setter has cleared it.
    mutable BasicString<wchar_t> identifier;
    // Copies of an address may share this object. That works because the setters replace the
    // pointer and do not alter the settings behind it.
    mutable SharedPtr<const Inet::TcpEndpointAddress> sslSettings;
    // Not deleted here, so it must outlive the address and its copies.
    const Singletons::ServerPolicy* server = nullptr;
};

UpnpEndpointAddress::UpnpEndpointAddress(const BasicString<wchar_t>& identifier, const Singletons::ServerPolicy* server)
    : m_implementation(new Implementation)
{
    // The destructor does not run when a constructor throws, so this guard frees the fields if the
    // text is refused. The release at the end leaves them to the destructor.
    std::unique_ptr<Implementation> fields(m_implementation);
    const std::wstring text(identifier.GetCStr());
    Helpers::ParameterIterator position(text);
    if (position.IsEnd())
        throw InvalidLinkException(L"Format is invalid");
    fields->externalPort = ReadExternalPort(position.GetToken());
    ++position;
    Helpers::ReadParameter(position, L"certificate", Helpers::SetTextParameter(fields->certificate), false);
    // Remote certificates have a meaning only beside a certificate of our own; without one, those
    // in the text are ignored.
    if (!fields->certificate.IsEmpty())
        Helpers::ReadParameter(position, L"remote_certificate",
                               Helpers::AppendTextParameter(fields->remoteCertificates), true);
    fields->server = server;
    fields.release();
}

UpnpEndpointAddress::UpnpEndpointAddress(const UpnpEndpointAddress& other)
    : EndpointAddress(other), m_implementation(nullptr)
{
    // Held for the whole copy, so the fields and the values derived from them belong together.
    std::lock_guard<std::mutex> lock(other.m_implementation->cacheMutex);
    m_implementation = new Implementation(*other.m_implementation);
}

UpnpEndpointAddress& UpnpEndpointAddress::operator=(const UpnpEndpointAddress& other)
{
    if (this == &other)
        return *this;
    // The copy is complete before anything here changes, so a failed allocation leaves this object
    // as it was. The inner block lets go of the source's mutex before the old fields are deleted.
    std::unique_ptr<Implementation> copy;
    {
        std::lock_guard<std::mutex> lock(other.m_implementation->cacheMutex);
        copy.reset(new Implementation(*other.m_implementation));
    }
    EndpointAddress::operator=(other);
    delete m_implementation;
    m_implementation = copy.release();
    return *this;
}

UpnpEndpointAddress::~UpnpEndpointAddress()
{
    delete m_implementation;
}

void UpnpEndpointAddress::Swap(UpnpEndpointAddress& other)
{
    // Only the pointers change places: a reference obtained earlier from a getter now belongs to
    // the other address. No mutex is taken, so neither address may be in use by another thread.
    EndpointAddress::Swap(other);
    std::swap(m_implementation, other.m_implementation);
}

uint16_t UpnpEndpointAddress::GetExternalPort() const
{
    return m_implementation->externalPort;
}

const BasicString<wchar_t>& UpnpEndpointAddress::GetCertificate() const
{
    // Refers to the field itself and takes no mutex, so it is valid only until the address is
    // assigned to or destroyed, and a setter changes the text behind it.
    return m_implementation->certificate;
}

void UpnpEndpointAddress::SetCertificate(const BasicString<wchar_t>& certificate)
{
    std::lock_guard<std::mutex> lock(m_implementation->cacheMutex);
    m_implementation->certificate = certificate;
    // Both kept values contain the certificate and would be out of date. Whoever already holds the
    // old settings keeps them through the shared pointer.
    m_implementation->identifier.Clear();
    m_implementation->sslSettings = SharedPtr<const Inet::TcpEndpointAddress>();
}

const Collection<BasicString<wchar_t>>& UpnpEndpointAddress::GetRemoteCertificates() const
{
    return m_implementation->remoteCertificates;
}

void UpnpEndpointAddress::SetRemoteCertificates(const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    std::lock_guard<std::mutex> lock(m_implementation->cacheMutex);
    m_implementation->remoteCertificates = remoteCertificates;
    // The remote certificates are part of both kept values as well.
    m_implementation->identifier.Clear();
    m_implementation->sslSettings = SharedPtr<const Inet::TcpEndpointAddress>();
}

std::wstring UpnpEndpointAddress::GetHumanReadable(const std::wstring& externalHost) const
{
    // The suffix appears only with a certificate: port 443 on host "nas" ends in "nas:443
    // (secured)", and without one in "nas:443".
    return (boost::wformat(L"> %1%://%2%:%3%") % GetSubProto() % externalHost % m_implementation->externalPort).str() +
           (m_implementation->certificate.IsEmpty() ? L"" : L" (secured)");
}

const BasicString<wchar_t>& UpnpEndpointAddress::GetResourceIdentifier() const
{
    std::lock_guard<std::mutex> lock(m_implementation->cacheMutex);
    // A finished identifier is never empty, as it begins with "upnp_", so emptiness is enough to
    // show that it must be built.
    if (m_implementation->identifier.IsEmpty())
        m_implementation->identifier = MakeIdentifier(GetSubProto(), m_implementation->externalPort,
                                                      m_implementation->certificate,
                                                      m_implementation->remoteCertificates);
    return m_implementation->identifier;
}

bool UpnpEndpointAddress::IsHasMultiClientsType() const
{
    return true;
}

UniquePtr<Connection> UpnpEndpointAddress::CreateRemoteConnection(const RuleEndpoint&,
                                                                 SharedPtr<const EndpointAddress>) const
{
    // This kind of endpoint only accepts connections, so the call fails whatever the arguments
    // are.
    throw ConnectionOpeningException(
        L"Could not create network connection with UPnP (only \"acceptable\" the type of endpoint)");
}

const Singletons::ServerPolicy* UpnpEndpointAddress::GetServer() const
{
    return m_implementation->server;
}

SharedPtr<const Inet::TcpEndpointAddress> UpnpEndpointAddress::GetSslSettings() const
{
    std::lock_guard<std::mutex> lock(m_implementation->cacheMutex);
    if (m_implementation->sslSettings.Get() == nullptr) {
        // The empty host and port 0 show that this object is not an address to connect to: it
        // carries the certificates. It is built under the mutex, so threads asking together get
        // the same object.
        Inet::TcpEndpointAddress* settings = new Inet::TcpEndpointAddress(L"", 0, m_implementation->server);
        m_implementation->sslSettings = SharedPtr<const Inet::TcpEndpointAddress>(settings);
        settings->SetCertificate(m_implementation->certificate);
        settings->SetRemoteCertificates(m_implementation->remoteCertificates);
    }
    return m_implementation->sslSettings;
}

BasicString<wchar_t> UpnpEndpointAddress::MakeIdentifier(const wchar_t* subProto, uint16_t externalPort,
                                                         const BasicString<wchar_t>& certificate,
                                                         const Collection<BasicString<wchar_t>>& remoteCertificates)
{
    // Writes the form that the constructor reads back after the protocol part. Certificate "a"
    // with the remote certificates "b", an empty one and "c" adds
    // ?certificate=a&remote_certificate=b&remote_certificate=c.
    std::wstring text = (boost::wformat(L"upnp_%1%://*:%2%") % subProto % externalPort).str();
    // Remote certificates are written only after a certificate, matching the constructor, which
    // reads them only then. This also makes "&" the right separator for them.
    if (!certificate.IsEmpty()) {
        text += std::wstring(L"?certificate=") + certificate.EncodeUrlClone().GetCStr();
        for (uint32_t i = 0; i < remoteCertificates.GetSize(); ++i) {
            if (!remoteCertificates[i].IsEmpty())
                text += std::wstring(L"&remote_certificate=") + remoteCertificates[i].EncodeUrlClone().GetCStr();
        }
    }
    return BasicString<wchar_t>(text.c_str());
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
