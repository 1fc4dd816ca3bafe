#pragma once

#include <Korvane/Crypto.h>

#include <openssl/x509.h>

#include <memory>

namespace Korvane {
namespace Helpers {
namespace Crypto {

// OpenSSL's 1-for-success calls and its allocators, turned into OpenSslException.
inline void Check(int result)
{
    if (result != 1)
        throw OpenSslException();
}

template <typename T>
T* Checked(T* object)
{
    if (object == nullptr)
        throw OpenSslException();
    return object;
}

using ExtensionPointer = std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)>;

// A new key of the public part alone: a round trip through SubjectPublicKeyInfo leaves the private part
// behind.
EVP_PKEY* DuplicatePublicPart(EVP_PKEY* source);

// CN, O, OU, L, ST, C in that order as ASCII strings; empty parts are left out.
void AppendName(X509_NAME* name, const CertificateName& parts);

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
