/*
 * Drives the dialog for a single proxy server through its controls and checks which input it
 * accepts, what it warns about and what it returns. As a rule, a test queues a handler with
 * script.Drive, runs ShowModal, and then reads GetInfo, IsCascadeRequested and the recorded
 * warnings. The handler fills fields and clicks buttons while the dialog is modal, and a refused
 * OK leaves it open for another try. Where the dialog asks a question of its own, the reply is
 * queued with script.Answer, also before ShowModal.
 */
#include "ProxyDlg.h"

#include "EditorDialogTest.h"
#include "GuiTesting.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

using namespace KorvaneTest;

namespace {

// The dialog's fields in the order they are laid out: host, port, user name, password.
std::vector<wxTextCtrl*> Fields(wxWindow& window)
{
    return DescendantsOfType<wxTextCtrl>(window);
}

// The cast gives null if the label is absent or belongs to another kind of control, so this is
// only for dialogs that show the box.
wxCheckBox& AuthorizationBox(wxWindow& dialog)
{
    return *dynamic_cast<wxCheckBox*>(FindLabelled(dialog, "User authorization"));
}

// SetValue alone sends no event in wxWidgets. The click is therefore sent by hand after the value
// is set, so that a handler reading either the box or the event finds the new state.
void Tick(wxCheckBox& box, bool value)
{
    box.SetValue(value);
    wxCommandEvent click(wxEVT_CHECKBOX, box.GetId());
    click.SetEventObject(&box);
    click.SetInt(value);
    box.ProcessWindowEvent(click);
}

class ProxyDlgTest : public EditorDialogTest
{
};

} // namespace

TEST_F(ProxyDlgTest, ANewProxyShowsPort8080AndKeepsIt)
{
    ProxyDlg dialog(environment, nullptr, false);
    script.Drive("Proxy server settings", [&](wxDialog& shown) {
        const std::vector<wxTextCtrl*> fields = Fields(shown);
        // An assertion and not an expectation, because the lines below index up to fields[3].
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[1]->GetValue(), "8080");
        EXPECT_EQ(fields[0]->GetToolTipText(), "Proxy server hostname or IP address.");
        EXPECT_EQ(fields[1]->GetToolTipText(), "Proxy server network port.");
        EXPECT_TRUE(fields[3]->HasFlag(wxTE_PASSWORD));
        EXPECT_FALSE(fields[2]->IsEnabled()) << "authorization fields follow the box from the start";
        EXPECT_FALSE(fields[3]->IsEnabled());
        for (const char* label : {"Connection", "Authorization", "Host:", "Port:", "User name:", "Password:"})
            EXPECT_NE(FindLabelled(shown, label), nullptr) << label;
        // The trailing space is typed on purpose: the host comes back as "proxy.example.com"
        // without it.
        fields[0]->ChangeValue("proxy.example.com ");
        ClickButton(shown, wxID_HELP);
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    const ProxyDlg::Info info = dialog.GetInfo();
    EXPECT_EQ(info.host, L"proxy.example.com");
    EXPECT_EQ(info.port, L"8080");
    EXPECT_FALSE(info.authorization);
    EXPECT_FALSE(dialog.IsCascadeRequested());
    EXPECT_EQ(environment.helpTopics, std::vector<std::string>{"dialogs/proxy-settings"});
}

TEST_F(ProxyDlgTest, AuthorizationNeedsAUserNameAndAPassword)
{
    // Authorization is on with both texts empty, so the first OK stops at the user name and the
    // second at the password.
    const ProxyDlg::Info existing{L"proxy", L"", true, L"", L""};
    ProxyDlg dialog(environment, nullptr, existing, false);
    script.Drive("Proxy server settings", [&](wxDialog& shown) {
        const std::vector<wxTextCtrl*> fields = Fields(shown);
        EXPECT_EQ(fields[1]->GetValue(), "8080") << "an empty port shows as 8080";
        EXPECT_TRUE(fields[2]->IsEnabled());
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        // Focus may change only once pending events have been handled, hence the pumping instead
        // of a direct check.
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == fields[2]; })) << "user name focused";
        // A single space counts as a user name. The next OK therefore gets past this field and
        // complains about the password, and the space is returned untrimmed, unlike the spaces
        // around a host.
        fields[2]->ChangeValue(" ");
        SaveDialogScreenshot(shown, "ProxyDlg-authorization");
        ClickButton(shown, wxID_OK);
        EXPECT_TRUE(shown.IsModal());
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == fields[3]; })) << "password focused";
        fields[3]->ChangeValue("s3cret");
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"Please, provide a valid user name for proxy server authorization.",
                                        "Please, provide a valid password for proxy server authorization."}));
    const ProxyDlg::Info info = dialog.GetInfo();
    EXPECT_EQ(info.user, L" ");
    EXPECT_EQ(info.password, L"s3cret");
}

TEST_F(ProxyDlgTest, UntickedAuthorizationIgnoresEmptyFields)
{
    ProxyDlg dialog(environment, nullptr, ProxyDlg::Info{L"proxy", L"3128", true, L"", L""}, false);
    script.Drive("Proxy server settings", [&](wxDialog& shown) {
        // The user name and password are still empty here, and with the box ticked OK would be
        // refused. Unticking disables the fields and lifts that demand.
        Tick(AuthorizationBox(shown), false);
        EXPECT_FALSE(Fields(shown)[2]->IsEnabled());
        ClickButton(shown, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_FALSE(dialog.GetInfo().authorization);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ProxyDlgTest, CreateProxyCascadeAsksWhetherToSaveFirst)
{
    // The answer decides whether the fields are checked. "No" drops the edits, so even "bad host"
    // passes without a warning and the cascade is still requested. "Yes" has to save first, so the
    // same host brings one warning, the dialog stays open and nothing is requested. "Cancel" just
    // returns to the dialog.
    struct Row
    {
        const char* name;
        const char* host;
        int answer;
        int code;
        bool requested;
        std::size_t warnings;
    } rows[] = {
        {"yes", "proxy", wxID_YES, wxID_OK, true, 0},
        {"no", "bad host", wxID_NO, wxID_CANCEL, true, 0},
        {"cancel", "proxy", wxID_CANCEL, wxID_CANCEL, false, 0},
        {"yes with a bad host", "bad host", wxID_YES, wxID_CANCEL, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Warnings pile up over the rows, so each row compares the growth and not the total.
        const std::size_t warningsBefore = Warnings().size();
        ProxyDlg dialog(environment, nullptr, false);
        script.Drive("Proxy server settings", [&](wxDialog& shown) {
            Fields(shown)[0]->ChangeValue(row.host);
            ClickButtonLabelled(shown, "Create proxy cascade");
            // The button may already have ended the dialog. If it is still open, as after the
            // answer "cancel" or a refused host, it has to be closed here or ShowModal would not
            // return.
            if (shown.IsModal()) {
                EXPECT_TRUE(row.code == wxID_CANCEL) << "still open";
                ClickButton(shown, wxID_CANCEL);
            }
        });
        // The question appears while the handler's click is still running, so the reply has to be
        // queued before ShowModal.
        script.Answer("Proxy server settings edit", row.answer);
        EXPECT_EQ(dialog.ShowModal(), row.code);
        EXPECT_EQ(dialog.IsCascadeRequested(), row.requested);
        EXPECT_EQ(Warnings().size() - warningsBefore, row.warnings);
    }
    // Entry 0 is the dialog of the first row, and entry 1 is the question it raised.
    EXPECT_EQ(script.Seen()[1], "Proxy server settings edit: Save current changes?");
}

TEST_F(ProxyDlgTest, OpenedFromTheCascadeThereIsNoCascadeButton)
{
    // The last argument tells the dialog that it was opened from the cascade. The other tests pass
    // false.
    ProxyDlg dialog(environment, nullptr, true);
    script.Drive("Proxy server settings", [&](wxDialog& shown) {
        EXPECT_EQ(FindLabelled(shown, "Create proxy cascade"), nullptr);
        ClickButton(shown, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}
