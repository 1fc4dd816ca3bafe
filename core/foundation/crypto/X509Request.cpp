/*
 * Builds and signs a PKCS#10 certificate request and writes it as PEM. The constructor does its
 * work through BuildRequest, which fills in key, subject and extensions before signing, since the
 * signature covers them. Until that succeeds a smart pointer owns the request; afterwards the
 * X509Request does and frees it.
 */
#include "MemoryBio.h"
#include "OpenSslChecks.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

void AddExtensions(X509_REQ* request)
{
    std::unique_ptr<STACK_OF(X509_EXTENSION), void (*)(STACK_OF(X509_EXTENSION)*)> extensions(
        Checked(sk_X509_EXTENSION_new_null()),
        [](STACK_OF(X509_EXTENSION)* stack) { sk_X509_EXTENSION_pop_free(stack, X509_EXTENSION_free); });
    const struct
    {
        int nid;
        const char* value;
    } wanted[] = {{NID_key_usage, "critical,digitalSignature,keyEncipherment"}, {NID_netscape_cert_type, "client,email"}};
    for (const auto& entry : wanted) {
        ExtensionPointer extension(Checked(X509V3_EXT_conf_nid(nullptr, nullptr, entry.nid, entry.value)),
                                   &X509_EXTENSION_free);
        if (sk_X509_EXTENSION_push(extensions.get(), extension.get()) <= 0)
            throw OpenSslException();
        // The stack owns the extension once the push has succeeded. Releasing earlier would leak
        // it on a failed push, and not releasing would free it twice.
        extension.release();
    }
    Check(X509_REQ_add_extensions(request, extensions.get()));
}

X509_REQ* BuildRequest(const KeyPair& pair, const Key& signingKey, const CertificateName& subject)
{
    std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> request(Checked(X509_REQ_new()), &X509_REQ_free);
    // Zero encodes version 1 of the request format.
    Check(X509_REQ_set_version(request.get(), 0));
    Check(X509_REQ_set_pubkey(request.get(), pair.GetPublic().Get()));
    AppendName(X509_REQ_get_subject_name(request.get()), subject);
    AddExtensions(request.get());
    // Signing returns the signature's length, such as 256 bytes for a 2048-bit RSA key, so Check,
    // which expects 1, would reject a good result.
    if (X509_REQ_sign(request.get(), signingKey.Get(), EVP_sha256()) <= 0)
        throw OpenSslException();
    return request.release();
}

} // namespace

X509Request::X509Request(const KeyPair& pair, const Key& signingKey, const CertificateName& subject)
    : m_request(BuildRequest(pair, signingKey, subject))
{
}

X509Request::~X509Request()
{
    X509_REQ_free(m_request);
}

std::string X509Request::GetPem() const
{
    MemoryBio bio;
    Check(PEM_write_bio_X509_REQ(bio.Get(), m_request));
    return bio.GetContents();
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
