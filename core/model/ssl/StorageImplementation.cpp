#include "StorageImplementation.h"

#include "CertificateFileNames.h"
#include "StoragePassphrase.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>
#include <Korvane/Uuid.h>

#include <boost/filesystem.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = boost::filesystem;

namespace Korvane {

using Helpers::Crypto::X509Private;
using Helpers::Crypto::X509Shared;

namespace {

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

std::vector<unsigned char> CopyKeyBytes(const unsigned char* keyBytes, uint32_t keyLength)
{
    if (keyBytes == nullptr || keyLength == 0)
        throw LogicalException(L"SSL certificates storage needs at least one key byte");
    return std::vector<unsigned char>(keyBytes, keyBytes + keyLength);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LocalException(L"Failed to open file");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw LocalException(L"Failed to open file");
    return content;
}

const unsigned char* Bytes(const std::string& content)
{
    return reinterpret_cast<const unsigned char*>(content.data());
}

void ThrowSystemError(const char* operation, const std::string& path, int error)
{
    throw fs::filesystem_error(operation, path, boost::system::error_code(error, boost::system::system_category()));
}

} // namespace

SslCertificatesStorage::Implementation::Implementation(const BasicString<wchar_t>& folder, const unsigned char* keyBytes,
    uint32_t keyLength, const std::vector<unsigned char>& passphrasePattern)
    : m_folder(ToFolderPath(folder)),
      m_stampFile(m_folder + "/db"),
      m_loadedStamp(-1),
      m_keyBytes(CopyKeyBytes(keyBytes, keyLength)),
      m_passphrasePattern(passphrasePattern)
{
}

UniquePtr<Collection<BasicString<wchar_t>>> SslCertificatesStorage::Implementation::GetInstalledIds()
{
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
        content = certificate.GetPem();
    } catch (const Helpers::Crypto::Exception& error) {
        GetLog().AppendError((boost::format("Failed to save SSL certificate: %1%.") % error.what()).str());
        throw LocalException(L"Failed to save SSL certificate");
    }
    Save(content, ".cer", 0644);
}

void SslCertificatesStorage::Implementation::Insert(const X509Private& certificate)
{
    Create();
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    std::ostringstream content;
    try {
        certificate.ExportPkcs12(content, GetPassphrase().c_str(), "");
    } catch (const Helpers::Crypto::Exception& error) {
        GetLog().AppendError((boost::format("Failed to save SSL certificate: %1%.") % error.what()).str());
        throw LocalException(L"Failed to save SSL certificate");
    }
    Save(content.str(), ".p12", 0600);
}

// The content is complete before any file is made, and it appears under its final name at once, so a
// concurrent load never meets a part of it.
void SslCertificatesStorage::Implementation::Save(const std::string& content, const char* extension, mode_t mode)
{
    const std::string path = m_folder + "/" + Ansi(Helpers::GenerateUuid().GetCStr()) + extension;
    try {
        const int error = Platform::ReplaceFileAtomically(path, content, mode);
        if (error != 0)
            ThrowSystemError("Write", path, error);
        UpdateStamp();
    } catch (const fs::filesystem_error&) {
        GetLog().AppendSystemError((boost::format("Failed to save SSL certificate into %1%.") % path).str());
        throw SystemException(L"Failed to save SSL certificate");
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
    UpdateStampAfterDelete();
}

void SslCertificatesStorage::Implementation::UpdateStampAfterDelete()
{
    try {
        UpdateStamp();
    } catch (const fs::filesystem_error& error) {
        GetLog().AppendSystemError(error.what());
        throw LocalException(L"Failed to delete SSL certificate");
    }
}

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
        if (fs::exists(entry->second.path))
            fs::remove(entry->second.path);
        else
            AppendDebugFormatted(GetLog(), "SSL certificate %1% file not exists.", narrowId);
    } catch (const fs::filesystem_error& error) {
        GetLog().AppendSystemError((boost::format("Failed to delete SSL certificate %1%: %2%.") % narrowId % error.what()).str());
        throw LocalException(L"Failed to delete SSL certificate");
    }
    m_table.erase(entry);
}

void SslCertificatesStorage::Implementation::Check()
{
    try {
        if (!fs::exists(m_folder))
            return;
        if (!fs::exists(m_stampFile)) {
            Create();
        } else if (fs::last_write_time(m_stampFile) == m_loadedStamp.load()) {
            return;
        }
    } catch (const fs::filesystem_error& error) {
        GetLog().AppendError((boost::format("Failed to check SSL certificates storage: %1%.") % error.what()).str());
        throw LocalException(L"Failed to check SSL certificates storage");
    }
    Load();
}

void SslCertificatesStorage::Implementation::Create()
{
    try {
        if (fs::exists(m_folder) && fs::exists(m_stampFile))
            return;
        std::unique_lock<std::shared_mutex> lock(m_tableLock);
        if (!fs::exists(m_folder)) {
            AppendDebugFormatted(GetLog(), "Creating SSL certificates storage \"%1%\"...", m_folder);
            fs::create_directories(m_folder);
            // The folder holds private keys: only its owner may list or enter it.
            if (const int error = Platform::SetFolderMode(m_folder, 0700))
                ThrowSystemError("Set mode", m_folder, error);
        }
        const int error = Platform::CreateEmptyFile(m_stampFile, 0644);
        if (error == 0)
            fs::last_write_time(m_stampFile, 0);
        else if (error != EEXIST)
            ThrowSystemError("Create", m_stampFile, error);
    } catch (const fs::filesystem_error& error) {
        GetLog().AppendError((boost::format("Failed to create SSL certificates storage: %1%.") % error.what()).str());
        throw LocalException(L"Failed to create SSL certificates storage");
    }
}

void SslCertificatesStorage::Implementation::Load()
{
    std::lock_guard<std::mutex> loading(m_loadLock);
    try {
        const int64_t stamp = fs::last_write_time(m_stampFile);
        if (stamp == m_loadedStamp.load())
            return;
        Table table;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder)) {
            if (fs::is_directory(entry.status()))
                continue;
            // Narrow names throughout: a name the locale cannot decode must not stop the walk.
            const std::string stem = entry.path().stem().string();
            if (IsCertificateIdentifier(stem))
                LoadFile(entry.path().string(), stem, entry.path().extension().string(), table);
        }
        std::unique_lock<std::shared_mutex> lock(m_tableLock);
        m_table.swap(table);
        m_loadedStamp = stamp;
    } catch (const fs::filesystem_error& error) {
        GetLog().AppendError((boost::format("Failed to open SSL certificates storage: %1%.") % error.what()).str());
        throw LocalException(L"Failed to open SSL certificates storage");
    }
}

void SslCertificatesStorage::Implementation::LoadFile(
    const std::string& path, const std::string& stem, const std::string& extension, Table& table)
{
    std::shared_ptr<const X509Shared> certificate;
    try {
        switch (GetCertificateFileKind(extension)) {
        case CertificateFileKind::PRIVATE:
            certificate = LoadPrivateFile(path);
            break;
        case CertificateFileKind::SHARED:
            certificate = LoadSharedFile(path);
            break;
        case CertificateFileKind::NONE:
            return;
        }
    } catch (const LocalException& error) {
        GetLog().AppendError((boost::format("Failed to load SSL certificate %1%: %2%.") % path % Ansi(error.GetWhat())).str());
        return;
    } catch (const Helpers::Crypto::Exception& error) {
        GetLog().AppendError((boost::format("Failed to load SSL certificate %1%: %2%.") % path % error.what()).str());
        SetAside(path);
        return;
    }
    const std::wstring id = Platform::NativePathToWide(stem);
    table[id] = Record{id, path, certificate};
}

std::shared_ptr<const X509Shared> SslCertificatesStorage::Implementation::LoadPrivateFile(const std::string& path)
{
    AppendDebugFormatted(GetLog(), "Opening private SSL certificate file \"%1%\"...", path);
    const std::string content = ReadWholeFile(path);
    UniquePtr<X509Private> certificate = X509Private::ImportPkcs12(Bytes(content), content.size(), GetPassphrase().c_str());
    return std::shared_ptr<const X509Shared>(certificate.Release());
}

std::shared_ptr<const X509Shared> SslCertificatesStorage::Implementation::LoadSharedFile(const std::string& path)
{
    AppendDebugFormatted(GetLog(), "Opening SSL certificate file \"%1%\"...", path);
    const std::string content = ReadWholeFile(path);
    return std::make_shared<const X509Shared>(Bytes(content), content.size());
}

void SslCertificatesStorage::Implementation::SetAside(const std::string& path)
{
    const std::string backup = path + ".error";
    try {
        if (fs::exists(backup)) {
            GetLog().AppendWarn((boost::format("Removing %1% to backup %2%...") % backup % path).str());
            fs::remove(backup);
        }
        fs::rename(path, backup);
    } catch (const fs::filesystem_error& error) {
        GetLog().AppendSystemError(error.what());
    }
}

std::string SslCertificatesStorage::Implementation::GetPassphrase()
{
    {
        std::shared_lock<std::shared_mutex> lock(m_passphraseLock);
        if (!m_passphrase.empty())
            return m_passphrase;
    }
    std::unique_lock<std::shared_mutex> lock(m_passphraseLock);
    if (m_passphrase.empty())
        m_passphrase = BuildStoragePassphrase(m_passphrasePattern, m_keyBytes);
    return m_passphrase;
}

// A change in the same second as the last one would leave the stamp unchanged, and other storage objects
// would miss it; so wait for the next second (holding the lock, which delays readers meanwhile).
void SslCertificatesStorage::Implementation::UpdateStamp()
{
    std::time_t stamp = fs::last_write_time(m_stampFile);
    std::time_t now = std::time(nullptr);
    while (stamp == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        stamp = fs::last_write_time(m_stampFile);
        now = std::time(nullptr);
    }
    fs::last_write_time(m_stampFile, now);
}

} // namespace Korvane
