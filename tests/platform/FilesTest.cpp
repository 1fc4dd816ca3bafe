/*
 * Checks folder creation and whole-file replacement in a real temporary folder, by the errno
 * values returned and the permission bits found afterwards.
 */
#include <Korvane/Platform/Files.h>

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

using namespace Korvane::Platform;

namespace {

// Masks out the file type that st_mode also carries, so results compare directly with octal modes.
// A failed stat gives 0, which no test here expects.
unsigned ModeOf(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// New folders get their mode whatever the umask; folders already there keep theirs.
TEST(CreateFolders, MakesMissingParentsWithTheExactMode)
{
    KorvaneTest::TempFolder temp;
    chmod(temp.GetPath().c_str(), 0751);
    // Under this umask a plain mkdir with 0755 would give 0700, so the 0755 found below shows that
    // the mask is overcome. It applies to the whole process and is therefore put back at once.
    const mode_t oldMask = umask(0077);
    EXPECT_EQ(0, CreateFolders(temp.Child("a/b/c/"), 0755));
    umask(oldMask);
    for (const char* folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(0755u, ModeOf(temp.Child(folder))) << folder;
    EXPECT_EQ(0751u, ModeOf(temp.GetPath()));
    EXPECT_EQ(0, CreateFolders(temp.Child("a/b"), 0700));
    EXPECT_EQ(0755u, ModeOf(temp.Child("a/b")));

    std::ofstream(temp.Child("file")) << "x";
    EXPECT_EQ(ENOTDIR, CreateFolders(temp.Child("file"), 0700));
    EXPECT_EQ(ENOTDIR, CreateFolders(temp.Child("file/sub/deeper"), 0700));
    EXPECT_EQ(ENOENT, CreateFolders("", 0700));
}

TEST(ReplaceFileAtomically, KeepsTheOldFileWhenTheNewOneCannotBeWritten)
{
    KorvaneTest::TempFolder temp;
    const std::string path = temp.Child("file");
    ASSERT_EQ(0, ReplaceFileAtomically(path, "old", 0640));
    EXPECT_EQ(0640u, ModeOf(path));
    // A folder under the ".part" name blocks the file the new text is first written to.
    ASSERT_EQ(0, mkdir((path + ".part").c_str(), 0700));
    EXPECT_EQ(EISDIR, ReplaceFileAtomically(path, "new", 0600));
    EXPECT_EQ("old", KorvaneTest::ReadFile(path));
    EXPECT_EQ(ENOENT, ReplaceFileAtomically(temp.Child("missing/file"), "new", 0600));
}

} // namespace
