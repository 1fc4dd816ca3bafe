/*
 * Loads the XML rule sets of the examples folder as the service does and makes the addresses of
 * all their tunnel endpoints, so an example the program would refuse fails here. The names are
 * collected first; then each file is looked up in the README, loaded, and walked rule by rule
 * through inputs and destinations. An exception from loading or from an address is recorded as a
 * failure and the walk goes on, so one run can report several broken examples.
 */
#include "RuleSetFile.h"

#include "TempFolder.h"

#include <Korvane/Endpoint.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>
#include <Korvane/RuleSet.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Korvane;

namespace {

const std::string kExamples = KORVANE_SOURCE_DIR "/examples";

// readdir promises no order, so the names are sorted to keep runs alike. A file called just ".xml"
// is left out by the length check. A folder that cannot be opened gives an empty list, which the
// test treats as a failure.
std::vector<std::string> ExampleRuleSets()
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(kExamples.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
                names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The converted string is a temporary; its characters are copied into the result before it goes
// away.
std::string Narrow(const wchar_t* text)
{
    return ConvertString(text).GetCStr();
}

// Each side's address made by its module, as the service makes it when the rule opens.
void ExpectEveryAddressReads(const Collection<RuleEndpoint>& endpoints, const std::string& where)
{
    for (uint32_t i = 0; i < endpoints.GetSize(); ++i) {
        const RuleEndpoint& endpoint = endpoints[i];
        // The try block is inside the loop so that one unreadable identifier does not hide those
        // after it.
        try {
            // A combined endpoint has one address for both directions; otherwise reading and
            // writing each have their own, and both must be there.
            if (endpoint.IsCombined()) {
                EXPECT_FALSE(endpoint.GetCombinedAddress().IsEmpty()) << where;
            } else {
                EXPECT_FALSE(endpoint.GetReadAddress().IsEmpty()) << where;
                EXPECT_FALSE(endpoint.GetWriteAddress().IsEmpty()) << where;
            }
        } catch (const LocalException& e) {
            ADD_FAILURE() << where << ", endpoint " << Narrow(endpoint.GetUuid().GetCStr()) << ": "
                          << Narrow(e.GetWhat());
        }
    }
}

} // namespace

// Every example loads with the service's own reader (which checks it against the schema), every identifier
// in it is one the modules read, and the examples' README tells what each file does.
TEST(Examples, LoadValidateAndReadEveryIdentifier)
{
    KorvaneTest::TempFolder pipes;
    // Has to be set before the first address is made. The folder lives until the end of the test,
    // beyond the unsetenv below.
    setenv("KORVANE_PIPE_DIR", pipes.GetPath().c_str(), 1);
    std::ifstream readmeFile(kExamples + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(readmeFile)), std::istreambuf_iterator<char>());

    const std::vector<std::string> examples = ExampleRuleSets();
    ASSERT_FALSE(examples.empty());
    for (const std::string& name : examples) {
        SCOPED_TRACE(name);
        // The backquotes are part of the search, so a longer file name that merely contains this
        // one does not count.
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << "examples/README.md does not describe it";
        UniquePtr<RuleSet> rules;
        try {
            rules = KorvaneService::LoadRuleSetFile(kExamples + "/" + name, KorvaneService::MissingRuleSet::UNREADABLE);
        } catch (const LocalException& e) {
            ADD_FAILURE() << Narrow(e.GetWhat());
            continue;
        }
        ASSERT_GT(rules->GetSize(), 0u);
        const TunnelRuleSet& tunnels = rules->GetTunnels();
        for (uint32_t i = 0; i < tunnels.GetSize(); ++i) {
            const std::string rule = Narrow(tunnels[i].GetName().GetCStr());
            ExpectEveryAddressReads(tunnels[i].GetInputs(), rule + ", input");
            ExpectEveryAddressReads(tunnels[i].GetDestinations(), rule + ", destination");
        }
    }
    unsetenv("KORVANE_PIPE_DIR");
}
