/*
 * Sorts certificate files by name alone: whether the stem is an identifier, and what kind the
 * extension stands for.
 */
#include "CertificateFileNames.h"

#include <boost/algorithm/string/predicate.hpp>

#include <regex>

namespace Korvane {

bool IsCertificateIdentifier(const std::string& stem)
{
    static const std::regex identifier(
        "[\\dA-F]{8,8}-[\\dA-F]{4,4}-[\\dA-F]{4,4}-[\\dA-F]{4,4}-[\\dA-F]{12,12}", std::regex::icase);
    // regex_match needs the whole stem to fit, so text before or after the UUID is refused.
    return std::regex_match(stem, identifier);
}

CertificateFileKind GetCertificateFileKind(const std::string& extension)
{
    if (boost::algorithm::iequals(extension, ".p12"))
        return CertificateFileKind::PRIVATE;
    if (boost::algorithm::iequals(extension, ".cer") || boost::algorithm::iequals(extension, ".crt"))
        return CertificateFileKind::SHARED;
    return CertificateFileKind::NONE;
}

} // namespace Korvane
