#pragma once

#include <Korvane/Collection.h>
#include <Korvane/Crypto.h>
#include <Korvane/String.h>

#include <cstdint>

namespace Korvane {

// The folder of installed certificates, with private keys (".p12") and without (".cer"), each under a
// generated identifier. Every storage object on one folder sees the changes of the others: a change
// moves the folder's stamp file, and the next read reloads the folder.
class KORVANE_API SslCertificatesStorage
{
public:
    enum { PASSPHRASE_PATTERN_SIZE = 101 };

    // The key bytes (at least one) protect the private keys together with the built-in pattern. Touches
    // no file.
    SslCertificatesStorage(const BasicString<wchar_t>& folder, const unsigned char* keyBytes, uint32_t keyLength);
    // The same with the host's own pattern of PASSPHRASE_PATTERN_SIZE bytes in place of the built-in one.
    SslCertificatesStorage(const BasicString<wchar_t>& folder, const unsigned char* keyBytes, uint32_t keyLength,
        const unsigned char* passphrasePattern);
    ~SslCertificatesStorage();
    SslCertificatesStorage(const SslCertificatesStorage&) = delete;
    SslCertificatesStorage& operator=(const SslCertificatesStorage&) = delete;

    UniquePtr<Collection<BasicString<wchar_t>>> GetInstalledIds() const;
    // A copy; a private entry gives its certificate alone. Unknown identifiers throw NotFoundException.
    UniquePtr<Helpers::Crypto::X509Shared> GetCertificate(const BasicString<wchar_t>& id) const;
    bool IsPrivateCertificate(const BasicString<wchar_t>& id) const;
    UniquePtr<Helpers::Crypto::X509Private> GetPrivateCertificate(const BasicString<wchar_t>& id) const;

    // The new identifier shows in the next listing.
    void Insert(const Helpers::Crypto::X509Shared& certificate);
    void Insert(const Helpers::Crypto::X509Private& certificate);

    // Identifiers this object has not loaded are skipped like unknown ones.
    void Delete(const BasicString<wchar_t>& id);
    void Delete(const Collection<BasicString<wchar_t>>& ids);

private:
    class Implementation;
    Implementation* m_implementation;
};

} // namespace Korvane
