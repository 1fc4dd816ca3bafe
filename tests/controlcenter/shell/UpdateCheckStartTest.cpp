/*
 * Checks when the update check is started, with a starter function that records the call and
 * returns no holder, or throws. Each command update passes the connection state; the first
 * connected one uses up the single start of the run, whether it succeeds or fails.
 */
#include "Config.h"
#include "UpdateCheckStart.h"

#include "WxLogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace KorvaneShell;

TEST(UpdateCheckStartTest, StartsOnceAtTheFirstUpdateWhileConnected)
{
    std::vector<uint32_t> starts;
    UpdateCheckStart start([&](wxConfigBase&, uint32_t ruleCount, wxEvtHandler&) {
        starts.push_back(ruleCount);
        return std::unique_ptr<UpdateChecker::Holder>();
    });
    Config config("");
    config.Write(Keys::kCheckNewVersion, 0);
    wxEvtHandler receiver;

    start.OnCommandsUpdate(config, false, 5, receiver);
    EXPECT_TRUE(starts.empty()) << "not before the service answers";
    EXPECT_TRUE(start.IsPending());

    // Connected, then lost, then connected again: one check in the run, whatever /CheckNewVersion holds.
    for (const bool connected : {true, true, false, true})
        start.OnCommandsUpdate(config, connected, 2, receiver);
    // Only the first connected update reached the starter, with its count of 2; the 5 passed while
    // unconnected is not kept.
    EXPECT_EQ(std::vector<uint32_t>{2}, starts);
    EXPECT_FALSE(start.IsPending());
    EXPECT_EQ(nullptr, start.TakeCheck());
}

TEST(UpdateCheckStartTest, AFailedUuidIsLoggedAndSkipsTheCheckForTheRun)
{
    int tries = 0;
    UpdateCheckStart start([&](wxConfigBase&, uint32_t, wxEvtHandler&) -> std::unique_ptr<UpdateChecker::Holder> {
        ++tries;
        throw std::runtime_error("Could not generate new UUID");
    });
    Config config("");
    wxEvtHandler receiver;
    WxLogCapture log;
    // The starter throws inside this call, yet the call returns normally: the exception ends as
    // one error line in the log.
    start.OnCommandsUpdate(config, true, 0, receiver);
    start.OnCommandsUpdate(config, true, 0, receiver);
    EXPECT_EQ(1, tries) << "not tried again";
    EXPECT_FALSE(start.IsPending());
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(wxLOG_Error, log.Lines()[0].level);
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Could not generate new UUID"));
}
