#pragma once

#include <Korvane/Crypto.h>

#include <memory>
#include <string>

namespace Korvane {

// The bytes of the storage's files: ".cer" PEM for certificates alone, PKCS#12 under the storage's pass
// phrase for certificates with their keys. Each throws Helpers::Crypto::Exception for bytes or objects
// OpenSSL refuses.
namespace CertificateFiles {

std::string EncodeShared(const Helpers::Crypto::X509Shared& certificate);
std::string EncodePrivate(const Helpers::Crypto::X509Private& certificate, const std::string& passphrase);
std::shared_ptr<const Helpers::Crypto::X509Shared> DecodeShared(const std::string& bytes);
// The result is an X509Private.
std::shared_ptr<const Helpers::Crypto::X509Shared> DecodePrivate(const std::string& bytes,
                                                                const std::string& passphrase);

} // namespace CertificateFiles
} // namespace Korvane
