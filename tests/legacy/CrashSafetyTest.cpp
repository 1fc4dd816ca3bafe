#include "LegacyTestSupport.h"
#include "RuleSetDescription.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Paths.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

using namespace KorvaneTest;

namespace {

// Run by the test below in a child process, with the crash point preloaded.
TEST(CrashSafetyTest, ChildRun)
{
    if (std::getenv("KORVANE_TEST_CRASH_CHILD") == nullptr)
        GTEST_SKIP() << "runs only in a child of the crash test";
    MigrateAllAndSave();
}

int RunChild(long crashAt)
{
    const std::string folder = Korvane::Platform::GetExecutableFolder();
    const std::string command = "KORVANE_TEST_CRASH_CHILD=1 KORVANE_CRASH_AT=" + std::to_string(crashAt) +
                                " LD_PRELOAD='" + folder + "/libKorTestCrashPoint.so' '" +
                                Korvane::Platform::GetExecutablePath() +
                                "' --gtest_filter=CrashSafetyTest.ChildRun >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasBackupOf(const std::string& file, const std::string& bytes)
{
    const boost::filesystem::path path(file);
    for (const auto& entry : boost::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, path.filename().string().size() + 1, path.filename().string() + ".") == 0 &&
            name.size() > 8 && name.compare(name.size() - 8, 8, ".bak.xml") == 0 && ReadFile(entry.path().string()) == bytes)
            return true;
    }
    return false;
}

// Each file holds its old bytes or a complete current file, and a replaced one has its backup.
void ExpectOldOrCurrent(const std::string& file, const std::string& old, const char* schema)
{
    const std::string bytes = ReadFile(file);
    if (bytes == old)
        return;
    EXPECT_EQ(0, RunXmllint(schema, file)) << bytes;
    EXPECT_TRUE(HasBackupOf(file, old)) << file;
}

// The process ends at each write step in turn (N = 1, 2, ...) until a run gets through; after every
// end the files are whole, and a further run completes the migration.
TEST(CrashSafetyTest, EveryCrashPointLeavesWholeFiles)
{
    if (std::getenv("KORVANE_TEST_CRASH_CHILD") != nullptr)
        GTEST_SKIP();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime must be the first library loaded, before any preload";
#endif
    for (long crashAt = 1;; ++crashAt) {
        SCOPED_TRACE(crashAt);
        ASSERT_LT(crashAt, 40) << "the migration never completed";
        LegacyScope scope;
        const std::string rules = scope.ConfigurationFolder() + "RuleSet.xml";
        const std::string oldConfiguration =
            "<Configuration Version=\"1.0\"><Rules>" + rules + "</Rules><Log>/tmp/old.log</Log></Configuration>";
        const std::string oldRules = ReadFile(FixturePath("rules-1.2.xml"));
        WriteBytes(scope.ConfigurationFile(), oldConfiguration);
        WriteBytes(rules, oldRules);

        const int status = RunChild(crashAt);
        ASSERT_TRUE(status == 0 || status == 77) << status;
        ExpectOldOrCurrent(scope.ConfigurationFile(), oldConfiguration, "ServiceConfiguration.xsd");
        ExpectOldOrCurrent(rules, oldRules, "RuleSet.xsd");

        ASSERT_EQ(0, RunChild(0));
        EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", scope.ConfigurationFile()));
        EXPECT_EQ(3u, DescribeRuleSet(Korvane::RuleSet(Korvane::WideString(Wide(ReadFile(rules)).c_str()))).size());
        EXPECT_TRUE(HasBackupOf(scope.ConfigurationFile(), oldConfiguration));
        EXPECT_TRUE(HasBackupOf(rules, oldRules));
        if (status == 0) {
            // Two backups and two replacements: each has its file sync, its link or rename and its folder sync.
            EXPECT_EQ(13, crashAt);
            break;
        }
    }
}

} // namespace
