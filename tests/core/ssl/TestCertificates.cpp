#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace KorvaneTest {

EVP_PKEY* GetRsaKey()
{
    static EVP_PKEY* const key = EVP_RSA_gen(2048);
    if (key == nullptr)
        throw std::runtime_error("RSA key generation failed");
    return key;
}

EVP_PKEY* NewEcKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr)
        throw std::runtime_error("EC key generation failed");
    return key;
}

X509* NewSelfSignedCertificate(EVP_PKEY* key, const std::string& commonName)
{
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    if (X509_sign(certificate, key, EVP_sha256()) <= 0) {
        X509_free(certificate);
        throw std::runtime_error("certificate signing failed");
    }
    return certificate;
}

Korvane::Helpers::Crypto::X509Private MakeRsaCertificate(const std::string& commonName)
{
    EVP_PKEY* key = GetRsaKey();
    EVP_PKEY_up_ref(key);
    return Korvane::Helpers::Crypto::X509Private(NewSelfSignedCertificate(key, commonName), key);
}

Korvane::Helpers::Crypto::X509Private MakeEcCertificate(const std::string& commonName)
{
    EVP_PKEY* key = NewEcKey();
    return Korvane::Helpers::Crypto::X509Private(NewSelfSignedCertificate(key, commonName), key);
}

std::string GetDer(X509* certificate)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0)
        throw std::runtime_error("DER encoding failed");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

std::string GetPrivateKeyPem(EVP_PKEY* key)
{
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const std::string pem(data, static_cast<std::size_t>(BIO_get_mem_data(out, &data)));
    BIO_free(out);
    return pem;
}

std::string GetPkcs12(EVP_PKEY* key, X509* certificate, const char* password)
{
    PKCS12* bundle = PKCS12_create(password, "bundle", key, certificate, nullptr, 0, 0, 0, 0, 0);
    if (bundle == nullptr)
        throw std::runtime_error("PKCS#12 creation failed");
    unsigned char* der = nullptr;
    const int length = i2d_PKCS12(bundle, &der);
    PKCS12_free(bundle);
    if (length <= 0)
        throw std::runtime_error("PKCS#12 encoding failed");
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

} // namespace KorvaneTest
