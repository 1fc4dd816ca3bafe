/*
 * Generates an RSA key and splits it into a public-only key and a full private key, each owned by
 * its own half of the pair.
 */
#include "OpenSslChecks.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace Korvane {
namespace Helpers {
namespace Crypto {

KeyPair::KeyPair(EVP_PKEY* publicKey, EVP_PKEY* privateKey) : m_public(publicKey, true), m_private(privateKey, false)
{
}

KeyPair GenerateRsaKeyPair(int bits)
{
    if (bits <= 0)
        throw Exception("Invalid RSA key size");
    // EVP_RSA_gen takes the default public exponent, 65537.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> whole(Checked(EVP_RSA_gen(static_cast<unsigned int>(bits))),
                                                               &EVP_PKEY_free);
    // The public part is copied before release(), so a failure here still frees the whole key.
    EVP_PKEY* publicKey = DuplicatePublicPart(whole.get());
    return KeyPair(publicKey, whole.release());
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
