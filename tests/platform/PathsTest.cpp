/*
 * Checks the running program's path by its file name, its folder joined with that name, and its
 * execute permission.
 */
#include <Korvane/Platform/Paths.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Korvane::Platform;

TEST(ExecutablePaths, NameThisTestProgramAndItsFolder)
{
    const std::string path = GetExecutablePath();
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "korvane-platform-tests");
    EXPECT_EQ(GetExecutableFolder() + "/korvane-platform-tests", path);
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
}
