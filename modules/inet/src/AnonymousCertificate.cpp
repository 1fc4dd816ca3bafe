/*
 * Builds a certificate from a new 2048-bit RSA pair, which fills every key argument, so no outside
 * key takes part.
 */
#include "AnonymousCertificate.h"

namespace Korvane {
namespace Mods {
namespace Inet {

// Nothing is kept between calls: whoever needs the same identity again must hold on to the result.
SharedPtr<const Helpers::Crypto::X509Private> GenerateAnonymousCertificate()
{
    using namespace Helpers::Crypto;
    const KeyPair pair = GenerateRsaKeyPair(2048);
    CertificateName issuer;
    issuer.commonName = "Korvane";
    issuer.organization = "Korvane Project";
    issuer.organizationUnit = KORMODINET_MAKER_WEB_ADDRESS;
    CertificateName subject;
    subject.commonName = "Anonymous";
    return SharedPtr<const X509Private>(CreateCertificate(pair.GetPrivate(), pair, pair.GetPrivate(), issuer, subject));
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
