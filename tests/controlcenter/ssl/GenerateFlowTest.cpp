#include "CertificateTexts.h"
#include "SslCertificateListDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "FakeControlService.h"
#include "GuiTesting.h"
#include "TempFolder.h"

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace KorvaneSsl;
using namespace KorvaneTest;

namespace {

// Fills the new-certificate dialog's common name and presses Generate.
void GenerateNamed(const char* commonName, const std::string& signingKeyPath = std::string())
{
    WhenModal("New SSL Certificate", [=](wxDialog& dialog) {
        std::vector<wxTextCtrl*> texts;
        for (wxWindow* child : dialog.GetChildren()) {
            if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child))
                texts.push_back(text);
        }
        texts[0]->ChangeValue(commonName);
        texts[6]->ChangeValue(wxString::FromUTF8(signingKeyPath));
        Click(dialog, wxID_OK);
    });
}

class GenerateFlowTest : public ::testing::Test
{
protected:
    GenerateFlowTest() : context(fake.WideEndpoint()) {}

    std::size_t Count(const std::string& operation) { return fake.Requests(operation).size(); }

    FakeControlService fake;
    SslTestContext context;
    WxLogCapture log;
};

} // namespace

TEST_F(GenerateFlowTest, GenerateThenInstallSendsThePemAndTheKeyAndRefreshes)
{
    SslCertificateListDlg dialog(0, context, nullptr);
    const std::size_t refreshes = Count("GetSslCertificates");
    GenerateNamed("Installed");
    wxString shownKey;
    wxString shownCertificate;
    WhenModal("SSL Certificate", [&](wxDialog& result) {
        std::vector<wxTextCtrl*> texts;
        for (wxWindow* box : result.GetChildren()) {
            for (wxWindow* child : box->GetChildren()) {
                if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child))
                    texts.push_back(text);
            }
        }
        ASSERT_EQ(2u, texts.size());
        shownKey = texts[0]->GetValue();
        shownCertificate = texts[1]->GetValue();
        context.prompts.answers = {true};
        Click(result, wxID_OK);
    });
    Click(dialog, SslCertificateListDlg::ID_GENERATE);
    ASSERT_EQ(1u, Count("ImportSslCertificateX509"));
    const auto request = fake.Requests("ImportSslCertificateX509")[0];
    EXPECT_TRUE(shownCertificate.StartsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_TRUE(shownKey.StartsWith("-----BEGIN RSA PRIVATE KEY-----"));
    EXPECT_EQ(DecimalBytes(ToPemBytes(shownCertificate)), request.fields[0]);
    EXPECT_TRUE(shownKey.ToStdWstring() == request.fields[1]) << "the key text, never printed";
    EXPECT_EQ(refreshes + 1, Count("GetSslCertificates"));
    EXPECT_EQ("Install", context.prompts.asked.at(0).caption);
}

TEST_F(GenerateFlowTest, ARequestNeitherInstallsNorRefreshes)
{
    SslCertificateListDlg dialog(0, context, nullptr);
    const std::size_t refreshes = Count("GetSslCertificates");
    GenerateNamed("Requested");
    bool shown = false;
    WhenModal("SSL Certificate Signing Request", [&](wxDialog& result) {
        shown = true;
        context.prompts.answers = {true};
        Click(result, wxID_OK);
    });
    Click(dialog, SslCertificateListDlg::ID_REQUEST);
    EXPECT_TRUE(shown);
    EXPECT_EQ(0u, Count("ImportSslCertificateX509"));
    EXPECT_EQ(refreshes, Count("GetSslCertificates"));
}

TEST_F(GenerateFlowTest, ABadSigningKeyShowsTheErrorAndNoResult)
{
    TempFolder temp;
    std::ofstream(temp.Child("bad.pem")) << "no key at all";
    SslCertificateListDlg dialog(0, context, nullptr);
    GenerateNamed("Bad", temp.Child("bad.pem"));
    Click(dialog, SslCertificateListDlg::ID_REQUEST);
    EXPECT_TRUE(HasLogged(log, wxLOG_Error,
                          "Could not generate Certificate Signing Request: Could not load sign key. Please check the "
                          "file format.."));
    EXPECT_EQ(0u, Count("ImportSslCertificateX509"));
}

TEST_F(GenerateFlowTest, TheWindowStaysResponsiveWhileA4096BitKeyIsGenerated)
{
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(20);
    GenerationInput input;
    input.keySize = 4096;
    GenerationOutput output;
    ASSERT_TRUE(SslCertificateListDlg::RunGenerator(GenerationKind::Certificate, input, output));
    timer.Stop();
    EXPECT_GT(ticks, 5) << "a timer kept firing";
}
