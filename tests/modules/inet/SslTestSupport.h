#pragma once

#include <Korvane/Crypto.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>

#include <TempFolder.h>

#include <cstddef>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace KorvaneTest {

// Certificates made once per process: a CA with a leaf it issued, and two self-signed ones.
struct TestCertificates
{
    Korvane::Helpers::Crypto::X509Private authority;
    Korvane::Helpers::Crypto::X509Private issuedByAuthority;
    Korvane::Helpers::Crypto::X509Private named;
    Korvane::Helpers::Crypto::X509Private stranger;

    static const TestCertificates& Get();
};

// A started server (no rules) whose storage in a temporary folder holds the test certificates: "named"
// and "issued" with their keys, "authority" and the stranger without. Started on first use and stopped
// when the test program ends, since starting and stopping the engine takes seconds.
class SslServerFixture
{
public:
    static const SslServerFixture& Get();
    SslServerFixture();
    ~SslServerFixture();

    const Korvane::Singletons::ServerPolicy* Server() const;
    // The storage ids.
    std::wstring named;
    std::wstring issued;
    std::wstring authority;
    std::wstring strangerPublic;

private:
    TempFolder m_folder;
    Korvane::SslCertificatesStorage m_storage;
};

// Bytes that show a lost, doubled or reordered one.
std::string Pattern(std::size_t size, char seed);

// The far end as a test speaks it: OpenSSL on a blocking socket, which it owns. With a trusted
// certificate it requires the peer's and accepts only that one or what it issued.
class TlsPeer
{
public:
    TlsPeer(int handle, bool server, const Korvane::Helpers::Crypto::X509Private* own,
            const Korvane::Helpers::Crypto::X509Shared* trusted);
    ~TlsPeer();
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    bool Handshake();
    // False when not all was written.
    bool Write(const std::string& data);
    // Up to the size; less when the connection ends first.
    std::string Read(std::size_t size);

private:
    SSL_CTX* m_context;
    SSL* m_ssl;
    int m_handle;
    bool m_isServer;
};

} // namespace KorvaneTest
