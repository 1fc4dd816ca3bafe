#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Korvane {

// The storage's folder on disk: certificate files named by identifier, and the stamp file "db" whose
// modification time (whole seconds) moves with every change, so that every storage object on the folder
// sees the change and reloads. Failures of the file system throw boost::filesystem::filesystem_error,
// whose code() is the system error; nothing here locks.
class CertificateFolder
{
public:
    // A file whose stem is a certificate identifier.
    struct Entry
    {
        std::string path;
        std::string stem;
        std::string extension;
    };

    explicit CertificateFolder(std::string path);

    const std::string& GetPath() const { return m_path; }
    bool Exists() const;
    bool HasStamp() const;
    int64_t GetStamp() const;

    // Makes the folder (open to its owner only, since it holds private keys) and a stamp from long ago,
    // whichever is missing.
    void Create();
    // The files whose stems are certificate identifiers; folders and other names are passed over.
    std::vector<Entry> List() const;
    // A path in the folder under a new identifier.
    std::string NewFilePath(const char* extension) const;
    // The file appears complete or not at all.
    void Write(const std::string& path, const std::string& content, mode_t mode);
    // The whole file; throws LocalException "Failed to open file" when it cannot be read.
    std::string Read(const std::string& path) const;
    // False when the file was not there.
    bool Remove(const std::string& path);
    // Renames the file to its ".error" backup, replacing an older one.
    void SetAside(const std::string& path);
    // Moves the stamp to a second of its own: a change in the same second as the last one would leave it
    // unchanged, so this waits for the next second.
    void UpdateStamp();

private:
    std::string m_path;
    std::string m_stampFile;
};

} // namespace Korvane
