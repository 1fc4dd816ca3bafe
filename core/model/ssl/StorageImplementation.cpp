/*
 * Keeps the certificates of a folder in a table in memory and reloads it when the folder's stamp
 * differs from the one last loaded. Getters call Check, which may run Load, and then read the
 * table under a shared lock. Insert writes a file and moves the stamp but leaves the table alone,
 * so the new certificate arrives with the next load; Delete changes both. m_loadLock lets one load
 * run at a time, m_tableLock guards the table and m_passphraseLock the passphrase. Check, Create
 * and Load may take m_tableLock themselves, so they must be called without it.
 */
#include "StorageImplementation.h"

#include "CertificateFileNames.h"
#include "CertificateFiles.h"
#include "StoragePassphrase.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Platform/TextCodec.h>

#include <boost/filesystem/exception.hpp>

#include <algorithm>
#include <stdexcept>

namespace fs = boost::filesystem;

namespace Korvane {

using Helpers::Crypto::X509Private;
using Helpers::Crypto::X509Shared;

namespace {

// Backslashes become slashes before the conversion, so folders may be given with either separator.
std::string ToFolderPath(const BasicString<wchar_t>& folder)
{
    std::wstring path(folder.GetCStr());
    std::replace(path.begin(), path.end(), L'\\', L'/');
    try {
        return Platform::WidePathToNative(path);
    } catch (const std::invalid_argument&) {
        throw LogicalException(L"SSL certificates storage folder is not a valid path");
    }
}

// Runs in the constructor's initializer list, so a null or empty key stops the storage from being
// built at all.
std::vector<unsigned char> CopyKeyBytes(const unsigned char* keyBytes, uint32_t keyLength)
{
    if (keyBytes == nullptr || keyLength == 0)
        throw LogicalException(L"SSL certificates storage needs at least one key byte");
    return std::vector<unsigned char>(keyBytes, keyBytes + keyLength);
}

enum class Severity
{
    ERROR,
    SYSTEM_ERROR
};

// The storage's one way to fail: the cause goes to the log, the caller gets a bare text.
template <typename Thrown = LocalException>
[[noreturn]] void LogAndThrow(Severity severity, const std::string& cause, const wchar_t* text)
{
    Singletons::LogPolicy& log = GetLog();
    if (severity == Severity::SYSTEM_ERROR)
        log.AppendSystemError(cause);
    else
        log.AppendError(cause);
    throw Thrown(text);
}

} // namespace

// Reads nothing from disk. The loaded stamp of -1 differs from the 0 that a new folder starts
// with, so the first Check loads even an untouched folder.
SslCertificatesStorage::Implementation::Implementation(const BasicString<wchar_t>& folder, const unsigned char* keyBytes,
    uint32_t keyLength, const std::vector<unsigned char>& passphrasePattern)
    : m_folder(ToFolderPath(folder)),
      m_loadedStamp(-1),
      m_keyBytes(CopyKeyBytes(keyBytes, keyLength)),
      m_passphrasePattern(passphrasePattern)
{
}

UniquePtr<Collection<BasicString<wchar_t>>> SslCertificatesStorage::Implementation::GetInstalledIds()
{
    // Has to come before the lock: a reload takes m_tableLock exclusively, and a thread that
    // already held it shared would block itself.
    Check();
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    UniquePtr<Collection<BasicString<wchar_t>>> ids(new Collection<BasicString<wchar_t>>(static_cast<uint32_t>(m_table.size())));
    for (const auto& entry : m_table)
        ids->Append(BasicString<wchar_t>(entry.first.c_str()));
    return ids;
}

UniquePtr<X509Shared> SslCertificatesStorage::Implementation::GetCertificate(const std::wstring& id)
{
    Check();
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    // The caller gets a copy, since a reload may drop the record as soon as the lock is released.
    return UniquePtr<X509Shared>(new X509Shared(*Find(id).certificate));
}

bool SslCertificatesStorage::Implementation::IsPrivateCertificate(const std::wstring& id)
{
    Check();
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    return dynamic_cast<const X509Private*>(Find(id).certificate.get()) != nullptr;
}

UniquePtr<X509Private> SslCertificatesStorage::Implementation::GetPrivateCertificate(const std::wstring& id)
{
    Check();
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    const X509Private* certificate = dynamic_cast<const X509Private*>(Find(id).certificate.get());
    if (certificate == nullptr) {
        AppendDebugFormatted(GetLog(), "SSL certificate \"%1%\" has no private key.", Ansi(id));
        throw NotFoundException(L"SSL certificate has no private key");
    }
    return UniquePtr<X509Private>(new X509Private(*certificate));
}

// The caller must hold m_tableLock and keep it while using the returned reference, because Load
// swaps the table out.
const SslCertificatesStorage::Implementation::Record& SslCertificatesStorage::Implementation::Find(const std::wstring& id) const
{
    const auto entry = m_table.find(id);
    if (entry == m_table.end()) {
        AppendDebugFormatted(GetLog(), "SSL certificate with ID \"%1%\" does not exist in local storage.", Ansi(id));
        throw NotFoundException(L"Failed to find SSL certificate in local storage");
    }
    return entry->second;
}

void SslCertificatesStorage::Implementation::Insert(const X509Shared& certificate)
{
    Create();
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    std::string content;
    try {
        content = CertificateFiles::EncodeShared(certificate);
    } catch (const Helpers::Crypto::Exception& error) {
        LogAndThrow(Severity::ERROR, FormatText("Failed to save SSL certificate: %1%.", error.what()),
                    L"Failed to save SSL certificate");
    }
    Save(content, ".cer", 0644);
}

void SslCertificatesStorage::Implementation::Insert(const X509Private& certificate)
{
    Create();
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    std::string content;
    try {
        content = CertificateFiles::EncodePrivate(certificate, GetPassphrase());
    } catch (const Helpers::Crypto::Exception& error) {
        LogAndThrow(Severity::ERROR, FormatText("Failed to save SSL certificate: %1%.", error.what()),
                    L"Failed to save SSL certificate");
    }
    // Only the owner may read this file, as it holds the private key; the ".cer" files get 0644
    // instead.
    Save(content, ".p12", 0600);
}

// The content is complete before any file is made, and it appears under its final name at once, so a
// concurrent load never meets a part of it.
void SslCertificatesStorage::Implementation::Save(const std::string& content, const char* extension, mode_t mode)
{
    const std::string path = m_folder.NewFilePath(extension);
    try {
        m_folder.Write(path, content, mode);
        // The stamp moves after the file is in place. In the other order a storage could load the
        // folder without the file, remember the new stamp and not look again.
        m_folder.UpdateStamp();
    } catch (const fs::filesystem_error&) {
        LogAndThrow<SystemException>(Severity::SYSTEM_ERROR, FormatText("Failed to save SSL certificate into %1%.", path),
                                     L"Failed to save SSL certificate");
    }
}

void SslCertificatesStorage::Implementation::Delete(const std::wstring& id)
{
    Create();
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    DeleteOne(id);
    UpdateStampAfterDelete();
}

void SslCertificatesStorage::Implementation::Delete(const Collection<BasicString<wchar_t>>& ids)
{
    Create();
    GetLog().AppendDebug(std::string("Deleting SSL certificates..."));
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    for (uint32_t i = 0; i < ids.GetSize(); ++i)
        DeleteOne(ids[i].GetCStr());
    // One stamp serves the whole list, since each update may wait for the next second.
    UpdateStampAfterDelete();
}

void SslCertificatesStorage::Implementation::UpdateStampAfterDelete()
{
    try {
        m_folder.UpdateStamp();
    } catch (const fs::filesystem_error& error) {
        LogAndThrow(Severity::SYSTEM_ERROR, error.what(), L"Failed to delete SSL certificate");
    }
}

// Needs m_tableLock held exclusively. An unknown id is logged and passed over, so deleting a list
// goes on.
void SslCertificatesStorage::Implementation::DeleteOne(const std::wstring& id)
{
    const std::string narrowId = Ansi(id);
    AppendDebugFormatted(GetLog(), "Deleting SSL certificate %1%...", narrowId);
    const auto entry = m_table.find(id);
    if (entry == m_table.end()) {
        AppendDebugFormatted(GetLog(), "SSL certificate %1% not exists.", narrowId);
        return;
    }
    try {
        if (!m_folder.Remove(entry->second.path))
            AppendDebugFormatted(GetLog(), "SSL certificate %1% file not exists.", narrowId);
    } catch (const fs::filesystem_error& error) {
        LogAndThrow(Severity::SYSTEM_ERROR, FormatText("Failed to delete SSL certificate %1%: %2%.", narrowId, error.what()),
                    L"Failed to delete SSL certificate");
    }
    // Erased last: if the file cannot be removed, the exception leaves the record in the table. A
    // file already gone counts as removed.
    m_table.erase(entry);
}

// Without a folder the table stays as it was; without a stamp one is created and the folder
// loaded; a stamp equal to the loaded one ends the check before any lock is taken.
void SslCertificatesStorage::Implementation::Check()
{
    try {
        if (!m_folder.Exists())
            return;
        if (!m_folder.HasStamp()) {
            Create();
        } else if (m_folder.GetStamp() == m_loadedStamp.load()) {
            return;
        }
    } catch (const fs::filesystem_error& error) {
        LogAndThrow(Severity::ERROR, FormatText("Failed to check SSL certificates storage: %1%.", error.what()),
                    L"Failed to check SSL certificates storage");
    }
    Load();
}

void SslCertificatesStorage::Implementation::Create()
{
    try {
        // Tested without the lock to keep the common case short. Two threads may both get past it;
        // the second then finds folder and stamp in place and changes nothing.
        if (m_folder.Exists() && m_folder.HasStamp())
            return;
        std::unique_lock<std::shared_mutex> lock(m_tableLock);
        m_folder.Create();
    } catch (const fs::filesystem_error& error) {
        LogAndThrow(Severity::ERROR, FormatText("Failed to create SSL certificates storage: %1%.", error.what()),
                    L"Failed to create SSL certificates storage");
    }
}

void SslCertificatesStorage::Implementation::Load()
{
    std::lock_guard<std::mutex> loading(m_loadLock);
    try {
        // Must be read before the listing. If the stamp goes from 100 to 101 while files are being
        // read, 100 is remembered and the next Check loads again, so the change is not missed.
        const int64_t stamp = m_folder.GetStamp();
        // Asked again because threads may have queued on m_loadLock: the first loads, the others
        // find the stamp current and leave.
        if (stamp == m_loadedStamp.load())
            return;
        Table table;
        for (const CertificateFolder::Entry& file : m_folder.List())
            LoadFile(file, table);
        // The files were read into a local table, so readers could go on with the old one; they
        // wait only for the swap.
        std::unique_lock<std::shared_mutex> lock(m_tableLock);
        m_table.swap(table);
        m_loadedStamp = stamp;
    } catch (const fs::filesystem_error& error) {
        LogAndThrow(Severity::ERROR, FormatText("Failed to open SSL certificates storage: %1%.", error.what()),
                    L"Failed to open SSL certificates storage");
    }
}

// A bad file costs only itself: failures to read or decode it are logged and the load goes on. An
// unreadable file stays for the next load, while one that cannot be decoded is renamed, so that
// later loads pass over it.
void SslCertificatesStorage::Implementation::LoadFile(const CertificateFolder::Entry& file, Table& table)
{
    const std::string& path = file.path;
    std::shared_ptr<const X509Shared> certificate;
    try {
        switch (GetCertificateFileKind(file.extension)) {
        case CertificateFileKind::PRIVATE:
            AppendDebugFormatted(GetLog(), "Opening private SSL certificate file \"%1%\"...", path);
            certificate = CertificateFiles::DecodePrivate(m_folder.Read(path), GetPassphrase());
            break;
        case CertificateFileKind::SHARED:
            AppendDebugFormatted(GetLog(), "Opening SSL certificate file \"%1%\"...", path);
            certificate = CertificateFiles::DecodeShared(m_folder.Read(path));
            break;
        case CertificateFileKind::NONE:
            return;
        }
    } catch (const LocalException& error) {
        GetLog().AppendError(FormatText("Failed to load SSL certificate %1%: %2%.", path, Ansi(error.GetWhat())));
        return;
    } catch (const Helpers::Crypto::Exception& error) {
        GetLog().AppendError(FormatText("Failed to load SSL certificate %1%: %2%.", path, error.what()));
        try {
            m_folder.SetAside(path);
        } catch (const fs::filesystem_error& setAside) {
            GetLog().AppendSystemError(setAside.what());
        }
        return;
    }
    const std::wstring id = Platform::NativePathToWide(file.stem);
    table[id] = Record{id, path, certificate};
}

std::string SslCertificatesStorage::Implementation::GetPassphrase()
{
    {
        // A shared lock is enough once the passphrase exists; an empty string means it was not
        // built yet. The block ends before the exclusive lock is taken, as a shared_mutex cannot
        // be upgraded.
        std::shared_lock<std::shared_mutex> lock(m_passphraseLock);
        if (!m_passphrase.empty())
            return m_passphrase;
    }
    std::unique_lock<std::shared_mutex> lock(m_passphraseLock);
    // Another thread may have built it between the two locks.
    if (m_passphrase.empty())
        m_passphrase = BuildStoragePassphrase(m_passphrasePattern, m_keyBytes);
    return m_passphrase;
}

} // namespace Korvane
