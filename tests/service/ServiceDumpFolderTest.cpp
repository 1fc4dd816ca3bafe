/*
 * Checks where traffic dumps land when a rule names a relative folder or none. Each table row gets
 * a rule with its own input port, and all of them lead to one echo server. After the service
 * starts, one short exchange through each input must leave exactly one dump file in that row's
 * expected folder.
 */
#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

using namespace KorvaneTest;

namespace {

// Builds a rule whose input endpoint logs its traffic to the folder. The four-character tail
// completes the last group of three identifiers that already differ in their fixed part (2C, 2D,
// 2E), so distinct tails keep them all distinct. The folder goes into the XML unescaped.
std::string DumpingRule(const std::string& uuidTail, int input, int destination, const std::string& folder)
{
    return "<TunnelRule Name=\"Dump " + uuidTail + "\" IsEnabled=\"true\" ErrorsTreatment=\"error\" "
           "Uuid=\"6B1C2D3E-4F5A-4B6C-8D7E-9F0A1B2C" + uuidTail + "\"><FilterSet/><InputSet><Endpoint "
           "Uuid=\"6B1C2D3E-4F5A-4B6C-8D7E-9F0A1B2D" + uuidTail + "\"><PreListener Name=\"TrafficLogger/File\">" +
           folder + "</PreListener><CombinedAddress ResourceIdentifier=\"tcp://127.0.0.1:" + std::to_string(input) +
           "?adapter=loopback\" IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet><Endpoint "
           "Uuid=\"6B1C2D3E-4F5A-4B6C-8D7E-9F0A1B2E" + uuidTail + "\"><CombinedAddress "
           "ResourceIdentifier=\"tcp://127.0.0.1:" + std::to_string(destination) +
           "\"/></Endpoint></DestinationSet></TunnelRule>";
}

// The names of the dump files in the folder; empty when it is not there.
std::vector<std::string> DumpsIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            // The size test keeps the subtraction from wrapping on short names and also skips a
            // file called just ".dump". For "a.dump", the comparison starts at position 1.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".dump") == 0)
                names.push_back(name);
        }
        closedir(listing);
    }
    return names;
}

} // namespace

// A relative dump folder lies below the service's data folder, and an empty one is the data folder's own
// "Dumps", whichever folder the service was started from.
TEST(ServiceDumpFolder, RelativeAndEmptyFoldersAreBelowTheDataFolder)
{
    TempFolder temp;
    EchoServer echo;
    const struct
    {
        const char* folder;
        std::string expected;  // below the data folder
    } rows[] = {
        {"", "Dumps"},
        {"relative/below", "relative/below"},
    };
    std::string rules = "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">";
    std::vector<int> inputs;
    for (const auto& row : rows) {
        // The port is added before the rule is built, so the vector's size numbers the rules from
        // 0001.
        inputs.push_back(FreePort());
        rules += DumpingRule("000" + std::to_string(inputs.size()), inputs.back(), echo.Port(), row.folder);
    }
    const std::string rulesFile = temp.Child("rules.xml");
    std::ofstream(rulesFile) << rules << "</RuleSet>";
    const std::string out = temp.Child("out.txt");
    ServiceProcess service({"--data-dir", temp.GetPath(), "--rules", rulesFile}, out);
    ASSERT_TRUE(WaitForText(out, "Server successfully started.")) << ReadFile(out);

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(rows[i].folder);
        const int client = Connect(inputs[i]);
        ASSERT_GE(client, 0);
        ASSERT_TRUE(WriteAll(client, "dumped"));
        // The echo shows that the tunnel has carried the data before the dump folder is examined.
        EXPECT_EQ(ReadExactly(client, 6), "dumped");
        close(client);
        // For the second row this looks in Korvane/relative/below under the temporary folder. A
        // missing folder counts as zero files and fails too.
        EXPECT_EQ(DumpsIn(temp.Child("Korvane/" + rows[i].expected)).size(), 1u) << ReadFile(out);
    }
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitForExit(5.0), 0) << ReadFile(out);
}
