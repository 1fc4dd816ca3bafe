#pragma once

#include "SslContextBuilder.h"

#include <Korvane/Collection.h>
#include <Korvane/Crypto.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>

#include <memory>
#include <mutex>

class ACE_SSL_Context;

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}

namespace Mods {
namespace Inet {

// The certificates and contexts of a secured TCP address. Copies share certificates and contexts.
class SslSettings
{
public:
    enum Role
    {
        ROLE_ANY = 0,
        ROLE_CLIENT_ONLY = 1,
        ROLE_SERVER_ONLY = 2
    };

    // The identity an address names in its identifier.
    struct Names
    {
        const BasicString<wchar_t>& certificate;
        const Collection<BasicString<wchar_t>>& remoteCertificates;
        const Singletons::ServerPolicy* server;
    };

    SslSettings() = default;
    explicit SslSettings(SharedPtr<const Helpers::Crypto::X509Shared> remoteCertificate);
    SslSettings(const SslSettings& other);
    SslSettings& operator=(const SslSettings&) = delete;

    // Built on first use; a failed build leaves no context, so the next call tries again.
    ACE_SSL_Context& GetContext(SslSide side, const Names& names) const;
    void DropContexts();

    // The certificate source's own certificate and role, the remote source's peer certificate.
    void CopyCertificate(const SslSettings& certificateSource, const SslSettings& remoteSource);
    // The role this address has taken so far is kept.
    void CopyRemoteCertificate(const SslSettings& remoteSource);

    // A role fixed by a copy, else the role of the contexts built so far.
    Role GetRole() const;

private:
    const Helpers::Crypto::X509Private& OwnCertificate(const Names& names) const;
    VerificationCertificates Verification(const Names& names) const;

    mutable std::mutex m_mutex;
    mutable SharedPtr<const Helpers::Crypto::X509Private> m_own;
    SharedPtr<const Helpers::Crypto::X509Shared> m_remote;
    mutable std::shared_ptr<ACE_SSL_Context> m_serverContext;
    mutable std::shared_ptr<ACE_SSL_Context> m_clientContext;
    Role m_role = ROLE_ANY;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
