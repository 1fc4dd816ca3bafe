#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <string>

namespace Korvane {
namespace Helpers {
namespace Crypto {

// An OpenSSL memory stream freed on every way out.
class MemoryBio
{
public:
    // An empty stream to write into.
    MemoryBio();
    // A read-only stream over the caller's bytes, which must outlive it.
    MemoryBio(const unsigned char* bytes, std::size_t length);
    ~MemoryBio();
    MemoryBio(const MemoryBio&) = delete;
    MemoryBio& operator=(const MemoryBio&) = delete;

    BIO* Get() const { return m_bio; }
    std::string GetContents() const;

private:
    BIO* m_bio;
};

// The pass-phrase callback of every PEM read: it offers the empty pass phrase, so that OpenSSL never
// falls back to prompting on the terminal.
int EmptyPassphrase(char* buffer, int size, int writing, void* userData);

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
