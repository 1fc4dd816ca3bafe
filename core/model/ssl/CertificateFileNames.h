#pragma once

#include <string>

namespace Korvane {

enum class CertificateFileKind
{
    NONE,
    PRIVATE,
    SHARED
};

// A stem the storage loads: a UUID in its 8-4-4-4-12 text form, digits of either case.
bool IsCertificateIdentifier(const std::string& stem);

// ".p12" holds a key, ".cer" and ".crt" do not; the case of the extension does not matter.
CertificateFileKind GetCertificateFileKind(const std::string& extension);

} // namespace Korvane
