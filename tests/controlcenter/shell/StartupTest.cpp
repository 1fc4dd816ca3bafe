/*
 * Checks the search for the migration option in the arguments, the retry loop of the local service
 * migration and the lookup of the service endpoint. The migration runs on injected steps, so a
 * recorder takes the place of the service and the clock, and ten attempts cost no waiting. The
 * endpoint lookup reads a registry file named by an environment variable, which is set up anew for
 * each case.
 */
#include "CommandLine.h"
#include "Config.h"
#include "LocalServiceMigration.h"
#include "ServiceEndpoint.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace KorvaneShell;
using KorvaneTest::ScopedEnvironment;
using KorvaneTest::TempFolder;

TEST(CommandLineTest, TheMigrationOptionAnywhereAndExactlySpelt)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool migrates;
    } cases[] = {
        {{"/usr/bin/KorvaneControlCenter"}, false},
        // The program's own path counts as an argument, but only once there is a second one.
        {{"--migrateLocalService"}, false},
        {{"--migrateLocalService", "x"}, true},
        {{"prog", "--migrateLocalService"}, true},
        {{"prog", "--migrateLocalService", "other"}, true},
        {{"prog", "first", "--migrateLocalService"}, true},
        {{"prog", "--MigrateLocalService"}, false},
        {{"prog", "--migratelocalservice"}, false},
        {{"prog", "--migrateLocalService=1"}, false},
        {{"prog", "-h", "--help", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        // The array has no closing null pointer, so the search has to go by the count.
        EXPECT_EQ(c.migrates, AsksForMigration(int(c.arguments.size()), c.arguments.data()));
    }
}

namespace {

// Records the steps of a migration; the service answers true from the given attempt on (0: never).
struct RecordedMigration
{
    // The steps capture this, so the object has to stay where it was built; the steps of a copy
    // would go on recording into the original.
    explicit RecordedMigration(unsigned succeedsAt)
    {
        // Counts the reads up from port 1000, so the recorded endpoints show whether an attempt
        // read the endpoint again.
        steps.endpoint = [this] { return "http://127.0.0.1:" + std::to_string(1000 + endpointReads++); };
        steps.migrate = [this, succeedsAt](const std::string& endpoint) {
            endpoints.push_back(endpoint);
            // The endpoint is already pushed, so the size is the number of the attempt, counted
            // from 1, and 0 never matches. With 3, the first two attempts fail and the third
            // succeeds.
            return endpoints.size() == succeedsAt;
        };
        steps.sleep = [this](unsigned seconds) { sleeps.push_back(seconds); };
    }

    MigrationSteps steps;
    unsigned endpointReads = 0;
    std::vector<std::string> endpoints;
    std::vector<unsigned> sleeps;
};

} // namespace

TEST(LocalServiceMigrationTest, TenAttemptsWithAPauseAfterEachFailure)
{
    Config config("");
    // Set to 0, so that the 1 read below must come from the migration, which writes it even when
    // no attempt succeeds.
    config.Write(Keys::kCheckNewVersion, 0);
    RecordedMigration unreachable(0);
    EXPECT_FALSE(MigrateLocalService(config, unreachable.steps));
    EXPECT_EQ(10u, unreachable.endpoints.size());
    // Ten pauses of 3 seconds: the last failure is followed by one as well.
    EXPECT_EQ(std::vector<unsigned>(10, 3), unreachable.sleeps);
    EXPECT_EQ(1, config.ReadLong(Keys::kCheckNewVersion, 0));
}

TEST(LocalServiceMigrationTest, StopsAtTheFirstSuccessReadingTheEndpointEachTime)
{
    Config config("");
    RecordedMigration third(3);
    EXPECT_TRUE(MigrateLocalService(config, third.steps));
    EXPECT_EQ((std::vector<std::string>{"http://127.0.0.1:1000", "http://127.0.0.1:1001", "http://127.0.0.1:1002"}),
              third.endpoints);
    // No pause follows the success, so three attempts leave two.
    EXPECT_EQ((std::vector<unsigned>{3, 3}), third.sleeps);
    EXPECT_EQ(1, config.ReadLong(Keys::kCheckNewVersion, 0));
}

TEST(ServiceEndpointTest, ReadAfreshVerbatimWithTheLocalDefault)
{
    TempFolder temp;
    const std::string file = temp.Child("registry.ini");
    ScopedEnvironment registry("KORVANE_REGISTRY_FILE", file.c_str());
    const std::string fallback = "http://localhost:2901";
    struct Case
    {
        const char* text;
        std::string expected;
    } cases[] = {
        {nullptr, fallback},
        {"[SOFTWARE\\Korvane\\Other]\nInstanceEndpoint=http://127.0.0.1:1/\n", fallback},
        {"[SOFTWARE\\Korvane\\Service]\nOther=x\n", fallback},
        {"[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=\n", fallback},
        {"[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=http://127.0.0.1:4000/\n", "http://127.0.0.1:4000/"},
        // Never expanded: the value is the endpoint as written.
        {"[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=http://%HOST%:$PORT/\n", "http://%HOST%:$PORT/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(no file)");
        // Removes the file of the previous case, so that a null text really means no file. The
        // first time there is nothing to remove, and the result is ignored.
        std::remove(file.c_str());
        if (c.text != nullptr)
            std::ofstream(file) << c.text;
        EXPECT_EQ(c.expected, GetServiceEndpoint());
    }
}
