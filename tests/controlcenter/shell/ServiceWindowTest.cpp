// The service window in a frame against a real korvane-service: the rules it shows, edits that reach the
// service, edits kept while the service is away, the adapter's events and the state they choose.

#include "Config.h"
#include "RuleEditors.h"
#include "RuleModel.h"
#include "ServiceWindow.h"
#include "Theme.h"

#include "GuiTesting.h"
#include "RuleFixtures.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "WxLogCapture.h"

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneShell;
using namespace KorvaneTest;

namespace {

// Returns the prepared rule for every new rule and records what was asked.
class FakeEditors : public RuleEditors
{
public:
    std::unique_ptr<Korvane::Rule> NewRule(ServiceWindow&, NewRuleKind kind) override
    {
        kinds.push_back(kind);
        return prepared ? CopyRule(*prepared) : nullptr;
    }
    std::unique_ptr<Korvane::Rule> EditRule(ServiceWindow&, const Korvane::Rule& rule) override
    {
        edited.push_back(rule.GetUuid().GetCStr());
        return prepared ? CopyRule(*prepared) : nullptr;
    }
    void ManageSslCertificates(ServiceWindow&) override {}

    std::unique_ptr<Korvane::Rule> prepared;
    std::vector<NewRuleKind> kinds;
    std::vector<std::wstring> edited;
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool Logged(const WxLogCapture& log, const std::string& part)
{
    for (const auto& line : log.Lines())
        if (line.text.find(part) != std::string::npos)
            return true;
    return false;
}

wxString XmlOf(const Korvane::TunnelRule& rule)
{
    Korvane::RuleSet set;
    set.Append(rule);
    Korvane::WideString xml;
    set.GetXml(xml);
    return wxString(xml.GetCStr());
}

// A frame holding the window, the registry file naming the service, and the events the window sent up.
class ServiceWindowTest : public ::testing::Test
{
protected:
    ServiceWindowTest()
        : m_registry("KORVANE_REGISTRY_FILE", m_temp.Child("registry.ini").c_str()), m_config(m_temp.Child("KorCC.ini"))
    {
        // Far ahead of anything the service logs, so that only the test's own log events come.
        m_config.WriteTime(Keys::kLastKnownLogError, int64_t(1) << 40);
        m_config.WriteTime(Keys::kLastKnownLogWarn, int64_t(1) << 40);
    }
    ~ServiceWindowTest() override
    {
        if (m_frame != nullptr)
            m_frame->Destroy();
        PumpUntil([] { return false; }, 0.1);
    }

    void PointAt(const std::string& endpoint)
    {
        std::ofstream(m_temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << endpoint
                                                    << "\n";
    }

    void Open()
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Service window test", wxPoint(0, 0), wxSize(640, 390));
        m_frame->Bind(SERVICE_WINDOW_EVENT, [this](ServiceWindow::Event& event) { m_events.push_back(event.GetId()); });
        m_window = new ServiceWindow(m_frame, "ServiceWindow", m_config, m_theme, m_editors);
        m_frame->Show();
    }

    bool WaitForState(StateKind kind) { return PumpUntil([&] { return m_window->GetStateKind() == kind; }); }
    bool Connected()
    {
        return PumpUntil([&] {
            const StateKind kind = m_window->GetStateKind();
            return kind == STATE_STARTED || kind == STATE_STOPPED;
        });
    }
    void Post(ServiceAdapter::EventId id)
    {
        wxQueueEvent(m_window, new ServiceAdapter::Event(id));
        PumpUntil([] { return false; }, 0.05);
    }

    static void Seed(const ServiceInstance& service, std::initializer_list<Korvane::TunnelRule> rules)
    {
        Korvane::RuleSet set;
        for (const auto& rule : rules)
            set.Append(rule);
        ServiceAdapter adapter(wxString::FromUTF8(service.Endpoint()).ToStdWstring());
        ASSERT_TRUE(adapter.UpdateRules(set));
    }

    // Every error the window reports, not shown in a dialog that nobody answers.
    WxLogCapture m_log;
    // As in the program: the window's attention requests yield to a running loop.
    wxGUIEventLoop m_loop;
    wxEventLoopActivator m_activeLoop{&m_loop};
    TempFolder m_temp;
    ScopedEnvironment m_registry;
    Config m_config;
    Theme m_theme;
    FakeEditors m_editors;
    wxFrame* m_frame = nullptr;
    ServiceWindow* m_window = nullptr;
    std::vector<int> m_events;
};

} // namespace

TEST_F(ServiceWindowTest, ShowsTheServicesRulesAndSendsPastedAppliedAndDeletedRules)
{
    ServiceInstance service;
    // Disabled: the engine binds nothing for them.
    Seed(service, {MakeTunnelRule("1", L"web", false), MakeTunnelRule("2", L"mail", false)});
    PointAt(service.Endpoint());
    Open();
    EXPECT_EQ(STATE_CONNECTING, m_window->GetStateKind());
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetRules().size() == 2; }));
    ASSERT_TRUE(Connected());
    EXPECT_NE(m_events.end(), std::find(m_events.begin(), m_events.end(), ServiceWindow::ID_CONNECTION_CHANGED));
    EXPECT_NE(m_events.end(), std::find(m_events.begin(), m_events.end(), ServiceWindow::ID_RULES_CHANGED));
    EXPECT_EQ(wxRect(10, 10, m_window->GetClientSize().GetWidth() - 20, 40),
              m_window->FindWindow("ServiceState")->GetRect());

    EXPECT_EQ(2u, m_window->PasteRules(m_window->GetRuleSet()));
    EXPECT_EQ(STATE_CHANGED, m_window->GetStateKind());
    ASSERT_EQ(4u, m_window->GetRules().size());
    std::set<std::wstring> names;
    for (const auto& mark : m_window->GetChangeMarks()) {
        EXPECT_EQ(CHANGE_ADDED, mark.second);
        names.insert(m_window->GetRules().at(mark.first)->GetName().GetCStr());
    }
    EXPECT_EQ((std::set<std::wstring>{L"web (2)", L"mail (2)"}), names);
    SaveScreenshot(ScreenshotOfWindow(*m_frame), "service-window-pending.png");

    m_window->ApplyChanges();
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_EQ(4u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule ")) << ReadIfPresent(service.RulesFile());
    ASSERT_TRUE(Connected()) << "the state follows the applied marks";
    SaveScreenshot(ScreenshotOfWindow(*m_frame), "service-window-connected.png");

    // Unmarked rules go to the service at once.
    wxTEST_DIALOG(m_window->DeleteAllRules(), wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_EQ(4u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule ")) << "No keeps them";
    wxTEST_DIALOG(m_window->DeleteAllRules(), wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_EQ(0u, Count(ReadIfPresent(service.RulesFile()), "<TunnelRule "));
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_TRUE(PumpUntil([&] { return m_window->GetRules().empty(); }));
}

TEST_F(ServiceWindowTest, EditsMadeWhileTheServiceIsAwayAreKeptUntilItIsBackAtAnotherEndpoint)
{
    std::unique_ptr<ServiceInstance> service(new ServiceInstance());
    Seed(*service, {MakeTunnelRule("1", L"web", false)});
    PointAt(service->Endpoint());
    Open();
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetRules().size() == 1; }));
    ASSERT_TRUE(Connected());
    m_window->PasteRules(m_window->GetRuleSet());
    const ChangeMarks pasted = m_window->GetChangeMarks();
    ASSERT_EQ(1u, pasted.size());

    service->Stop();
    ASSERT_TRUE(WaitForState(STATE_NOT_CONNECTED));
    m_window->ApplyChanges();
    EXPECT_EQ(pasted, m_window->GetChangeMarks()) << "the marks of what did not arrive stay";
    EXPECT_EQ(2u, m_window->GetRules().size());
    EXPECT_TRUE(Logged(m_log, "Could not connect to Korvane service"));

    m_editors.prepared = CopyRule(MakeTunnelRule("9", L"new while away", false));
    m_window->NewAdvancedRule();
    ASSERT_EQ(1u, m_editors.kinds.size());
    EXPECT_EQ(RuleEditors::NewRuleKind::Advanced, m_editors.kinds[0]);
    EXPECT_EQ(CHANGE_ADDED, m_window->GetChangeMarks().at(RuleUuid("9"))) << "a rule the service did not take";
    EXPECT_EQ(3u, m_window->GetRules().size());
    SaveScreenshot(ScreenshotOfWindow(*m_frame), "service-window-disconnected.png");

    // Back on another port: the registry is read again at the next failed poll.
    ServiceInstance back(service->DataFolder(), {});
    PointAt(back.Endpoint());
    ASSERT_TRUE(PumpUntil([&] { return m_window->GetStateKind() == STATE_CHANGED; }, 10));
    EXPECT_EQ(wxString::FromUTF8(back.Endpoint()).ToStdWstring(), m_window->GetService().GetEndpoint());
    EXPECT_EQ(3u, m_window->GetRules().size()) << "the service's rule with the kept ones";
    m_window->ApplyChanges();
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_EQ(3u, Count(ReadIfPresent(back.RulesFile()), "<TunnelRule "));
}

TEST_F(ServiceWindowTest, LogEventsChooseTheStateUnlessPendingChangesOrTheLogWindowStand)
{
    ServiceInstance service;
    PointAt(service.Endpoint());
    Open();
    ASSERT_TRUE(Connected());
    const StateKind calm = m_window->GetStateKind();

    Post(ServiceAdapter::ID_LOG_NEW_WARNING);
    EXPECT_EQ(STATE_NEW_WARNING, m_window->GetStateKind());
    Post(ServiceAdapter::ID_LOG_NEW_ERROR);
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind()) << "an error outranks a warning";
    Post(ServiceAdapter::ID_LOG_NEW_WARNING);
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind());
    Post(ServiceAdapter::ID_STARTED_CHANGED);
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind());
    m_window->ClearLogMarks();
    EXPECT_EQ(calm, m_window->GetStateKind());

    // Pending changes stand; the error shows once they are gone.
    m_window->PasteRules(XmlOf(MakeTunnelRule("5", L"pasted", false)));
    ASSERT_EQ(STATE_CHANGED, m_window->GetStateKind());
    Post(ServiceAdapter::ID_LOG_NEW_ERROR);
    EXPECT_EQ(STATE_CHANGED, m_window->GetStateKind());
    m_window->CancelChanges();
    EXPECT_EQ(STATE_NEW_ERROR, m_window->GetStateKind());
    EXPECT_TRUE(m_window->GetRules().empty()) << "the pasted rule is gone with its mark";

    // While the log window is open, log events change nothing; opening it clears the marks.
    wxFrame* logWindow = nullptr;
    m_window->SetLogWindowFactory([&](ServiceWindow& window) {
        logWindow = new wxFrame(&window, wxID_ANY, "log");
        return logWindow;
    });
    m_window->ShowLog();
    ASSERT_EQ(logWindow, m_window->GetLogWindow());
    EXPECT_EQ(calm, m_window->GetStateKind());
    Post(ServiceAdapter::ID_LOG_NEW_ERROR);
    Post(ServiceAdapter::ID_LOG_NEW_WARNING);
    EXPECT_EQ(calm, m_window->GetStateKind());
    m_window->DestroyLogWindow();
    EXPECT_EQ(nullptr, m_window->GetLogWindow());
    m_window->ClearLogMarks();
    EXPECT_EQ(calm, m_window->GetStateKind()) << "no flag was raised meanwhile";
}

TEST_F(ServiceWindowTest, InvalidPastedXmlIsLoggedVerbatimAndChangesNothing)
{
    ServiceInstance service;
    PointAt(service.Endpoint());
    Open();
    ASSERT_TRUE(Connected());
    const std::size_t before = m_log.Lines().size();
    wxString xml = XmlOf(MakeTunnelRule("1", L"web", false));
    ASSERT_EQ(1u, xml.Replace("IsEnabled=\"false\"", "IsEnabled=\"%s%n\""));
    EXPECT_EQ(0u, m_window->PasteRules(xml));
    EXPECT_TRUE(m_window->GetChangeMarks().empty());
    EXPECT_TRUE(m_window->GetRules().empty());
    ASSERT_EQ(before + 1, m_log.Lines().size());
    EXPECT_EQ(wxLOG_Error, m_log.Lines().back().level);
    EXPECT_NE(std::string::npos, m_log.Lines().back().text.find("%s%n")) << m_log.Lines().back().text;
}
