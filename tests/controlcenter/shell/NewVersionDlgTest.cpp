/*
 * Tests the notice of a newer version, first as a dialog on its own and then through a whole
 * update check. For the second, CheckingFrame starts a check against a fake HTTP service and
 * finishes it when the checker's event arrives. The configuration links the steps: it supplies the
 * service's address and keeps the user's wish to see no more notices. Since the notice is modal, a
 * timer has to operate it while the check is still being finished.
 */
#include "Config.h"
#include "NewVersionDlg.h"
#include "UpdateCheckResult.h"
#include "WebPages.h"

#include "DialogExpectations.h"
#include "FakeHttpService.h"
#include "GuiTesting.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace KorvaneShell;
using namespace KorvaneTest;
using KorvaneTest::Http::Answer;
using KorvaneTest::Http::FakeHttpService;

namespace {

// Looks at direct children only and keeps their order, so callers can compare the whole list or
// pick a line by index.
std::vector<std::string> Texts(wxWindow& window)
{
    std::vector<std::string> texts;
    for (wxWindow* child : window.GetChildren())
        if (wxStaticText* text = wxDynamicCast(child, wxStaticText))
            texts.push_back(text->GetLabel().utf8_string());
    return texts;
}

std::string VersionXml(const std::string& version)
{
    return "<VersionInfo><Release Version=\"" + version + "\"/></VersionInfo>";
}

// The main frame's stand-in: starts one check and finishes it when its event arrives.
class CheckingFrame : public wxFrame
{
public:
    CheckingFrame(Config& config) : wxFrame(nullptr, wxID_ANY, "main"), m_config(config)
    {
        // The flag is set only after FinishUpdateCheck returns, so a modal notice must be closed
        // before the check counts as finished. The holder is moved out, leaving m_check free for
        // the next Start.
        Bind(KORVANE_UPDATE_CHECK_EVENT, [this](UpdateChecker::Event&) {
            FinishUpdateCheck(std::move(m_check), m_config, this);
            isFinished = true;
        });
    }
    void Start()
    {
        m_check = UpdateChecker::Start(ReadWebAddresses(m_config).updateService, MakeUpdateRequest(m_config, 2),
                                       *this);
    }
    bool isFinished = false;

private:
    Config& m_config;
    std::unique_ptr<UpdateChecker::Holder> m_check;
};

} // namespace

TEST(NewVersionDlgTest, ShowsBothVersionsAndOpensTheProductPage)
{
    ToolkitAssertionsFail assertions;
    TempFolder temp;
    const std::string opened = temp.Child("opened");
    const std::string browser = temp.Child("browser");
    // A script stands in for the browser and stores its first argument. It adds no line break, so
    // the file can be compared with the address as it is.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened << "'\n";
    ::chmod(browser.c_str(), 0700);
    ScopedEnvironment useBrowser("KORVANE_BROWSER", browser.c_str());

    NewVersionDlg* notice = new NewVersionDlg({2, 5, 1, 7}, "http://127.0.0.1:9/download", nullptr);
    notice->Show();
    ASSERT_TRUE(PumpUntil([notice] { return notice->IsShownOnScreen(); }));
    EXPECT_EQ("New version is available!", notice->GetTitle());
    // Only three parts of a version are shown: {2, 5, 1, 7} becomes 2.5.1.
    EXPECT_EQ((std::vector<std::string>{"A new version of Korvane is available!", "Your version is: 2.4.1",
                                        "Current version is: 2.5.1"}),
              Texts(*notice));
    const wxImage shot = ScreenshotOfWindow(*notice);
    ASSERT_TRUE(shot.IsOk());
    SaveScreenshot(shot, "new-version-notice.png");

    wxHyperlinkCtrl* link = nullptr;
    for (wxWindow* child : notice->GetChildren())
        if (wxHyperlinkCtrl* found = wxDynamicCast(child, wxHyperlinkCtrl))
            link = found;
    ASSERT_NE(nullptr, link);
    EXPECT_EQ("Get the new version from the Korvane web site", link->GetLabel());
    wxUIActionSimulator mouse;
    // Ten pixels in from the left edge at half height, to land on the link's text and not on empty
    // space beside it.
    mouse.MouseMove(link->GetScreenRect().GetPosition() + wxPoint(10, link->GetSize().y / 2));
    mouse.MouseClick();
    // The script runs in another process, so its file is polled; a missing or half-written one
    // just means another round.
    EXPECT_TRUE(PumpUntil([&] { return ReadIfPresent(opened) == "http://127.0.0.1:9/download"; })) << ReadIfPresent(opened);
    notice->Destroy();
}

TEST(NewVersionDlgTest, TheCheckShowsTheNoticeOnlyForANewerVersionWhenAllowed)
{
    ToolkitAssertionsFail assertions;
    FakeHttpService service;
    std::string base = service.BaseUrl();
    base.pop_back();
    Config config{std::string()};
    config.Write(WebKeys::kUpdateService, wxString(base));
    CheckingFrame* frame = new CheckingFrame(config);

    // No notice for any of these: a modal dialog would fail the hook.
    for (const Answer& answer : {Answer{200, VersionXml("2.4.1.1133")}, Answer{404, VersionXml("2.5.1.7")},
                                 Answer{200, "2.5.1.7"}, Answer{200, VersionXml("2.5.1")},
                                 Answer{200, "<VersionInfo><Release/></VersionInfo>"}}) {
        // The answers in turn: the program's own version, a newer one under status 404, a bare
        // number without XML, a version of three parts, and a release without a version.
        service.Script("/version/", {answer});
        // Reset before each start, or the wait would end at once on the previous round's result.
        frame->isFinished = false;
        const ModalDialogRecorder dialogs;
        frame->Start();
        EXPECT_TRUE(PumpUntil([frame] { return frame->isFinished; })) << answer.body;
        EXPECT_TRUE(dialogs.shown.empty()) << answer.body;
    }

    // Ticked and closed with the close box: no notices from now on.
    service.Script("/version/", {Answer{200, VersionXml("2.5.1.7")}});
    frame->isFinished = false;
    std::vector<std::string> shown;
    // The texts are copied before the notice closes, as its controls are gone afterwards. SetValue
    // sends no event, so the tick counts only through the state of the box.
    const auto tickAndClose = [&shown] {
        for (wxWindow* window : wxTopLevelWindows)
            if (NewVersionDlg* notice = wxDynamicCast(window, NewVersionDlg)) {
                shown = Texts(*notice);
                for (wxWindow* child : notice->GetChildren())
                    if (wxCheckBox* box = wxDynamicCast(child, wxCheckBox))
                        box->SetValue(true);
                notice->Close();
            }
    };
    // The notice runs a modal loop inside the event handler, and the test's own statements get no
    // turn until it ends. The timer still fires in that loop and closes the notice within about
    // 100 ms.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { tickAndClose(); });
    timer.Start(100);
    frame->Start();
    EXPECT_TRUE(PumpUntil([frame] { return frame->isFinished; }, 10));
    timer.Stop();
    // Also fails when no notice came up, and guards the index below.
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ("Current version is: 2.5.1", shown[2]);
    // The fallback is 1, so a 0 can only come from a stored value.
    EXPECT_EQ(0, config.ReadLong(Keys::kCheckNewVersion, 1));

    // Still asked, never shown.
    const std::size_t asked = service.Exchanges().size();
    frame->isFinished = false;
    const ModalDialogRecorder dialogs;
    frame->Start();
    EXPECT_TRUE(PumpUntil([frame] { return frame->isFinished; }));
    EXPECT_TRUE(dialogs.shown.empty());
    // Exactly one more request: the setting silences the notice, not the check.
    EXPECT_EQ(asked + 1, service.Exchanges().size());
    frame->Destroy();
}
