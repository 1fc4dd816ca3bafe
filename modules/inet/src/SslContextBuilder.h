#pragma once

#include <Korvane/Crypto.h>
#include <Korvane/Pointers.h>

#include <memory>
#include <vector>

class ACE_SSL_Context;

namespace Korvane {
namespace Mods {
namespace Inet {

enum class SslSide
{
    CLIENT,
    SERVER
};

typedef std::vector<SharedPtr<const Helpers::Crypto::X509Shared>> VerificationCertificates;

// A context that presents the own certificate (none: the client presents nothing) and, when certificates
// are listed, accepts only peers whose certificate is one of them or is issued by one of them.
// Throws SystemException "Failed to load endpoint certificate: %1%" or
// "Failed to load verification certificate: %1%".
std::shared_ptr<ACE_SSL_Context> BuildSslContext(SslSide side, const Helpers::Crypto::X509Private* own,
                                                 const VerificationCertificates& verification);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
