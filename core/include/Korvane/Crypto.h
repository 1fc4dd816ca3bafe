#pragma once

#include <Korvane/Pointers.h>

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

// openssl/types.h leaves the request out; the same declaration as openssl/x509.h's.
typedef struct X509_req_st X509_REQ;

// Owning wrappers of the OpenSSL objects that travel between the libraries: compiled once, in the core,
// so that every library shares one layout and one copy of the code.
namespace Korvane {
namespace Helpers {
namespace Crypto {

class KORVANE_API Exception : public std::exception
{
public:
    explicit Exception(const std::string& text);
    ~Exception() override;

    const char* what() const noexcept override;

private:
    std::string m_text;
};

// Takes the failing thread's OpenSSL error queue at construction (emptying it). The SSL library's
// internal error, which clearing a connection reports, is dropped.
class KORVANE_API OpenSslException : public Exception
{
public:
    enum { TEXT_SIZE = 360 };

    OpenSslException();
    ~OpenSslException() override;

    const std::vector<uint32_t>& GetCodes() const { return m_codes; }

    // OpenSSL's strings for the codes, joined by "; " and cut to fit the buffer; filled on first use.
    const char* what() const noexcept override;

private:
    std::vector<uint32_t> m_codes;
    mutable char m_text[TEXT_SIZE];
};

// A key, possibly only its public part. Copies are supported for RSA keys only.
class KORVANE_API Key
{
public:
    // Takes the key over.
    Key(EVP_PKEY* key, bool isPublicOnly);
    // A PEM private key. An encrypted one fails: the empty pass phrase is given, nothing ever prompts.
    explicit Key(const std::string& pem);
    Key(const Key& other);
    Key& operator=(const Key&) = delete;
    ~Key();

    EVP_PKEY* Get() const { return m_key; }
    bool IsPublicOnly() const { return m_isPublicOnly; }

    // The public key as SubjectPublicKeyInfo, else the unencrypted private key in its traditional form.
    std::string GetPem() const;

private:
    bool m_isPublicOnly;
    EVP_PKEY* m_key;
};

class KORVANE_API X509Shared
{
public:
    // PEM when the bytes start like the PEM certificate boundary, else DER.
    X509Shared(const unsigned char* bytes, std::size_t length);
    // Takes the certificate over.
    explicit X509Shared(X509* certificate);
    X509Shared(const X509Shared& other);
    X509Shared& operator=(const X509Shared&) = delete;
    virtual ~X509Shared();

    // Stays owned by the wrapper.
    X509* Get() const { return m_certificate; }

    std::string GetPem() const;
    void ExportPem(std::ostream& out) const;

private:
    X509* m_certificate;
};

// A generated RSA key: the public part alone, and the whole key.
class KORVANE_API KeyPair
{
public:
    // Takes both over.
    KeyPair(EVP_PKEY* publicKey, EVP_PKEY* privateKey);

    const Key& GetPublic() const { return m_public; }
    const Key& GetPrivate() const { return m_private; }

private:
    Key m_public;
    Key m_private;
};

// The parts of a certificate's issuer or subject name; empty parts are left out of the name.
struct CertificateName
{
    std::string commonName;
    std::string organization;
    std::string organizationUnit;
    std::string city;
    std::string stateOrProvince;
    std::string country;
};

// A PKCS#10 certificate signing request of version 1, signed with SHA-256.
class KORVANE_API X509Request
{
public:
    // The pair's public key with the subject name, the key-usage and certificate-type extensions,
    // signed by the signing key. OpenSSL failures (a one-letter country, say) throw OpenSslException.
    X509Request(const KeyPair& pair, const Key& signingKey, const CertificateName& subject);
    ~X509Request();
    X509Request(const X509Request&) = delete;
    X509Request& operator=(const X509Request&) = delete;

    X509_REQ* Get() const { return m_request; }
    std::string GetPem() const;

private:
    X509_REQ* m_request;
};

// A certificate with its private key; the key dies before the certificate.
class KORVANE_API X509Private : public X509Shared
{
public:
    // Takes both over.
    X509Private(X509* certificate, EVP_PKEY* key);
    // A new empty certificate for the key, which is copied.
    explicit X509Private(const Key& key);
    // The certificate read as X509Shared reads bytes, with a copy of the key.
    X509Private(const unsigned char* bytes, std::size_t length, const Key& key);
    X509Private(const X509Private& other);
    ~X509Private() override;

    // Any further certificates of the structure are dropped.
    static UniquePtr<X509Private> ImportPkcs12(const unsigned char* bytes, std::size_t length, const char* password);

    // DER PKCS#12 with OpenSSL's default algorithms and no further certificates; an empty friendly name
    // means none.
    void ExportPkcs12(std::ostream& out, const char* password, const char* friendlyName) const;

    const Key& GetKey() const { return m_key; }

private:
    Key m_key;
};

// A new RSA key of that many bits with the exponent 65537.
KORVANE_API KeyPair GenerateRsaKeyPair(int bits);

// A random serial of exactly 64 bits with the top bit set; the caller frees it (ASN1_INTEGER_free).
KORVANE_API ASN1_INTEGER* CreateSerialNumber();

// An X.509 v3 CA certificate of the pair's public key, valid from now for 2147483647 seconds, with the
// basic-constraints, key-usage, subject-key-identifier and certificate-type extensions, signed by the
// signing key with SHA-256; it carries a copy of the subject's private key.
KORVANE_API UniquePtr<X509Private> CreateCertificate(const Key& subjectPrivateKey, const KeyPair& pair,
    const Key& signingKey, const CertificateName& issuer, const CertificateName& subject);

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
