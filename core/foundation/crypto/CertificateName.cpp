/*
 * Writes the parts of a certificate name into an OpenSSL name that the caller owns, one entry per
 * filled part, so issuer, subject and request names are all built alike.
 */
#include "OpenSslChecks.h"

namespace Korvane {
namespace Helpers {
namespace Crypto {

namespace {

void AddEntry(X509_NAME* name, const char* field, const std::string& value)
{
    if (value.empty())
        return;
    // Position -1 with set 0 appends each entry as a component of its own, so call order becomes
    // name order.
    Check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(value.data()),
                                     static_cast<int>(value.size()), -1, 0));
}

} // namespace

void AppendName(X509_NAME* name, const CertificateName& parts)
{
    AddEntry(name, "CN", parts.commonName);
    AddEntry(name, "O", parts.organization);
    AddEntry(name, "OU", parts.organizationUnit);
    AddEntry(name, "L", parts.city);
    AddEntry(name, "ST", parts.stateOrProvince);
    AddEntry(name, "C", parts.country);
}

} // namespace Crypto
} // namespace Helpers
} // namespace Korvane
