/*
 * Wraps OpenSSL memory streams for the PEM and PKCS#12 code: one kind collects output, the other
 * reads the caller's bytes in place.
 */
#include "MemoryBio.h"

#include <Korvane/Crypto.h>

#include <openssl/bio.h>

#include <climits>

namespace Korvane {
namespace Helpers {
namespace Crypto {

MemoryBio::MemoryBio() : m_bio(BIO_new(BIO_s_mem()))
{
    if (m_bio == nullptr)
        throw OpenSslException();
}

MemoryBio::MemoryBio(const unsigned char* bytes, std::size_t length) : m_bio(nullptr)
{
    // BIO_new_mem_buf takes an int length and reads a negative one as "null-terminated", so larger
    // sizes are refused before the cast.
    if (length > static_cast<std::size_t>(INT_MAX))
        throw Exception("Buffer too large");
    // An empty buffer is still a stream (one with nothing to read), whatever the pointer.
    static const unsigned char nothing = 0;
    m_bio = BIO_new_mem_buf(length == 0 ? &nothing : bytes, static_cast<int>(length));
    if (m_bio == nullptr)
        throw OpenSslException();
}

MemoryBio::~MemoryBio()
{
    BIO_free(m_bio);
}

std::string MemoryBio::GetContents() const
{
    char* data = nullptr;
    // The pointer leads into the stream's own buffer, so the text is copied out while the stream
    // still lives.
    const long length = BIO_get_mem_data(m_bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

int EmptyPassphrase(char* buffer, int size, int, void*)
{
    if (size > 0)
        buffer[0] = '\0';
    return 0;
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
