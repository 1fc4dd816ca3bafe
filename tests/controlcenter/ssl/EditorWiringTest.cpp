/*
 * Runs the editor's two entry points into the SSL dialogs against a fake control service, with
 * handlers that close each dialog as soon as it is shown. The adapter and the configuration are
 * declared before the environment that uses them and so outlive it.
 */
#include "SslCertificateListDlg.h"

#include "EditingHelpers.h"
#include "EditorSeamsWx.h"
#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "Config.h"
#include "FakeControlService.h"
#include "Theme.h"

#include <wx/checkbox.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

using namespace KorvaneTest;

TEST(SslEditorWiring, TheEndpointEditorsOpenTheSettingsDialogAndTheManagerOpensTheList)
{
    FakeControlService fake;
    ServiceAdapter adapter(fake.WideEndpoint());
    KorvaneShell::Config config{std::string()};
    const KorvaneShell::Theme theme;
    ShellEditorEnvironment environment(config, theme, [&]() -> ServiceAdapter& { return adapter; });
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "editor");
    WxLogCapture log;

    Korvane::BasicString<wchar_t> certificate(L"");
    Korvane::Collection<Korvane::BasicString<wchar_t>> remotes;
    bool shown = false;
    // The handler has to be registered first, because the call that opens the dialog doesn't
    // return until the dialog is closed.
    WhenModal("SSL endpoint settings", [&](wxDialog& dialog) {
        shown = true;
        dialog.EndModal(wxID_OK);
    });
    EXPECT_TRUE(EditSslSettings(environment, frame, true, certificate, remotes));
    EXPECT_TRUE(shown);
    EXPECT_STREQ(L"anonymous", certificate.GetCStr()) << "an empty id comes back as the anonymous one";

    WhenModal("SSL Certificate Manager", [&](wxDialog& dialog) { dialog.EndModal(wxID_OK); });
    KorvaneSsl::ShowSslCertificateManager(environment, frame);
    EXPECT_EQ(1u, fake.Requests("GetSslCertificates").size());
    // wxWidgets deletes top-level windows itself, so the frame is created with new and released
    // through Destroy.
    frame->Destroy();
}
