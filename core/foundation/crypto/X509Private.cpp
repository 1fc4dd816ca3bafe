/*
 * Joins a certificate with its private key and moves the pair in and out of PKCS#12. The
 * certificate lives in the X509Shared base and the key in m_key, each freeing its own object.
 * Import parses the bytes into two raw pointers and hands them to a new object; export packs both
 * into one structure and sends it through a memory stream to the output.
 */
#include "MemoryBio.h"
#include "Pkcs12Providers.h"

#include <Korvane/Crypto.h>

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <ostream>

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

X509* NewCertificate()
{
    X509* certificate = X509_new();
    if (certificate == nullptr)
        throw OpenSslException();
    return certificate;
}

// Plain pointers without a destructor: whoever receives the struct must free both or pass them on.
struct Pkcs12Contents
{
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
};

Pkcs12Contents ParsePkcs12(const unsigned char* bytes, std::size_t length, const char* password)
{
    if (length > static_cast<std::size_t>(LONG_MAX))
        throw Exception("Buffer too large");
    const unsigned char* cursor = bytes;
    PKCS12* structure = d2i_PKCS12(nullptr, &cursor, static_cast<long>(length));
    if (structure == nullptr)
        throw OpenSslException();
    Pkcs12Contents contents;
    STACK_OF(X509)* chain = nullptr;
    const int parsed = PKCS12_parse(structure, password, &contents.key, &contents.certificate, &chain);
    PKCS12_free(structure);
    if (parsed != 1)
        throw OpenSslException();
    // Further certificates in the file are dropped; only the one that belongs to the key is kept.
    sk_X509_pop_free(chain, X509_free);
    // Parsing can succeed with a part absent, so both are checked; freeing a null one does
    // nothing.
    if (contents.certificate == nullptr || contents.key == nullptr) {
        X509_free(contents.certificate);
        EVP_PKEY_free(contents.key);
        throw Exception("PKCS#12 structure holds no certificate with a private key");
    }
    return contents;
}

} // namespace

X509Private::X509Private(X509* certificate, EVP_PKEY* key) : X509Shared(certificate), m_key(key, false) {}

X509Private::X509Private(const Key& key) : X509Shared(NewCertificate()), m_key(key) {}

X509Private::X509Private(const unsigned char* bytes, std::size_t length, const Key& key)
    : X509Shared(bytes, length), m_key(key)
{
}

X509Private::X509Private(const X509Private& other) : X509Shared(other), m_key(other.m_key) {}

X509Private::~X509Private() = default;

UniquePtr<X509Private> X509Private::ImportPkcs12(const unsigned char* bytes, std::size_t length, const char* password)
{
    LoadPkcs12Providers();
    const Pkcs12Contents contents = ParsePkcs12(bytes, length, password);
    X509Private* imported = nullptr;
    try {
        imported = new X509Private(contents.certificate, contents.key);
    } catch (...) {
        // The constructor only stores the pointers, so only the allocation can fail, and then both
        // still belong to this function. If the constructor could throw, these calls might free
        // them a second time.
        X509_free(contents.certificate);
        EVP_PKEY_free(contents.key);
        throw;
    }
    return UniquePtr<X509Private>(imported);
}

void X509Private::ExportPkcs12(std::ostream& out, const char* password, const char* friendlyName) const
{
    // OpenSSL stores an empty name as an empty attribute; no name is what an empty one means here.
    const char* name = friendlyName != nullptr && friendlyName[0] != '\0' ? friendlyName : nullptr;
    MemoryBio bio;
    // PKCS12_create fails when the key does not match the certificate. The zeros select OpenSSL's
    // default algorithms and iteration counts.
    PKCS12* structure = PKCS12_create(password, name, m_key.Get(), Get(), nullptr, 0, 0, 0, 0, 0);
    if (structure == nullptr)
        throw OpenSslException();
    const int written = i2d_PKCS12_bio(bio.Get(), structure);
    PKCS12_free(structure);
    if (written != 1)
        throw OpenSslException();
    out << bio.GetContents();
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
