/*
 * Makes short-lived RSA certificates in memory, runs one server whose storage holds them, and
 * plays the far end of a TLS connection through OpenSSL. The certificates are built on first use
 * and shared by the process; the fixture stores them, keeps the resulting ids and only then starts
 * the server singleton. A gtest environment owns the shared fixture, so the server stops after the
 * last test. A TlsPeer takes over a connected socket and needs Handshake to succeed before Write
 * and Read carry data.
 */
#include "SslTestSupport.h"

#include "StoredCertificates.h"

#include <Korvane/RuleSet.h>
#include <Korvane/String.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace KorvaneTest {

using namespace Korvane;
using Helpers::Crypto::X509Private;

namespace {

const unsigned char kStorageKey[] = {7, 1, 3};

X509Private MakeCertificate(const char* name, const X509Private* issuer, bool isAuthority)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    X509_set_version(certificate, X509_VERSION_3);
    // The mask keeps the hash within 31 bits, so the serial number is never negative.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(std::hash<std::string>()(name) & 0x7fffffff));
    // Starting a minute back makes the certificate valid at once; it expires an hour after it is
    // made, which also bounds how long one test process can use it.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // Without an issuer the certificate names itself, so its own subject has to be filled in
    // before this point.
    X509* issuerCertificate = issuer != nullptr ? issuer->Get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    if (isAuthority) {
        // The CA flag lets this certificate act as issuer when a chain is checked. It must be
        // added before signing, because the signature covers the extensions; X509_add_ext stores a
        // copy, so the extension is freed here.
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical, CA:TRUE");
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(certificate, issuer != nullptr ? issuer->GetKey().Get() : key, EVP_sha256()) == 0)
        throw std::runtime_error("signing a test certificate");
    return X509Private(certificate, key);
}

} // namespace

const TestCertificates& TestCertificates::Get()
{
    // The static initialiser runs once, even with concurrent callers. The authority comes first
    // because the leaf takes its issuer name and signature from it.
    static const TestCertificates certificates = [] {
        X509Private authority = MakeCertificate("Test Authority", nullptr, true);
        X509Private issued = MakeCertificate("Issued Leaf", &authority, false);
        return TestCertificates{authority, issued, MakeCertificate("Named Peer", nullptr, false),
                                MakeCertificate("Stranger", nullptr, false)};
    }();
    return certificates;
}

// The storage lives inside m_folder, which is declared before it and so is created earlier and
// destroyed later.
SslServerFixture::SslServerFixture() : m_storage(BasicString<wchar_t>(ConvertString(m_folder.GetPath().c_str())), kStorageKey, sizeof(kStorageKey))
{
    const TestCertificates& certificates = TestCertificates::Get();
    named = InsertCertificate(m_storage, certificates.named);
    issued = InsertCertificate(m_storage, certificates.issuedByAuthority);
    // The cast selects the X509Shared overload; without it the X509Private one would match and the
    // key would go along.
    authority = InsertCertificate(m_storage, static_cast<const Helpers::Crypto::X509Shared&>(certificates.authority));
    strangerPublic = InsertCertificate(m_storage, static_cast<const Helpers::Crypto::X509Shared&>(certificates.stranger));
    Singletons::ServerHolder::GetInstance().Start(RuleSet(), m_storage);
}

SslServerFixture::~SslServerFixture()
{
    // The server stops in the body, before the members holding its storage and folder are
    // destroyed.
    Singletons::ServerHolder::GetInstance().Stop();
}

namespace {

class SharedServer : public ::testing::Environment
{
public:
    void TearDown() override { fixture.reset(); }

    std::unique_ptr<SslServerFixture> fixture;
};

// gtest takes ownership of the environment and deletes it, so this pointer must never be deleted
// here.
SharedServer* const g_sharedServer =
    static_cast<SharedServer*>(::testing::AddGlobalTestEnvironment(new SharedServer()));

} // namespace

const SslServerFixture& SslServerFixture::Get()
{
    // If the constructor throws, the pointer stays empty and the next call tries again.
    if (!g_sharedServer->fixture)
        g_sharedServer->fixture.reset(new SslServerFixture());
    return *g_sharedServer->fixture;
}

const Singletons::ServerPolicy* SslServerFixture::Server() const
{
    return &Singletons::ServerHolder::GetInstance();
}

std::string Pattern(std::size_t size, char seed)
{
    std::string data(size, '\0');
    // The step of 7 alone would repeat every 256 bytes; index / 251 breaks that. With seed 'a'
    // (97), index 0 gives 97, while index 256 adds 1792 + 1 and gives 98 after the cast.
    for (std::size_t index = 0; index < size; ++index)
        data[index] = static_cast<char>(seed + index * 7 + index / 251);
    return data;
}

TlsPeer::TlsPeer(int handle, bool server, const X509Private* own, const Helpers::Crypto::X509Shared* trusted)
    : m_context(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method())), m_handle(handle), m_isServer(server)
{
    if (own != nullptr) {
        SSL_CTX_use_certificate(m_context, own->Get());
        SSL_CTX_use_PrivateKey(m_context, own->GetKey().Get());
    }
    if (trusted != nullptr) {
        X509_STORE_add_cert(SSL_CTX_get_cert_store(m_context), trusted->Get());
        // A partial chain may end at any certificate in the store, so a leaf can be trusted
        // directly without its issuer.
        X509_STORE_set_flags(SSL_CTX_get_cert_store(m_context), X509_V_FLAG_PARTIAL_CHAIN);
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    // SSL_new copies the certificate and verify settings from the context, so they must all be set
    // before it.
    m_ssl = SSL_new(m_context);
    SSL_set_fd(m_ssl, handle);
}

TlsPeer::~TlsPeer()
{
    // SSL_set_fd leaves the descriptor's ownership with the caller, so freeing the session does
    // not close it and the destructor does so itself.
    SSL_free(m_ssl);
    SSL_CTX_free(m_context);
    ::close(m_handle);
}

bool TlsPeer::Handshake()
{
    return (m_isServer ? SSL_accept(m_ssl) : SSL_connect(m_ssl)) == 1;
}

bool TlsPeer::Write(const std::string& data)
{
    return SSL_write(m_ssl, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
}

std::string TlsPeer::Read(std::size_t size)
{
    std::string data(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // One SSL_read returns at most one record, 16384 bytes, so 40000 bytes need at least three
        // rounds.
        const int count = SSL_read(m_ssl, &data[done], static_cast<int>(size - done));
        if (count <= 0)
            return data.substr(0, done);
        done += static_cast<std::size_t>(count);
    }
    return data;
}

} // namespace KorvaneTest
