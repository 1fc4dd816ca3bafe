/*
 * Carries out the file work for a folder of certificates: making it, listing, reading, writing and
 * removing files, and moving the time of a stamp file. Writing or removing a file does not move
 * the stamp, so the caller runs UpdateStamp once its changes are on disk. Errors that the Platform
 * functions return as numbers are turned into the exception type that boost::filesystem throws.
 */
#include "CertificateFolder.h"

#include "CertificateFileNames.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Uuid.h>

#include <boost/filesystem.hpp>
#include <boost/format.hpp>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

namespace fs = boost::filesystem;

namespace Korvane {

namespace {

void ThrowSystemError(const char* operation, const std::string& path, int error)
{
    throw fs::filesystem_error(operation, path, boost::system::error_code(error, boost::system::system_category()));
}

} // namespace

// m_stampFile is built from m_path, not from the moved-from argument, so m_path has to stay
// declared first.
CertificateFolder::CertificateFolder(std::string path) : m_path(std::move(path)), m_stampFile(m_path + "/db") {}

bool CertificateFolder::Exists() const
{
    return fs::exists(m_path);
}

bool CertificateFolder::HasStamp() const
{
    return fs::exists(m_stampFile);
}

int64_t CertificateFolder::GetStamp() const
{
    return fs::last_write_time(m_stampFile);
}

void CertificateFolder::Create()
{
    if (!fs::exists(m_path)) {
        AppendDebugFormatted(GetLog(), "Creating SSL certificates storage \"%1%\"...", m_path);
        fs::create_directories(m_path);
        // Only a folder made here gets this mode; an existing one keeps its own.
        if (const int error = Platform::SetFolderMode(m_path, 0700))
            ThrowSystemError("Set mode", m_path, error);
    }
    const int error = Platform::CreateEmptyFile(m_stampFile, 0644);
    // Time 0 lies far before any real change, so the first UpdateStamp need not wait. With EEXIST
    // the file was already there, perhaps made by another process a moment ago, and its time is
    // left alone.
    if (error == 0)
        fs::last_write_time(m_stampFile, 0);
    else if (error != EEXIST)
        ThrowSystemError("Create", m_stampFile, error);
}

std::vector<CertificateFolder::Entry> CertificateFolder::List() const
{
    std::vector<Entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_path)) {
        if (fs::is_directory(entry.status()))
            continue;
        // Narrow names throughout: a name the locale cannot decode must not stop the walk.
        const std::string stem = entry.path().stem().string();
        // This also passes over the backups from SetAside: cutting off ".error" leaves a stem that
        // still ends in ".p12" or the like, which is no identifier.
        if (IsCertificateIdentifier(stem))
            entries.push_back(Entry{entry.path().string(), stem, entry.path().extension().string()});
    }
    return entries;
}

std::string CertificateFolder::NewFilePath(const char* extension) const
{
    return m_path + "/" + Ansi(Helpers::GenerateUuid().GetCStr()) + extension;
}

void CertificateFolder::Write(const std::string& path, const std::string& content, mode_t mode)
{
    if (const int error = Platform::ReplaceFileAtomically(path, content, mode))
        ThrowSystemError("Write", path, error);
}

std::string CertificateFolder::Read(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw LocalException(L"Failed to open file");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw LocalException(L"Failed to open file");
    return content;
}

bool CertificateFolder::Remove(const std::string& path)
{
    if (!fs::exists(path))
        return false;
    fs::remove(path);
    return true;
}

void CertificateFolder::SetAside(const std::string& path)
{
    const std::string backup = path + ".error";
    if (fs::exists(backup)) {
        GetLog().AppendWarn((boost::format("Removing %1% to backup %2%...") % backup % path).str());
        fs::remove(backup);
    }
    fs::rename(path, backup);
}

void CertificateFolder::UpdateStamp()
{
    std::time_t stamp = fs::last_write_time(m_stampFile);
    std::time_t now = std::time(nullptr);
    // With stamp and clock both at 100 it sleeps, reads both again and, if the clock now shows
    // 101, writes 101. The stamp is read anew since another process may have moved it meanwhile.
    while (stamp == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        stamp = fs::last_write_time(m_stampFile);
        now = std::time(nullptr);
    }
    fs::last_write_time(m_stampFile, now);
}

} // namespace Korvane
