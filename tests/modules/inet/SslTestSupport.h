#pragma once

#include <Korvane/Crypto.h>
#include <Korvane/Server.h>
#include <Korvane/SslCertificatesStorage.h>

#include <TempFolder.h>

#include <string>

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

} // namespace KorvaneTest
