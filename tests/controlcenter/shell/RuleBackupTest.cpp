/*
 * Checks how a rule set is saved as a ZIP backup and read back, without any dialogs. The helpers
 * build the input files from fixtures, archives or raw bytes, and look at results from outside
 * through Python's zipfile, the file status and byte comparison, so the writer is not judged by
 * the reader alone. The save tests force failures with a file size limit or an output stream that
 * runs out of room. The restore tests hand ReadRuleBackup one file at a time and check the
 * outcome, the rules and the error text.
 */
#include "RuleBackup.h"

#include "TempFolder.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Platform/Files.h>
#include <Korvane/Platform/TextCodec.h>

#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

using namespace KorvaneShell;
using KorvaneTest::ReadFile;
using KorvaneTest::TempFolder;
using Outcome = RestoredRules::Outcome;

namespace {

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// bytes can be read as soon as the function returns.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Fixture(const std::string& name)
{
    return ReadFile(std::string(KORVANE_LEGACY_FIXTURES) + "/" + name);
}

std::string Utf8Of(const Korvane::RuleSet& rules)
{
    Korvane::BasicString<unsigned char> xml;
    rules.GetXml(xml);
    return reinterpret_cast<const char*>(xml.GetCStr());
}

// Three current rules, from the earlier-format fixture through the real migration library.
Korvane::RuleSet ThreeRules()
{
    const std::wstring text = Korvane::Platform::DecodeXmlFileText(Fixture("rules-1.2.xml"));
    Korvane::RuleSet rules;
    MigrationThroughLibrary(MigrationLibraryFolders())(Korvane::BasicString<wchar_t>(text.c_str()), rules);
    return rules;
}

// A ZIP archive of the named entries, made with the toolkit's writer.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory);
        for (const auto& entry : entries) {
            zip.PutNextEntry(entry.first);
            zip.Write(entry.second.data(), entry.second.size());
        }
        // Close() writes the archive's central directory, without which the bytes could not be
        // read as a ZIP file; it has to happen before the memory is copied below.
        zip.Close();
    }
    // Sized beforehand because CopyTo() fills an existing buffer and does not grow the string.
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

// Lists services first and then tunnels, each in stored order, so comparing two results also
// checks the order within each kind.
std::vector<std::wstring> UuidsOf(const Korvane::RuleSet& rules)
{
    std::vector<std::wstring> uuids;
    for (uint32_t i = 0; i < rules.GetServices().GetSize(); ++i)
        uuids.push_back(rules.GetServices()[i].GetUuid().GetCStr());
    for (uint32_t i = 0; i < rules.GetTunnels().GetSize(); ++i)
        uuids.push_back(rules.GetTunnels()[i].GetUuid().GetCStr());
    return uuids;
}

// The entries as Python's zipfile sees them: "name compress_type size" lines.
std::string ListedByPython(const std::string& path)
{
    // The script sits in double quotes and the path in single quotes for the shell, so the path
    // must not contain a single quote itself.
    const std::string command = "/usr/bin/python3 -c \"import sys, zipfile\n"
                                "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type, "
                                "i.file_size)\" '" +
                                path + "'";
    std::string output;
    // If the command cannot be started the result is an empty string, which fails the caller's
    // comparison.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        // A line longer than 255 characters arrives in several pieces; appending them in order
        // joins it again.
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

// Looks at the folder's direct entries only. The match is on the full path, so the folder's own
// path must not contain ".part".
bool HasTemporaryFile(const std::string& folder)
{
    for (const auto& entry : boost::filesystem::directory_iterator(folder))
        if (entry.path().string().find(".part") != std::string::npos)
            return true;
    return false;
}

// Makes every write beyond `bytes` fail with EFBIG, for one scope.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the
        // signal ignored, the write returns EFBIG instead.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the signal handler, so there is no moment at which the low limit
    // is still in force and the signal could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    struct rlimit m_previous;
    void (*m_signal)(int);
};

// A memory stream that refuses every byte past the first `room`.
class ShortStream : public wxMemoryOutputStream
{
public:
    explicit ShortStream(std::size_t room) : m_room(room) {}

protected:
    // Takes a write whole or not at all, and a refused write leaves the room as it was. With a
    // room of 60, a write of 40 leaves 20; a following write of 30 is refused, yet one of 20 would
    // still pass.
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        if (size > m_room) {
            // Returning 0 alone would leave the stream's state good; the error makes IsOk() false
            // for whoever writes to it.
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return 0;
        }
        m_room -= size;
        return wxMemoryOutputStream::OnSysWrite(buffer, size);
    }

private:
    std::size_t m_room;
};

} // namespace

TEST(RuleBackupTest, WritesOneDeflatedEntryOwnerOnlyThatReadsBack)
{
    TempFolder temp;
    const std::string path = temp.Child("rules.zip");
    const Korvane::RuleSet rules = ThreeRules();
    ASSERT_EQ(3u, rules.GetSize());
    const std::string xml = Utf8Of(rules);

    // An old backup of the same name is replaced.
    WriteFile(path, "old");
    ASSERT_EQ(L"", SaveRuleBackup(path, xml));
    // 8 is the ZIP number for deflate, and the size listed is the uncompressed one, hence the
    // XML's own length.
    EXPECT_EQ("RuleSet.xml 8 " + std::to_string(xml.size()) + "\n", ListedByPython(path));
    struct stat status;
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    // The mask keeps the set-user, set-group and sticky bits along with the permissions, so the
    // check also fails if one of those is set.
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_FALSE(HasTemporaryFile(temp.GetPath()));

    const RestoredRules restored = ReadRuleBackup(path, MigrationThroughLibrary({}));
    ASSERT_EQ(Outcome::RESTORED, restored.outcome);
    EXPECT_EQ(UuidsOf(rules), UuidsOf(restored.rules));
    // The UUIDs above give a short message when rules are missing; this comparison covers
    // everything else that the XML holds.
    EXPECT_EQ(xml, Utf8Of(restored.rules));
}

TEST(RuleBackupTest, AFailedWriteKeepsTheOldBackupAndLeavesNoTemporaryFile)
{
    TempFolder temp;
    const std::string xml = Utf8Of(ThreeRules());
    // A regular file used as a folder makes the path fail with ENOTDIR, whose system text is the
    // expected message.
    WriteFile(temp.Child("file"), "not a folder");
    const std::wstring notAFolder = SaveRuleBackup(temp.Child("file") + "/rules.zip", xml);
    EXPECT_EQ(L"Not a directory", notAFolder);

    const std::string path = temp.Child("rules.zip");
    ASSERT_EQ(L"", SaveRuleBackup(path, xml));
    const std::string good = ReadFile(path);
    std::wstring full;
    {
        // 64 bytes are too few for the archive, so the write breaks off with EFBIG, "File too
        // large". The scope ends the limit right after the save, before the test goes on.
        const FileSizeLimit limit(64);
        full = SaveRuleBackup(path, xml + "<!-- a different backup -->");
    }
    EXPECT_EQ(L"File too large", full);
    EXPECT_EQ(good, ReadFile(path));
    EXPECT_FALSE(HasTemporaryFile(temp.GetPath()));
}

TEST(RuleBackupTest, AnArchiveWriteThatFailsIsReportedAtAnyPoint)
{
    const std::string xml(20000, 'x');
    // A complete run gives the real archive length, so the second room below ends 10 bytes short
    // of it however well the data compresses.
    wxMemoryOutputStream whole;
    ASSERT_TRUE(WriteRuleBackupArchive(xml, wxDateTime::Now(), whole));
    // The entry's head, its data and the closing directory each fail in turn.
    for (const std::size_t room : {std::size_t(60), std::size_t(whole.GetLength() - 10)}) {
        ShortStream out(room);
        EXPECT_FALSE(WriteRuleBackupArchive(xml, wxDateTime::Now(), out)) << room;
    }
}

TEST(RuleRestoreTest, WhatAFileRestores)
{
    TempFolder temp;
    const std::string current = Fixture("rules-2.1.xml");
    // Written by the earlier service one byte per character, without a declared encoding.
    std::string earlier = Fixture("rules-1.2.xml");
    // 17 is the length of the attribute including its leading space. The text must be present in
    // the fixture, since replace() throws std::out_of_range when find() returns npos.
    earlier.replace(earlier.find(" encoding=\"utf-8\""), 17, "");
    // The byte 0xE9 is "é" in Latin-1, but followed by a quote it is not valid UTF-8. The end of
    // the test expects it to arrive in the rule's name as U+00E9.
    earlier.replace(earlier.find("Name=\"Off\""), 10, "Name=\"Caf\xE9\"");
    const std::string emptyFolder = temp.Child("nothing");
    boost::filesystem::create_directory(emptyFolder);

    // Rows with an outcome other than RESTORED expect no UUIDs: the rule set that comes back with
    // such an outcome has to be empty.
    struct Row
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> folders;
        Outcome outcome;
        std::vector<std::wstring> uuids;
    } rows[] = {
        {"archive of several entries", Archive({{"notes.txt", "x"}, {"RuleSet.xml", current}, {"z", "y"}}),
         {emptyFolder}, Outcome::RESTORED, {L"21-1"}},
        {"entry in other letter case", Archive({{"ruleset.xml", current}}), MigrationLibraryFolders(),
         Outcome::NOTHING_TO_RESTORE, {}},
        {"empty entry", Archive({{"RuleSet.xml", ""}}), MigrationLibraryFolders(), Outcome::NOTHING_TO_RESTORE, {}},
        // The library is not needed: the empty folder would make it missing.
        {"bare current XML", current, {emptyFolder}, Outcome::RESTORED, {L"21-1"}},
        {"bare earlier XML", earlier, MigrationLibraryFolders(), Outcome::RESTORED, {L"12-1", L"12-2", L"12-3"}},
        {"zipped earlier XML", Archive({{"RuleSet.xml", earlier}}), MigrationLibraryFolders(), Outcome::RESTORED,
         {L"12-1", L"12-2", L"12-3"}},
        {"library missing", earlier, {emptyFolder}, Outcome::MISSING_COMPONENTS, {}},
        {"library without the export", earlier, {KORVANE_NO_EXPORT_FOLDER}, Outcome::MISSING_COMPONENTS, {}},
        {"neither ZIP nor XML", "\x01\x02 plain bytes", MigrationLibraryFolders(), Outcome::NOTHING_TO_RESTORE, {}},
        {"empty file", "", MigrationLibraryFolders(), Outcome::NOTHING_TO_RESTORE, {}},
        {"archive without entries", Archive({}), MigrationLibraryFolders(), Outcome::NOTHING_TO_RESTORE, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row uses the same path without an extension, so the kind of file can only be told
        // from its content.
        const std::string path = temp.Child("backup");
        WriteFile(path, row.bytes);
        const RestoredRules restored = ReadRuleBackup(path, MigrationThroughLibrary(row.folders));
        EXPECT_EQ(row.outcome, restored.outcome);
        EXPECT_EQ(row.uuids, UuidsOf(restored.rules));
    }

    // The loop's last row left a different file at this path, so the earlier-format text is
    // written again to check the name.
    WriteFile(temp.Child("backup"), earlier);
    const RestoredRules named = ReadRuleBackup(temp.Child("backup"), MigrationThroughLibrary(MigrationLibraryFolders()));
    ASSERT_EQ(Outcome::RESTORED, named.outcome);
    EXPECT_EQ(std::wstring(L"Caf\u00e9"), named.rules.GetTunnels()[0].GetName().GetCStr());
}

TEST(RuleRestoreTest, NeverWaitsForAFileAndNeverReadsPastTheLimit)
{
    TempFolder temp;
    const std::string fifo = temp.Child("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A blocking open would hang the test at this call.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Outcome::QUIET, ReadRuleBackup(fifo, MigrationThroughLibrary({})).outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "opening waited for a writer";
    EXPECT_EQ(Outcome::QUIET, ReadRuleBackup(temp.GetPath(), MigrationThroughLibrary({})).outcome);
    EXPECT_EQ(Outcome::QUIET, ReadRuleBackup(temp.Child("absent"), MigrationThroughLibrary({})).outcome);

    // A file past the limit, and a small archive whose entry inflates past it.
    const std::string large = temp.Child("large");
    {
        std::ofstream file(large, std::ios::binary);
        // Seeking to the last position and writing one byte gives a length of 65 << 20, or
        // 68157440 bytes, without writing the rest.
        file.seekp((65 << 20) - 1);
        file.put('\0');
    }
    EXPECT_EQ(Outcome::NOTHING_TO_RESTORE, ReadRuleBackup(large, MigrationThroughLibrary({})).outcome);
    // A run of equal characters deflates to a tiny fraction of its length. The assertion below
    // makes sure that the archive itself is small, so that only the inflated entry passes the
    // limit.
    const std::string bomb = Archive({{"RuleSet.xml", std::string(kRestoreLimit + 1, ' ')}});
    ASSERT_LT(bomb.size(), 1u << 20);
    WriteFile(temp.Child("bomb.zip"), bomb);
    EXPECT_EQ(Outcome::NOTHING_TO_RESTORE, ReadRuleBackup(temp.Child("bomb.zip"), MigrationThroughLibrary({})).outcome);
}

TEST(RuleRestoreTest, OtherFailuresCarryTheirText)
{
    TempFolder temp;
    const std::string path = temp.Child("backup.xml");
    WriteFile(path, Fixture("rules-1.2.xml"));
    // The migration itself throws here, so the result must be FAILED rather than
    // MISSING_COMPONENTS, with the exception's text passed on unchanged and no rules.
    const RestoredRules failed = ReadRuleBackup(path, [](const Korvane::BasicString<wchar_t>&, Korvane::RuleSet&) {
        throw Korvane::SystemException(L"Schema \"RuleSet.xsd\" could not be loaded.");
    });
    EXPECT_EQ(Outcome::FAILED, failed.outcome);
    EXPECT_EQ(L"Schema \"RuleSet.xsd\" could not be loaded.", failed.error);
    EXPECT_EQ(0u, failed.rules.GetSize());
}
