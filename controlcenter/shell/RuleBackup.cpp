/*
 * Packs rule-set XML into a ZIP with one entry and turns a chosen file back into a rule set.
 * Saving finishes the archive in memory before the target file is touched. Restoring goes through
 * stages, any of which may settle the outcome: read the file within the limit, look for the entry,
 * take the whole file as text if it is no archive, then parse. The migration is called when the
 * current reader rejects the XML, and exceptions from parsing or migrating end as an outcome, not
 * at the caller.
 */
#include "RuleBackup.h"

#include <Korvane/Dll.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/Libraries.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/SystemError.h>
#include <Korvane/Platform/TextCodec.h>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace KorvaneShell {

const char kRuleBackupEntryName[] = "RuleSet.xml";

namespace {

const char kMigrationLibrary[] = "libKorLegacy.so";

std::wstring SystemText(int code)
{
    // A text such as "error 13" stands if the lookup leaves it unchanged.
    std::string text = "error " + std::to_string(code);
    Korvane::Platform::GetSystemErrorText(code, text);
    return Korvane::Platform::Utf8ToWide(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Owns a file descriptor, so that each early return of the reader closes it. A negative value from
// a failed open is kept but not closed; copying is forbidden because two owners would close the
// same descriptor.
class Descriptor
{
public:
    explicit Descriptor(int value) : m_value(value) {}
    ~Descriptor()
    {
        if (m_value >= 0)
            ::close(m_value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_value; }

private:
    int m_value;
};

enum class FileRead
{
    READ,
    UNUSABLE,
    TOO_LARGE
};

// O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and the window with it.
FileRead ReadRegularFile(const std::string& path, std::string& bytes)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // that is read. Directories, FIFOs and devices end here.
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return FileRead::UNUSABLE;
    // Spares reading a file already known to be too large. The limit itself is allowed: 67108864
    // bytes pass, one more does not.
    if (static_cast<unsigned long long>(status.st_size) > kRestoreLimit)
        return FileRead::TOO_LARGE;
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof(buffer));
        // A signal interrupted the read before any data came; it is simply tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return FileRead::UNUSABLE;
        if (count == 0)
            break;
        // The file may grow while it is read.
        if (content.size() + static_cast<std::size_t>(count) > kRestoreLimit)
            return FileRead::TOO_LARGE;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    // The caller's string changes only once the whole file has been read.
    bytes.swap(content);
    return FileRead::READ;
}

enum class ArchiveRead
{
    // The entry's bytes are in the text.
    FOUND,
    // An archive with entries, none of them ours, or ours unreadable or too large.
    UNUSABLE,
    // No archive, or one without entries: the whole file is the text.
    NONE
};

ArchiveRead ReadBackupEntry(const std::string& bytes, std::string& text)
{
    // The stream reads straight from the caller's bytes, which must stay unchanged while the ZIP
    // reader is in use.
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    wxZipInputStream zip(memory);
    // Both names are compared in the ZIP's internal form, whatever the platform's path separator.
    const wxString wanted = wxZipEntry::GetInternalName(kRuleBackupEntryName);
    std::unique_ptr<wxZipEntry> entry;
    // GetNextEntry hands over the entry object and also opens its data, so the reads below deliver
    // the content of the entry just found.
    for (entry.reset(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry())) {
        if (entry->GetInternalName() != wanted)
            continue;
        std::string content;
        char buffer[64 * 1024];
        while (zip.IsOk()) {
            zip.Read(buffer, sizeof(buffer));
            const std::size_t count = zip.LastRead();
            // Tested before the append, so the inflated text never grows past the limit, whatever
            // size the archive declares.
            if (content.size() + count > kRestoreLimit)
                return ArchiveRead::UNUSABLE;
            content.append(buffer, count);
            if (count == 0)
                break;
        }
        // End of file is the normal way out of the loop; any other error means damaged data, and
        // the part already inflated is dropped.
        if (zip.GetLastError() != wxSTREAM_NO_ERROR && zip.GetLastError() != wxSTREAM_EOF)
            return ArchiveRead::UNUSABLE;
        text.swap(content);
        return ArchiveRead::FOUND;
    }
    // Reached when the entries ran out without a match. One foreign entry is enough to make the
    // file an archive that is not ours; with none, the bytes may be plain XML.
    return zip.GetTotalEntries() > 0 ? ArchiveRead::UNUSABLE : ArchiveRead::NONE;
}

// The first folder holding the library wins. If none does, the result is still a path with a
// slash, in the first folder or, for an empty list, "./libKorLegacy.so".
std::string MigrationLibraryPath(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kMigrationLibrary;
        if (::access(path.c_str(), F_OK) == 0)
            return path;
    }
    // Never the system's search: a library found elsewhere is not ours.
    return (folders.empty() ? std::string(".") : folders.front()) + "/" + kMigrationLibrary;
}

// The text as the current reader takes it, else as the migration converts it.
void BuildRuleSet(const std::string& bytes, const RuleSetMigration& migration, RestoredRules& result)
{
    const std::wstring decoded = Korvane::Platform::DecodeXmlFileText(bytes);
    const Korvane::BasicString<wchar_t> text(decoded.c_str());
    // Parsing fills a local rule set that is swapped in on success, so a throw leaves the result's
    // rules untouched. Exceptions other than invalid XML are not a reason to migrate and pass to
    // ReadRuleBackup.
    try {
        Korvane::RuleSet rules(text);
        result.rules.Swap(rules);
    } catch (const Korvane::InvalidXmlException&) {
        Korvane::RuleSet rules;
        try {
            migration(text, rules);
        } catch (const Korvane::DllException&) {
            result.outcome = RestoredRules::Outcome::MISSING_COMPONENTS;
            return;
        }
        result.rules.Swap(rules);
    }
    // Applies to both ways: well-formed XML without rules, or a migration that left the set empty,
    // restores nothing.
    result.outcome = result.rules.GetSize() > 0 ? RestoredRules::Outcome::RESTORED
                                                : RestoredRules::Outcome::NOTHING_TO_RESTORE;
}

} // namespace

bool WriteRuleBackupArchive(const std::string& utf8Xml, const wxDateTime& when, wxOutputStream& out)
{
    bool isWritten = false;
    {
        wxZipOutputStream zip(out, 9);
        // PutNextEntry takes ownership of the entry.
        isWritten = zip.IsOk() && zip.PutNextEntry(new wxZipEntry(kRuleBackupEntryName, when));
        if (isWritten && !utf8Xml.empty()) {
            zip.Write(utf8Xml.data(), utf8Xml.size());
            isWritten = zip.IsOk() && zip.LastWrite() == utf8Xml.size();
        }
        // Close writes the directory; it runs even after a failure, so the destructor has nothing left.
        isWritten = zip.Close() && isWritten;
    }
    // The ZIP stream is destroyed by now, so nothing more can be written to `out` when it closes.
    return out.Close() && isWritten;
}

std::wstring SaveRuleBackup(const std::string& path, const std::string& utf8Xml)
{
    // The failure is the caller's to show, once: the ZIP writer's own log lines would be a second report.
    const wxLogNull quiet;
    wxMemoryOutputStream memory;
    if (!WriteRuleBackupArchive(utf8Xml, wxDateTime::Now(), memory))
        return SystemText(ENOMEM);
    const wxStreamBuffer& buffer = *memory.GetOutputStreamBuffer();
    const std::string archive(static_cast<const char*>(buffer.GetBufferStart()), memory.GetLength());
    const int error = Korvane::Platform::ReplaceFileAtomically(path, archive, 0600);
    return error == 0 ? std::wstring() : SystemText(error);
}

// The order is the order of preference. An executable folder that cannot be found is left out, and
// the search goes on with the rest.
std::vector<std::string> MigrationLibraryFolders()
{
    std::vector<std::string> folders;
    try {
        folders.push_back(Korvane::Platform::GetExecutableFolder());
    } catch (const std::exception&) {
    }
    // The address of a function inside the core library tells which loaded library, and so which
    // folder, is meant.
    const std::string core =
        Korvane::Platform::GetLibraryFolder(reinterpret_cast<const void*>(&Korvane::Helpers::LocateModule));
    if (!core.empty())
        folders.push_back(core);
    for (const std::string& folder : Korvane::Platform::GetModulePathFolders())
        folders.push_back(folder);
    return folders;
}

RuleSetMigration MigrationThroughLibrary(const std::vector<std::string>& folders)
{
    // The folders are captured by copy, as the function may run long after the caller's list is
    // gone. Nothing is searched or loaded until it is called.
    return [folders](const Korvane::BasicString<wchar_t>& xml, Korvane::RuleSet& rules) {
        const Korvane::Helpers::Dll library(MigrationLibraryPath(folders));
        const auto migrate = reinterpret_cast<MigrateRuleSetFunction>(library.GetFunction("MigrateRuleSet"));
        migrate(xml, rules);
    };
}

RestoredRules ReadRuleBackup(const std::string& path, const RuleSetMigration& migration)
{
    // A file that is no archive makes the ZIP reader log an error the user must not see.
    const wxLogNull quiet;
    RestoredRules result;
    std::string bytes;
    switch (ReadRegularFile(path, bytes)) {
    case FileRead::UNUSABLE:
        // The outcome is still the initial QUIET.
        return result;
    case FileRead::TOO_LARGE:
        result.outcome = RestoredRules::Outcome::NOTHING_TO_RESTORE;
        return result;
    case FileRead::READ:
        break;
    }
    std::string text;
    switch (ReadBackupEntry(bytes, text)) {
    case ArchiveRead::UNUSABLE:
        result.outcome = RestoredRules::Outcome::NOTHING_TO_RESTORE;
        return result;
    case ArchiveRead::NONE:
        text.swap(bytes);
        break;
    case ArchiveRead::FOUND:
        break;
    }
    // An empty file arrives here as no archive, an empty "RuleSet.xml" as a found entry; neither
    // is worth parsing.
    if (text.empty()) {
        result.outcome = RestoredRules::Outcome::NOTHING_TO_RESTORE;
        return result;
    }
    try {
        BuildRuleSet(text, migration, result);
    } catch (const Korvane::LocalException& error) {
        // Starting from a fresh result drops whatever was set before the exception.
        result = RestoredRules();
        result.outcome = RestoredRules::Outcome::FAILED;
        result.error = error.GetWhat();
    } catch (const std::exception& error) {
        result = RestoredRules();
        result.outcome = RestoredRules::Outcome::FAILED;
        result.error = wxString::FromUTF8(error.what()).ToStdWstring();
    }
    return result;
}

} // namespace KorvaneShell
