#pragma once

#include <Korvane/Crypto.h>
#include <Korvane/Pointers.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// A fresh self-issued certificate with its RSA key for endpoints that name the reserved "anonymous" id.
// Never stored. Throws Helpers::Crypto::OpenSslException.
SharedPtr<const Helpers::Crypto::X509Private> GenerateAnonymousCertificate();

} // namespace Inet
} // namespace Mods
} // namespace Korvane
