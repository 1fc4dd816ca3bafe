#include "Config.h"
#include "UpdateCheckStart.h"

#include "WxLogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace KorvaneShell;

namespace {

struct CountingHook : UpdateCheckHook
{
    explicit CountingHook(std::vector<UpdateCheckParameters>& starts) : starts(starts) {}
    void Start(wxEvtHandler&, const UpdateCheckParameters& parameters) override { starts.push_back(parameters); }
    std::vector<UpdateCheckParameters>& starts;
};

} // namespace

TEST(UpdateCheckStartTest, StartsOnceAtTheFirstUpdateWhileConnected)
{
    std::vector<UpdateCheckParameters> starts;
    int made = 0;
    UpdateCheckStart start(std::make_unique<CountingHook>(starts), [&] {
        ++made;
        return std::wstring(L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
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
    ASSERT_EQ(1u, starts.size());
    EXPECT_FALSE(start.IsPending());
    EXPECT_EQ("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", starts[0].uuid) << "upper case";
    EXPECT_EQ(2u, starts[0].ruleCount);
    EXPECT_EQ(1, made);
    EXPECT_EQ("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", config.Read(Keys::kUuid, wxString()));
}

TEST(UpdateCheckStartTest, AStoredUuidIsKeptAndAFailedOneSkipsTheCheck)
{
    {
        std::vector<UpdateCheckParameters> starts;
        UpdateCheckStart start(std::make_unique<CountingHook>(starts), []() -> std::wstring {
            throw std::logic_error("not to be called");
        });
        Config config("");
        config.Write(Keys::kUuid, "11111111-2222-3333-4444-555555555555");
        wxEvtHandler receiver;
        start.OnCommandsUpdate(config, true, 0, receiver);
        ASSERT_EQ(1u, starts.size());
        EXPECT_EQ("11111111-2222-3333-4444-555555555555", starts[0].uuid);
    }
    {
        std::vector<UpdateCheckParameters> starts;
        UpdateCheckStart start(std::make_unique<CountingHook>(starts), []() -> std::wstring {
            throw std::runtime_error("Could not generate new UUID");
        });
        Config config("");
        wxEvtHandler receiver;
        WxLogCapture log;
        start.OnCommandsUpdate(config, true, 0, receiver);
        start.OnCommandsUpdate(config, true, 0, receiver);
        EXPECT_TRUE(starts.empty());
        EXPECT_FALSE(start.IsPending()) << "skipped for this run, not tried again";
        EXPECT_FALSE(config.HasEntry(Keys::kUuid));
        ASSERT_EQ(1u, log.Lines().size());
        EXPECT_EQ(wxLOG_Error, log.Lines()[0].level);
        EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Could not generate new UUID"));
    }
}

TEST(UpdateCheckStartTest, ARealUuidIsMadeAndStored)
{
    UpdateCheckStart start(nullptr);
    Config config("");
    wxEvtHandler receiver;
    start.OnCommandsUpdate(config, true, 0, receiver);
    const wxString uuid = config.Read(Keys::kUuid, wxString());
    EXPECT_EQ(36u, uuid.length());
    EXPECT_EQ(uuid.Upper(), uuid);
}
