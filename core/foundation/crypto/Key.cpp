/*
 * Owns OpenSSL keys and moves them in and out of PEM. A key remembers whether it holds only the
 * public part, and that flag decides how it is copied and which PEM form it is written in. Each
 * Key frees its own EVP_PKEY, so copies are deep and never share a pointer.
 */
#include "MemoryBio.h"
#include "OpenSslChecks.h"

#include <Korvane/Crypto.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

EVP_PKEY* ReadPemPrivateKey(const std::string& pem)
{
    MemoryBio bio(reinterpret_cast<const unsigned char*>(pem.data()), pem.size());
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.Get(), nullptr, &EmptyPassphrase, nullptr);
    if (key == nullptr)
        throw OpenSslException();
    return key;
}

} // namespace

EVP_PKEY* DuplicatePublicPart(EVP_PKEY* source)
{
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(source, &der);
    if (length <= 0)
        throw OpenSslException();
    // d2i_PUBKEY advances the pointer it is given, so der keeps the start of the buffer for
    // freeing.
    const unsigned char* cursor = der;
    EVP_PKEY* copy = d2i_PUBKEY(nullptr, &cursor, length);
    OPENSSL_free(der);
    if (copy == nullptr)
        throw OpenSslException();
    return copy;
}

namespace {

EVP_PKEY* DuplicateRsaKey(EVP_PKEY* source, bool isPublicOnly)
{
    // Copying is limited to RSA: a key of another type can be read and held, but copying it
    // throws.
    if (EVP_PKEY_get_base_id(source) != EVP_PKEY_RSA)
        throw Exception("Wrong or unsupported algorithm type");
    if (isPublicOnly)
        return DuplicatePublicPart(source);
    EVP_PKEY* copy = EVP_PKEY_dup(source);
    if (copy == nullptr)
        throw OpenSslException();
    return copy;
}

} // namespace

Key::Key(EVP_PKEY* key, bool isPublicOnly) : m_isPublicOnly(isPublicOnly), m_key(key) {}

Key::Key(const std::string& pem) : m_isPublicOnly(false), m_key(ReadPemPrivateKey(pem)) {}

Key::Key(const Key& other)
    : m_isPublicOnly(other.m_isPublicOnly), m_key(DuplicateRsaKey(other.m_key, other.m_isPublicOnly))
{
}

Key::~Key()
{
    EVP_PKEY_free(m_key);
}

std::string Key::GetPem() const
{
    MemoryBio bio;
    // The null cipher leaves the private key text unencrypted, in the traditional form rather than
    // PKCS#8.
    const int written = m_isPublicOnly
        ? PEM_write_bio_PUBKEY(bio.Get(), m_key)
        : PEM_write_bio_PrivateKey_traditional(bio.Get(), m_key, nullptr, nullptr, 0, nullptr, nullptr);
    if (written != 1)
        throw OpenSslException();
    return bio.GetContents();
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
