/*
 * Holds one X.509 certificate, read from PEM or DER bytes, and writes it back as PEM. The first
 * bytes choose the decoder, and either one yields an owned certificate or an exception, so an
 * object made from bytes never starts out with null. Copying duplicates the certificate, as each
 * object frees its own.
 */
#include "MemoryBio.h"

#include <Korvane/Crypto.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

const char PEM_CERTIFICATE_BOUNDARY[] = "-----BEGIN CERTIFICATE-----";

bool StartsLikePem(const unsigned char* bytes, std::size_t length)
{
    // sizeof counts the closing null, so at most 27 characters are compared. Shorter input is
    // matched over its own length: five dashes alone count as PEM, and so does an empty buffer,
    // which then fails in the PEM reader.
    const std::size_t compared = std::min(length, sizeof(PEM_CERTIFICATE_BOUNDARY) - 1);
    return compared == 0 || std::memcmp(bytes, PEM_CERTIFICATE_BOUNDARY, compared) == 0;
}

X509* ReadCertificate(const unsigned char* bytes, std::size_t length)
{
    X509* certificate = nullptr;
    if (StartsLikePem(bytes, length)) {
        MemoryBio bio(bytes, length);
        certificate = PEM_read_bio_X509(bio.Get(), nullptr, &EmptyPassphrase, nullptr);
    } else {
        if (length > static_cast<std::size_t>(LONG_MAX))
            throw Exception("Buffer too large");
        const unsigned char* cursor = bytes;
        certificate = d2i_X509(nullptr, &cursor, static_cast<long>(length));
    }
    if (certificate == nullptr)
        throw OpenSslException();
    return certificate;
}

X509* DuplicateCertificate(X509* source)
{
    X509* copy = X509_dup(source);
    if (copy == nullptr)
        throw OpenSslException();
    return copy;
}

} // namespace

X509Shared::X509Shared(const unsigned char* bytes, std::size_t length) : m_certificate(ReadCertificate(bytes, length))
{
}

// Takes ownership, so the caller must not free the certificate afterwards.
X509Shared::X509Shared(X509* certificate) : m_certificate(certificate) {}

X509Shared::X509Shared(const X509Shared& other) : m_certificate(DuplicateCertificate(other.m_certificate)) {}

X509Shared::~X509Shared()
{
    X509_free(m_certificate);
}

std::string X509Shared::GetPem() const
{
    MemoryBio bio;
    if (PEM_write_bio_X509(bio.Get(), m_certificate) != 1)
        throw OpenSslException();
    return bio.GetContents();
}

void X509Shared::ExportPem(std::ostream& out) const
{
    out << GetPem();
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
