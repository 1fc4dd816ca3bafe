/*
 * Implements the shared helpers of the legacy tests: log comparison, file access, schema
 * validation, text conversion and the per-test data folder. The helpers keep no state; LegacyScope
 * holds what a test needs set up and undone.
 */
#include "LegacyTestSupport.h"

#include <Korvane/Log.h>
#include <Korvane/Platform/Paths.h>
#include <Korvane/Platform/TextCodec.h>

#include <boost/filesystem.hpp>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace KorvaneTest {

void ExpectLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    std::string all;
    for (const std::string& line : actual)
        all += "\n  " + line;
    // Stops here on a length mismatch, so the loop below cannot index past the shorter list. The
    // message shows all the actual lines.
    ASSERT_EQ(expected.size(), actual.size()) << all;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& want = expected[i];
        // The star is left out of the comparison: "file: *" accepts any line starting with "file:
        // ". A line shorter than the prefix fails.
        if (!want.empty() && want.back() == '*')
            EXPECT_EQ(0u, actual[i].compare(0, want.size() - 1, want, 0, want.size() - 1)) << i << all;
        else
            EXPECT_EQ(want, actual[i]) << i << all;
    }
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string FixturePath(const std::string& name)
{
    return std::string(KORVANE_LEGACY_FIXTURES) + "/" + name;
}

unsigned ModeOf(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        throw std::runtime_error("cannot stat " + path);
    // Masks off the file type, so a regular file's 0100644 is returned as 0644.
    return status.st_mode & 07777;
}

int RunXmllint(const std::string& schemaName, const std::string& file)
{
    const std::string command = "/usr/bin/xmllint --noout --schema '" + Korvane::Platform::GetExecutableFolder() +
                                "/" + schemaName + "' '" + file + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A command that did not exit normally gives -1, which cannot pass for the success status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Relies on the declaration order: m_folder comes first, so its path exists when the variable is
// set from it, and it is destroyed last.
LegacyScope::LegacyScope()
    : m_dataFolder("KORVANE_COMMON_DATA_DIR", m_folder.Child("data").c_str()), m_log(Korvane::LEVEL_INFO)
{
}

std::wstring Wide(const std::string& utf8)
{
    return Korvane::Platform::NativePathToWide(utf8);
}

std::string Utf8(const std::wstring& wide)
{
    return Korvane::Platform::WidePathToNative(wide);
}

} // namespace KorvaneTest
