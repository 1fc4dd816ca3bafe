#pragma once

#include <Korvane/Pointers.h>

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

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

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
