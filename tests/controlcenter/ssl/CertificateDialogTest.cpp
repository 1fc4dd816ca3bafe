/*
 * Drives the SSL certificate dialog in its two modes: one constructor collects the input for a new
 * certificate, the other shows an existing record. ShowModal blocks, so each test first hands
 * WhenModal the steps to run on the open dialog and only then shows it; the steps must end by
 * closing it. Most fields are reached by their position among the dialog's text controls, so a
 * changed field order needs new indexes here.
 */
#include "SslCertificateDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "FakeControlService.h"
#include "GuiTesting.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <fstream>
#include <time.h>

using namespace KorvaneSsl;
using namespace KorvaneTest;

namespace {

// Returns the direct children that are text controls, in the order the window holds them; the
// tests index into this list. Labels, buttons and choices fail the cast and are left out.
std::vector<wxTextCtrl*> TextsOf(wxWindow& window)
{
    std::vector<wxTextCtrl*> texts;
    for (wxWindow* child : window.GetChildren()) {
        if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child))
            texts.push_back(text);
    }
    return texts;
}

kors__SslCertificateInfo ViewedRecord()
{
    kors__SslCertificateInfo record = kors__SslCertificateInfo();
    record.id = L"id-1";
    record.isPrivate = true;
    record.keySize = 4096;
    record.validAfterTimeUtc = 946684800;
    // Lies beyond 2147483647, the end of a signed 32-bit time, and has to appear in the dialog as
    // 01.01.2100 00:00.
    record.validBeforeTimeUtc = static_cast<time_t>(4102444800LL);
    record.subjectCommonName = "Gateway";
    record.issuerCommonName = "Gateway";
    record.subjectOrganization = "M\xC3\xBCller GmbH";
    record.subjectCountry = "DE";
    // The explicit length lets the zero byte and what follows it into the string; taken as a plain
    // C string it would end after AB.
    record.certificate = std::string("-----BEGIN CERTIFICATE-----\nAB\0CD\n-----END CERTIFICATE-----\n", 56);
    return record;
}

class CertificateDialogTest : public ::testing::Test
{
protected:
    CertificateDialogTest() : context(fake.WideEndpoint()) {}

    // Has to stay ahead of context, which is built from its endpoint: members are constructed in
    // the order of their declaration.
    FakeControlService fake;
    SslTestContext context;
    WxLogCapture log;
};

} // namespace

TEST(SslKeySizeChoice, PreselectionAndOffer)
{
    EXPECT_EQ((std::vector<wxString>{"2048", "4096", "8192"}),
              std::vector<wxString>(OfferedKeySizes().begin(), OfferedKeySizes().end()));
    // Zero and sizes that are not offered, such as 3000 or 512, fall back to 2048; an offered size
    // is kept.
    for (const auto& row : std::vector<std::pair<int, int>>{{0, 2048}, {4096, 4096}, {3000, 2048}, {8192, 8192}, {512, 2048}})
        EXPECT_EQ(row.second, PreselectedKeySize(row.first)) << row.first;
}

TEST_F(CertificateDialogTest, NewModeCollectsTheSubjectAndFiltersTheCountryAsTyped)
{
    TempFolder temp;
    std::ofstream(temp.Child("sign.pem")) << "signing key bytes";
    int result = -1;
    GenerationInput input;
    WhenModal("New SSL Certificate", [&](wxDialog& dialog) {
        EXPECT_EQ("Generate", Child<wxButton>(dialog, wxID_OK)->GetLabelText());
        wxChoice* sizes = nullptr;
        for (wxWindow* child : dialog.GetChildren()) {
            if (wxChoice* choice = dynamic_cast<wxChoice*>(child))
                sizes = choice;
        }
        ASSERT_NE(nullptr, sizes);
        EXPECT_EQ("2048", sizes->GetStringSelection());
        wxTextCtrl* country = Child<wxTextCtrl>(dialog, SslCertificateDlg::ID_COUNTRY);
        ASSERT_NE(nullptr, country);
        country->SetFocus();
        // Simulated keys go to the window that has the focus, so typing has to wait until the
        // field has it.
        PumpUntil([&] { return country->HasFocus(); });
        wxUIActionSimulator keyboard;
        // Of "d3" the digit is dropped and the letter becomes a capital, with the caret after it.
        // Of "ex" the e fills the second place and the x finds no room.
        keyboard.Text("d3");
        PumpUntil([&] { return country->GetValue() == "D" && country->GetInsertionPoint() == 1; }, 2);
        EXPECT_EQ("D", country->GetValue());
        EXPECT_EQ(1, country->GetInsertionPoint());
        keyboard.Text("ex");
        PumpUntil([&] { return country->GetValue() == "DE"; }, 2);
        EXPECT_EQ("DE", country->GetValue()) << "a third character cannot be typed";

        const std::vector<wxTextCtrl*> texts = TextsOf(dialog);
        ASSERT_EQ(7u, texts.size());
        texts[0]->ChangeValue("Gateway");
        texts[1]->ChangeValue("Org");
        // texts[6] takes the path of the signing key. The first OK meets a file that does not
        // exist, so the dialog logs an error and stays open; the second reads the file's bytes
        // into the input.
        texts[6]->ChangeValue(wxString::FromUTF8(temp.Child("missing.pem")));
        SaveDialogScreenshot(dialog, "ssl-certificate-new.png");
        Click(dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal()) << "a missing key file keeps the dialog open";
        EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not open " + temp.Child("missing.pem") + "."));
        texts[6]->ChangeValue(wxString::FromUTF8(temp.Child("sign.pem")));
        Click(dialog, wxID_HELP);
        Click(dialog, wxID_OK);
    });
    {
        SslCertificateDlg dialog(nullptr, context);
        result = dialog.ShowModal();
        // The dialog is closed but not yet destroyed, so its input can still be copied out for the
        // checks after this block.
        input = dialog.GetGenerationInput();
        EXPECT_EQ("Gateway", dialog.GetRecord().issuerCommonName);
    }
    EXPECT_EQ(wxID_OK, result);
    EXPECT_EQ(2048, input.keySize);
    EXPECT_EQ("Gateway", input.subject.commonName);
    EXPECT_EQ("Gateway", input.issuerCommonName);
    EXPECT_EQ("Org", input.subject.organization);
    EXPECT_EQ("", input.subject.city);
    EXPECT_EQ("DE", input.subject.country);
    EXPECT_EQ("signing key bytes", input.signingKey);
    EXPECT_EQ(std::vector<std::string>{"dialogs/ssl-certificates/generate"}, context.helpTopics);
}

TEST_F(CertificateDialogTest, NewModeRefusesNonAsciiNamesAndAcceptsEmptyOnes)
{
    WhenModal("New SSL Certificate", [&](wxDialog& dialog) {
        const std::vector<wxTextCtrl*> texts = TextsOf(dialog);
        texts[0]->ChangeValue(wxString::FromUTF8("M\xC3\xBCller"));
        Click(dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal()) << "the validator refuses";
        bool warned = false;
        for (const auto& line : log.Lines())
            warned = warned || line.level == wxLOG_Warning;
        EXPECT_TRUE(warned);
        // An empty name passes where the non-ASCII one was refused, and with no key file given the
        // signing key comes back empty.
        texts[0]->ChangeValue("");
        Click(dialog, wxID_OK);
    });
    SslCertificateDlg dialog(nullptr, context);
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_EQ("", dialog.GetGenerationInput().subject.commonName);
    EXPECT_EQ("", dialog.GetGenerationInput().signingKey);
}

TEST_F(CertificateDialogTest, ViewModeShowsTheRecordSavesItsBytesAndAlwaysCancels)
{
    // The expected validity is written in UTC. tzset makes the C library take over the new TZ
    // before the dialog formats its dates.
    ScopedEnvironment zone("TZ", "UTC");
    tzset();
    TempFolder temp;
    const std::string target = temp.Child("saved.cer");
    // 500 bytes, longer than the certificate, so a remainder of the old file would show up in the
    // comparison below.
    std::ofstream(target) << std::string(500, 'x');
    context.prompts.paths = {wxString::FromUTF8(target)};
    WhenModal("SSL Certificate", [&](wxDialog& dialog) {
        const std::vector<wxTextCtrl*> texts = TextsOf(dialog);
        std::vector<std::string> values;
        std::vector<bool> enabled;
        for (wxTextCtrl* text : texts) {
            values.push_back(text->GetValue().utf8_string());
            enabled.push_back(text->IsEnabled());
        }
        ASSERT_EQ(12u, values.size());
        EXPECT_EQ((std::vector<std::string>{"4096", "yes", "", "01.01.2000 00:00 - 01.01.2100 00:00", "Gateway",
                                            "Gateway", "M\xC3\xBCller GmbH", "", "", "", "DE", ""}),
                  values);
        // The flags follow the values place by place: the empty ones, at 2, 7, 8, 9 and 11, are
        // disabled and the rest enabled.
        EXPECT_EQ((std::vector<bool>{true, true, false, true, true, true, true, false, false, false, true, false}),
                  enabled) << "empty serial and full information disabled";
        EXPECT_GE(texts[11]->GetSize().GetHeight(), 130);
        EXPECT_GE(texts[4]->GetSize().GetWidth(), 300);
        SaveDialogScreenshot(dialog, "ssl-certificate-view.png");
        Click(dialog, SslCertificateDlg::ID_SAVE);
        Click(dialog, wxID_HELP);
        Click(dialog, wxID_OK);
    });
    SslCertificateDlg dialog(ViewedRecord(), nullptr, context);
    // The steps end with a click on OK, yet the result is wxID_CANCEL, the same as when the window
    // is closed further down.
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    EXPECT_EQ(ViewedRecord().certificate, ReadFile(target)) << "byte for byte, the longer old file replaced";
    EXPECT_EQ(std::vector<std::string>{"dialogs/ssl-certificates/view"}, context.helpTopics);

    // The parent folder does not exist, so the save fails. The dialog logs the path and can still
    // be closed as usual.
    context.prompts.paths = {wxString::FromUTF8(temp.Child("missing/saved.cer"))};
    WhenModal("SSL Certificate", [&](wxDialog& shown) {
        Click(shown, SslCertificateDlg::ID_SAVE);
        shown.Close();
    });
    SslCertificateDlg again(ViewedRecord(), nullptr, context);
    EXPECT_EQ(wxID_CANCEL, again.ShowModal());
    EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not open \"" + temp.Child("missing/saved.cer") + "\" to save."));
}
