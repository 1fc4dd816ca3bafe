#pragma once

#include "CertificateFolder.h"

#include <Korvane/SslCertificatesStorage.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Korvane {

// The in-memory table of the folder's certificates, its locks and the pass phrase. The table is reloaded
// whenever the folder's stamp has moved.
class SslCertificatesStorage::Implementation
{
public:
    Implementation(const BasicString<wchar_t>& folder, const unsigned char* keyBytes, uint32_t keyLength,
        const std::vector<unsigned char>& passphrasePattern);

    UniquePtr<Collection<BasicString<wchar_t>>> GetInstalledIds();
    UniquePtr<Helpers::Crypto::X509Shared> GetCertificate(const std::wstring& id);
    bool IsPrivateCertificate(const std::wstring& id);
    UniquePtr<Helpers::Crypto::X509Private> GetPrivateCertificate(const std::wstring& id);

    void Insert(const Helpers::Crypto::X509Shared& certificate);
    void Insert(const Helpers::Crypto::X509Private& certificate);

    void Delete(const std::wstring& id);
    void Delete(const Collection<BasicString<wchar_t>>& ids);

private:
    struct Record
    {
        std::wstring id;
        std::string path;
        std::shared_ptr<const Helpers::Crypto::X509Shared> certificate;
    };
    typedef std::unordered_map<std::wstring, Record> Table;

    void Check();
    void Create();
    void Load();
    void LoadFile(const CertificateFolder::Entry& file, Table& table);
    std::string GetPassphrase();
    // Writes the file under a new identifier and moves the stamp; the caller holds the table lock for writing.
    void Save(const std::string& content, const char* extension, mode_t mode);
    void DeleteOne(const std::wstring& id);
    void UpdateStampAfterDelete();
    // Under the table lock for reading.
    const Record& Find(const std::wstring& id) const;

    std::shared_mutex m_tableLock;
    Table m_table;
    CertificateFolder m_folder;
    std::atomic<int64_t> m_loadedStamp;
    // One load at a time, so that an older walk never replaces a newer table.
    std::mutex m_loadLock;
    std::shared_mutex m_passphraseLock;
    std::vector<unsigned char> m_keyBytes;
    std::vector<unsigned char> m_passphrasePattern;
    std::string m_passphrase;
};

} // namespace Korvane
