/*
 * Converts certificates to the bytes kept in files and back, without touching the disk itself.
 */
#include "CertificateFiles.h"

#include <sstream>

namespace Korvane {
namespace CertificateFiles {

using Helpers::Crypto::X509Private;
using Helpers::Crypto::X509Shared;

namespace {

const unsigned char* Bytes(const std::string& content)
{
    return reinterpret_cast<const unsigned char*>(content.data());
}

} // namespace

std::string EncodeShared(const X509Shared& certificate)
{
    return certificate.GetPem();
}

std::string EncodePrivate(const X509Private& certificate, const std::string& passphrase)
{
    std::ostringstream content;
    certificate.ExportPkcs12(content, passphrase.c_str(), "");
    return content.str();
}

std::shared_ptr<const X509Shared> DecodeShared(const std::string& bytes)
{
    return std::make_shared<const X509Shared>(Bytes(bytes), bytes.size());
}

std::shared_ptr<const X509Shared> DecodePrivate(const std::string& bytes, const std::string& passphrase)
{
    UniquePtr<X509Private> certificate = X509Private::ImportPkcs12(Bytes(bytes), bytes.size(), passphrase.c_str());
    // Release hands the object to the shared pointer, which sees it as X509Shared. Its real type
    // stays X509Private, and the storage later relies on that when a dynamic_cast tells whether a
    // key is present.
    return std::shared_ptr<const X509Shared>(certificate.Release());
}

} // namespace CertificateFiles
} // namespace Korvane
