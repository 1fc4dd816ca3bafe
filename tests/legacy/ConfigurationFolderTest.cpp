/*
 * Checks how the default configuration's paths follow KORVANE_COMMON_DATA_DIR and how test mode
 * moves them beside the executable. The path tests set the variable, build a fresh default
 * configuration and compare both the path and the log. Test mode writes into the program's own
 * folder, so its checks run in a copy of the program that the last test starts. Each of that pair
 * skips itself where the other is meant to run.
 */
#include "LegacyTestSupport.h"
#include "ProgramCopy.h"

#include <Korvane/Legacy/Exports.h>
#include <Korvane/Platform/Paths.h>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <cerrno>

using namespace KorvaneTest;

namespace {

// Builds a new configuration on each call, so the folder is computed again under the environment
// of that moment.
std::string RulesPath()
{
    return Utf8(ServiceConfiguration::CreateDefault()->GetRuleSetPath().GetCStr());
}

TEST(ConfigurationFolderTest, FollowsTheCommonDataFolder)
{
    TempFolder temp;
    WriteBytes(temp.Child("file"), "x");
    const std::string missing = temp.Child("new/deeper");
    // Trailing slashes are absorbed, an empty value counts as unset, and a missing base is
    // accepted. A relative path or one that runs into a regular file logs an error and leaves the
    // bare file name "RuleSet.xml".
    struct Row
    {
        const char* name;
        bool isSet;
        std::string value;
        std::string rules; // the default rule-set path that results
        int error;         // the errno value of the error line; 0 for none
    } rows[] = {
        {"set", true, temp.GetPath(), temp.Child("Korvane/RuleSet.xml"), 0},
        {"trailing slash", true, temp.GetPath() + "/", temp.Child("Korvane/RuleSet.xml"), 0},
        {"slashes", true, temp.GetPath() + "//", temp.Child("Korvane/RuleSet.xml"), 0},
        {"missing base", true, missing, missing + "/Korvane/RuleSet.xml", 0},
        {"empty", true, "", "/var/lib/Korvane/RuleSet.xml", 0},
        {"unset", false, "", "/var/lib/Korvane/RuleSet.xml", 0},
        {"relative", true, "relative/data", "RuleSet.xml", EINVAL},
        {"below a regular file", true, temp.Child("file/sub"), "RuleSet.xml", ENOTDIR},
        {"a regular file", true, temp.Child("file"), "RuleSet.xml", ENOTDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment variable("KORVANE_COMMON_DATA_DIR", row.isSet ? row.value.c_str() : nullptr);
        LogCapture log(Korvane::LEVEL_INFO);
        EXPECT_EQ(row.rules, RulesPath());
        if (row.error != 0)
            ExpectLines({"Error: Could not get special folder path (system error is \"" + std::to_string(row.error) +
                         "\")."},
                        log.Messages());
        else
            ExpectLines({}, log.Messages());
    }
    // The "missing base" row has created both levels of new/deeper, but computing a path must not
    // create the Korvane folder below them.
    EXPECT_EQ(0755u, ModeOf(missing));
    EXPECT_EQ(0755u, ModeOf(temp.Child("new")));
    EXPECT_FALSE(boost::filesystem::exists(missing + "/Korvane"));
}

TEST(ConfigurationFolderTest, EveryComputationLogsItsOwnError)
{
    ScopedEnvironment variable("KORVANE_COMMON_DATA_DIR", "relative");
    LogCapture log(Korvane::LEVEL_INFO);
    // Two calls must give two identical lines: a failure is neither remembered nor reported just
    // once.
    RulesPath();
    RulesPath();
    ExpectLines({"Error: Could not get special folder path (system error is \"22\").",
                 "Error: Could not get special folder path (system error is \"22\")."},
                log.Messages());
}

// Run by the test below in a copy of this program, so that test mode writes beside the copy only.
TEST(ConfigurationFolderTest, TestModeInsideCopy)
{
    if (!IsInProgramCopy())
        GTEST_SKIP() << "runs only in a copy of the program";
    LegacyScope scope;
    const std::string beside = Korvane::Platform::GetExecutableFolder() + "/";
    EXPECT_TRUE(SetTestModeToggle(true));
    const std::unique_ptr<ServiceConfiguration> configuration = ServiceConfiguration::CreateDefault();
    EXPECT_EQ(beside + "RuleSet.xml", Utf8(configuration->GetRuleSetPath().GetCStr()));
    EXPECT_EQ(beside + "Service.log", Utf8(configuration->GetLogPath().GetCStr()));
    EXPECT_EQ(beside + "CertificatesStorage", Utf8(configuration->GetCertificatesStoragePath().GetCStr()));
    ASSERT_TRUE(configuration->Save());
    EXPECT_EQ(0, RunXmllint("ServiceConfiguration.xsd", beside + "ServiceConfiguration.xml"));
    // The file just saved is already current, so nothing needs to change.
    EXPECT_FALSE(MigrateCurrentServiceConfiguration()->IsChanged());

    EXPECT_FALSE(SetTestModeToggle(false));
    EXPECT_EQ(scope.ConfigurationFolder() + "RuleSet.xml", RulesPath());
    // With test mode off the lookup returns to the scope's folder, where no configuration was
    // saved, so the result counts as changed. The next check shows that this call does not write
    // the file itself.
    EXPECT_TRUE(MigrateCurrentServiceConfiguration()->IsChanged());
    EXPECT_FALSE(boost::filesystem::exists(scope.ConfigurationFile()));
}

TEST(ConfigurationFolderTest, TestModeMovesThePathsBesideTheProgram)
{
    if (IsInProgramCopy())
        GTEST_SKIP();
    std::string output;
    EXPECT_EQ(0, RunInProgramCopy("ConfigurationFolderTest.TestModeInsideCopy", {"ServiceConfiguration.xsd"}, output))
        << output;
}

} // namespace
