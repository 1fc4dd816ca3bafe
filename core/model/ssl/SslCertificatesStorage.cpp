/*
 * Forwards the public calls to the Implementation, which does the work and the locking, and turns
 * single identifiers into the plain wide strings it looks them up by. The object owns its
 * Implementation from constructor to destructor.
 */
#include "StorageImplementation.h"
#include "StoragePassphrase.h"

namespace Korvane {

SslCertificatesStorage::SslCertificatesStorage(const BasicString<wchar_t>& folder, const unsigned char* keyBytes, uint32_t keyLength)
    : m_implementation(new Implementation(folder, keyBytes, keyLength, GetBuiltInPassphrasePattern()))
{
}

// The pattern must point to PASSPHRASE_PATTERN_SIZE readable bytes; they are copied, so the
// caller's buffer may go afterwards.
SslCertificatesStorage::SslCertificatesStorage(const BasicString<wchar_t>& folder, const unsigned char* keyBytes,
    uint32_t keyLength, const unsigned char* passphrasePattern)
    : m_implementation(new Implementation(folder, keyBytes, keyLength,
          std::vector<unsigned char>(passphrasePattern, passphrasePattern + PASSPHRASE_PATTERN_SIZE)))
{
}

SslCertificatesStorage::~SslCertificatesStorage()
{
    delete m_implementation;
}

UniquePtr<Collection<BasicString<wchar_t>>> SslCertificatesStorage::GetInstalledIds() const
{
    return m_implementation->GetInstalledIds();
}

UniquePtr<Helpers::Crypto::X509Shared> SslCertificatesStorage::GetCertificate(const BasicString<wchar_t>& id) const
{
    return m_implementation->GetCertificate(id.GetCStr());
}

bool SslCertificatesStorage::IsPrivateCertificate(const BasicString<wchar_t>& id) const
{
    return m_implementation->IsPrivateCertificate(id.GetCStr());
}

UniquePtr<Helpers::Crypto::X509Private> SslCertificatesStorage::GetPrivateCertificate(const BasicString<wchar_t>& id) const
{
    return m_implementation->GetPrivateCertificate(id.GetCStr());
}

// The static type chooses the overload: an X509Private passed through an X509Shared reference
// lands here and is saved as a certificate alone, without its key.
void SslCertificatesStorage::Insert(const Helpers::Crypto::X509Shared& certificate)
{
    m_implementation->Insert(certificate);
}

void SslCertificatesStorage::Insert(const Helpers::Crypto::X509Private& certificate)
{
    m_implementation->Insert(certificate);
}

void SslCertificatesStorage::Delete(const BasicString<wchar_t>& id)
{
    m_implementation->Delete(id.GetCStr());
}

void SslCertificatesStorage::Delete(const Collection<BasicString<wchar_t>>& ids)
{
    m_implementation->Delete(ids);
}

} // namespace Korvane
