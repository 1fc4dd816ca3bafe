#include "AnonymousCertificate.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

using Helpers::Crypto::OpenSslException;
using Helpers::Crypto::X509Private;

const long kValiditySeconds = 2147483647L;
const char kIssuerName[] = "Korvane";
const char kIssuerOrganization[] = "Korvane Project";
const char kSubjectName[] = "Anonymous";

void Check(int result)
{
    if (result != 1)
        throw OpenSslException();
}

template <typename T>
T* Checked(T* object)
{
    if (object == nullptr)
        throw OpenSslException();
    return object;
}

void SetRandomSerial(X509* certificate)
{
    uint64_t serial = 0;
    Check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof(serial)));
    serial |= uint64_t(1) << 63;
    Check(ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), serial));
}

void AddEntry(X509_NAME* name, const char* field, const char* value)
{
    if (*value != '\0')
        Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value),
                                         -1, -1, 0));
}

void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        Checked(X509V3_EXT_conf_nid(nullptr, &context, nid, value)), &X509_EXTENSION_free);
    Check(X509_add_ext(certificate, extension.get(), -1));
}

} // namespace

SharedPtr<const X509Private> GenerateAnonymousCertificate()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(Checked(EVP_RSA_gen(2048)), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(Checked(X509_new()), &X509_free);
    Check(X509_set_version(certificate.get(), X509_VERSION_3));
    SetRandomSerial(certificate.get());
    Check(X509_set_pubkey(certificate.get(), key.get()));
    Checked(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0));
    Checked(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds));

    X509_NAME* issuer = X509_get_issuer_name(certificate.get());
    AddEntry(issuer, "CN", kIssuerName);
    AddEntry(issuer, "O", kIssuerOrganization);
    AddEntry(issuer, "OU", KORMODINET_MAKER_WEB_ADDRESS);
    AddEntry(X509_get_subject_name(certificate.get()), "CN", kSubjectName);

    AddExtension(certificate.get(), NID_basic_constraints, "critical, CA:TRUE");
    AddExtension(certificate.get(), NID_key_usage,
                 "critical, nonRepudiation, digitalSignature, keyEncipherment, dataEncipherment, keyCertSign, "
                 "cRLSign");
    AddExtension(certificate.get(), NID_subject_key_identifier, "hash");
    AddExtension(certificate.get(), NID_netscape_cert_type, "sslCA, client, server");

    // OpenSSL 3 refuses SHA-1 signatures by a different issuer name at its default security level.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        throw OpenSslException();
    X509* signedCertificate = certificate.release();
    return SharedPtr<const X509Private>(new X509Private(signedCertificate, key.release()));
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
