/*
 * Builds the SSL/TLS contexts of one address on demand and keeps them, one for each side. The own
 * certificate comes from the storage or is generated, the peer certificates are a copied one or
 * the named ones, and BuildSslContext joins them. One mutex guards this state. Copying
 * certificates into an address drops its contexts, so the next GetContext builds with the new
 * ones.
 */
#include "SslSettings.h"

#include "AnonymousCertificate.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>

#include <ace/SSL/SSL_Context.h>

#include <utility>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

bool IsAnonymous(const BasicString<wchar_t>& certificate)
{
    return certificate == TcpEndpointAddress::GetAnonymousSslCertificateMagicName();
}

} // namespace

SslSettings::SslSettings(SharedPtr<const Helpers::Crypto::X509Shared> remoteCertificate)
    : m_remote(std::move(remoteCertificate))
{
}

SslSettings::SslSettings(const SslSettings& other)
{
    // The members are assigned in the body because the other object's mutex must be held while
    // they are read. The new object starts with a mutex of its own.
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_own = other.m_own;
    m_remote = other.m_remote;
    m_serverContext = other.m_serverContext;
    m_clientContext = other.m_clientContext;
    m_role = other.m_role;
}

ACE_SSL_Context& SslSettings::GetContext(SslSide side, const Names& names) const
{
    // Held through the whole build, so concurrent first calls share one context.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<ACE_SSL_Context>& context = side == SslSide::SERVER ? m_serverContext : m_clientContext;
    if (context)
        return *context;
    // A kept context is returned before this test, so only building needs the server.
    if (names.server == nullptr)
        throw LogicalException(L"Internal error: failed to get server context");
    if (side == SslSide::SERVER && m_role == ROLE_CLIENT_ONLY)
        throw LogicalException(L"Internal error: SSL/TLS context for server endpoint does not provided");
    if (side == SslSide::CLIENT && m_role == ROLE_SERVER_ONLY)
        throw LogicalException(L"Internal error: SSL/TLS context for client endpoint does not provided");
    // An anonymous client presents nothing until the address holds a certificate.
    const bool presentsCertificate = side == SslSide::SERVER || m_own || !IsAnonymous(names.certificate);
    // If the server side was built first with a generated certificate, m_own is set and a client
    // context built later presents it too.
    const Helpers::Crypto::X509Private* own = presentsCertificate ? &OwnCertificate(names) : nullptr;
    context = BuildSslContext(side, own, Verification(names));
    return *context;
}

void SslSettings::DropContexts()
{
    // Copies that share these contexts keep them alive; only this object's hold ends.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverContext.reset();
    m_clientContext.reset();
}

void SslSettings::CopyCertificate(const SslSettings& certificateSource, const SslSettings& remoteSource)
{
    // The mutexes are taken one after another, not together, so two addresses copying from each
    // other cannot deadlock and a source may be this object itself.
    const Role role = certificateSource.GetRole();
    SharedPtr<const Helpers::Crypto::X509Private> own;
    {
        std::lock_guard<std::mutex> lock(certificateSource.m_mutex);
        own = certificateSource.m_own;
    }
    SharedPtr<const Helpers::Crypto::X509Shared> remote;
    {
        std::lock_guard<std::mutex> lock(remoteSource.m_mutex);
        remote = remoteSource.m_remote;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_own = own;
    m_remote = remote;
    m_role = role;
    m_serverContext.reset();
    m_clientContext.reset();
}

void SslSettings::CopyRemoteCertificate(const SslSettings& remoteSource)
{
    // Read before the contexts are dropped, because they may be all that shows the role. With only
    // a client context built, the role becomes ROLE_CLIENT_ONLY and a later server request throws.
    const Role role = GetRole();
    SharedPtr<const Helpers::Crypto::X509Shared> remote;
    {
        std::lock_guard<std::mutex> lock(remoteSource.m_mutex);
        remote = remoteSource.m_remote;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remote = remote;
    m_role = role;
    m_serverContext.reset();
    m_clientContext.reset();
}

SslSettings::Role SslSettings::GetRole() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_role != ROLE_ANY)
        return m_role;
    if (m_clientContext)
        return ROLE_CLIENT_ONLY;
    return m_serverContext ? ROLE_SERVER_ONLY : ROLE_ANY;
}

const Helpers::Crypto::X509Private& SslSettings::OwnCertificate(const Names& names) const
{
    // The caller holds the mutex. Keeping the certificate lets both contexts present the same one.
    if (!m_own) {
        if (IsAnonymous(names.certificate))
            m_own = GenerateAnonymousCertificate();
        else
            m_own = SharedPtr<const Helpers::Crypto::X509Private>(
                names.server->GetCertificatesStorage().GetPrivateCertificate(names.certificate));
    }
    return *m_own;
}

VerificationCertificates SslSettings::Verification(const Names& names) const
{
    VerificationCertificates certificates;
    // A copied peer certificate replaces the named list entirely.
    if (m_remote) {
        certificates.push_back(m_remote);
        return certificates;
    }
    const Collection<BasicString<wchar_t>>& ids = names.remoteCertificates;
    if (ids.GetSize() == 0)
        return certificates;
    const SslCertificatesStorage& storage = names.server->GetCertificatesStorage();
    for (uint32_t index = 0; index < ids.GetSize(); ++index) {
        try {
            certificates.emplace_back(storage.GetCertificate(ids[index]));
        } catch (const NotFoundException&) {
            GetLog().AppendWarn("Failed to find one of verification certificates.");
        }
    }
    // An empty list makes BuildSslContext leave peer verification off, so finding none of the
    // named certificates has to fail. With three names and one missing, the other two are used.
    if (certificates.empty())
        throw LocalException(L"Failed to found all verification certificates for this endpoint");
    return certificates;
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
