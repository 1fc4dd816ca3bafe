/*
 * Builds an X.509 v3 certificate authority certificate and signs it with the given key. An object
 * holding an empty certificate and a copy of the subject's private key is made first, then fields,
 * names and extensions are filled in place, and the signature comes last because it covers all of
 * them. Failing OpenSSL calls throw, and the owning pointers release what was built so far.
 */
#include "OpenSslChecks.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

// The largest signed 32-bit value, about 68 years in seconds, so it fits a long of either width.
const long kValiditySeconds = 2147483647L;

// The certificate is issuer and subject of its own extension context, as "hash" needs its public key.
void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    ExtensionPointer extension(Checked(X509V3_EXT_conf_nid(nullptr, &context, nid, value)), &X509_EXTENSION_free);
    // X509_add_ext stores a copy at the end of the list, so the local extension is still freed
    // here.
    Check(X509_add_ext(certificate, extension.get(), -1));
}

} // namespace

ASN1_INTEGER* CreateSerialNumber()
{
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(Checked(BN_new()), &BN_free);
    // The top bit is forced on, so the serial number is never zero and always takes the full 64
    // bits.
    Check(BN_rand(number.get(), 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY));
    return Checked(BN_to_ASN1_INTEGER(number.get(), nullptr));
}

UniquePtr<X509Private> CreateCertificate(const Key& subjectPrivateKey, const KeyPair& pair, const Key& signingKey,
                                         const CertificateName& issuer, const CertificateName& subject)
{
    UniquePtr<X509Private> result(new X509Private(subjectPrivateKey));
    X509* certificate = result->Get();
    Check(X509_set_version(certificate, X509_VERSION_3));
    std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> serial(CreateSerialNumber(), &ASN1_INTEGER_free);
    Check(X509_set_serialNumber(certificate, serial.get()));
    Check(X509_set_pubkey(certificate, pair.GetPublic().Get()));
    Checked(X509_gmtime_adj(X509_getm_notBefore(certificate), 0));
    Checked(X509_gmtime_adj(X509_getm_notAfter(certificate), kValiditySeconds));
    AppendName(X509_get_issuer_name(certificate), issuer);
    AppendName(X509_get_subject_name(certificate), subject);

    AddExtension(certificate, NID_basic_constraints, "critical, CA:TRUE");
    AddExtension(certificate, NID_key_usage,
                 "critical, nonRepudiation, digitalSignature, keyEncipherment, dataEncipherment, keyCertSign, "
                 "cRLSign");
    // The hash is taken over the certificate's public key, so X509_set_pubkey must have run before
    // this.
    AddExtension(certificate, NID_subject_key_identifier, "hash");
    AddExtension(certificate, NID_netscape_cert_type, "sslCA, client, server");

    // SHA-256: the project signs nothing with SHA-1, and certificate authorities refuse it.
    if (X509_sign(certificate, signingKey.Get(), EVP_sha256()) <= 0)
        throw OpenSslException();
    return result;
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
