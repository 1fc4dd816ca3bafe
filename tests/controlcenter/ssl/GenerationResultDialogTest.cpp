#include "CertificateGeneration.h"
#include "CertificateTexts.h"
#include "SslGenerationResultDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "FakeControlService.h"
#include "GuiTesting.h"
#include "ServiceProcess.h"
#include "TempFolder.h"

#include <Korvane/Crypto.h>

#include <wx/button.h>
#include <wx/clipbrd.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fstream>
#include <sys/stat.h>

using namespace KorvaneSsl;
using namespace KorvaneTest;

namespace {

const GenerationOutput& Generated()
{
    static const GenerationOutput output = [] {
        GenerationInput input;
        input.subject.commonName = "Result";
        input.issuerCommonName = "Result";
        return Generate(GenerationKind::Certificate, input);
    }();
    return output;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class GenerationResultDialogTest : public ::testing::Test
{
protected:
    GenerationResultDialogTest() : context(fake.WideEndpoint()) { m_umask = umask(022); }
    ~GenerationResultDialogTest() override { umask(m_umask); }

    // Runs the steps on the shown dialog, then closes it through OK with every question answered Yes.
    int Show(ResultMode mode, const std::function<void(SslGenerationResultDlg&)>& steps, const char* screenshot = nullptr)
    {
        SslGenerationResultDlg dialog(mode, Generated().privateKey, Generated().certificate, nullptr, context);
        WhenModal(dialog.GetTitle(), [&](wxDialog&) {
            steps(dialog);
            if (screenshot != nullptr)
                SaveDialogScreenshot(dialog, screenshot);
            context.prompts.answers = {true, true};
            Click(dialog, wxID_OK);
        });
        return dialog.ShowModal();
    }

    FakeControlService fake;
    SslTestContext context;
    WxLogCapture log;
    TempFolder temp;

private:
    mode_t m_umask;
};

} // namespace

TEST_F(GenerationResultDialogTest, TheKeyIsSavedPrivatelyAndCountsAsSaved)
{
    ASSERT_TRUE(Generated().Succeeded()) << Generated().error;
    const std::string path = temp.Child("key.pem");
    mkdir(temp.Child("locked").c_str(), 0500);
    Show(ResultMode::Certificate, [&](SslGenerationResultDlg& dialog) {
        context.prompts.paths = {wxString::FromUTF8(temp.Child("missing/key.pem"))};
        Click(dialog, SslGenerationResultDlg::ID_SAVE_KEY);
        EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not open \"" + temp.Child("missing/key.pem") + "\" to save."));
        EXPECT_FALSE(dialog.IsKeySaved());
        context.prompts.paths = {wxString::FromUTF8(path)};
        Click(dialog, SslGenerationResultDlg::ID_SAVE_KEY);
        EXPECT_TRUE(dialog.IsKeySaved());
    }, "ssl-generation-result-certificate.png");
    EXPECT_TRUE(ToPemBytes(Generated().privateKey) == ReadFile(path)) << "the key text, never printed";
    EXPECT_EQ(0600u, ModeOf(path));
    EXPECT_EQ("Choose a file to save", context.prompts.asked[0].caption);
}

TEST_F(GenerationResultDialogTest, ACrtSaveWritesThePemAndLeavesTheKeyUnsaved)
{
    const std::string path = temp.Child("c.crt");
    Show(ResultMode::Certificate, [&](SslGenerationResultDlg& dialog) {
        context.prompts.paths = {wxString::FromUTF8(path)};
        Click(dialog, SslGenerationResultDlg::ID_SAVE_CERTIFICATE);
        EXPECT_FALSE(dialog.IsKeySaved());
    });
    EXPECT_EQ(ToPemBytes(Generated().certificate), ReadFile(path));
    EXPECT_EQ(0644u, ModeOf(path));
}

TEST_F(GenerationResultDialogTest, APfxSaveHoldsCertificateAndKeyUnderThePassword)
{
    const struct
    {
        const char* name;
        std::deque<wxString> passwords;
        std::string password;
        std::vector<std::string> asked;
    } rows[] = {{"bundle.PFX", {wxString::FromUTF8("p\xC3\xA4sswort"), wxString::FromUTF8("p\xC3\xA4sswort")},
                 "p\xC3\xA4sswort", {"save", "password", "password"}},
                {"empty.p12", {wxString()}, "", {"save", "password"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        context.prompts.asked.clear();
        const std::string path = temp.Child(row.name);
        Show(ResultMode::Certificate, [&](SslGenerationResultDlg& dialog) {
            context.prompts.paths = {wxString::FromUTF8(path)};
            context.prompts.passwords = row.passwords;
            Click(dialog, SslGenerationResultDlg::ID_SAVE_CERTIFICATE);
            EXPECT_TRUE(dialog.IsKeySaved());
        });
        std::vector<std::string> kinds = context.prompts.Kinds();
        kinds.resize(row.asked.size());
        EXPECT_EQ(row.asked, kinds);
        EXPECT_EQ(0600u, ModeOf(path));
        const std::string der = ReadFile(path);
        const auto bundle = Korvane::Helpers::Crypto::X509Private::ImportPkcs12(
            reinterpret_cast<const unsigned char*>(der.data()), der.size(), row.password.c_str());
        EXPECT_EQ(ToPemBytes(Generated().certificate), bundle->GetPem());
        EXPECT_TRUE(ToPemBytes(Generated().privateKey) == bundle->GetKey().GetPem());
        ServiceProcess openssl("/usr/bin/openssl",
                               {"pkcs12", "-info", "-noout", "-in", path, "-passin", "pass:" + row.password},
                               temp.Child("openssl.out"));
        EXPECT_EQ(0, openssl.WaitForExit(30)) << ReadFile(temp.Child("openssl.out"));
    }
}

TEST_F(GenerationResultDialogTest, APasswordMismatchLeavesTheTargetFileAsItWas)
{
    const std::string path = temp.Child("old.pfx");
    std::ofstream(path, std::ios::binary) << "previous content";
    Show(ResultMode::Certificate, [&](SslGenerationResultDlg& dialog) {
        context.prompts.paths = {wxString::FromUTF8(path)};
        context.prompts.passwords = {"one", "two"};
        Click(dialog, SslGenerationResultDlg::ID_SAVE_CERTIFICATE);
        EXPECT_FALSE(dialog.IsKeySaved());
    });
    EXPECT_EQ("previous content", ReadFile(path));
    ASSERT_GE(context.prompts.asked.size(), 4u);
    EXPECT_EQ("Please provide certificate password (optional).", context.prompts.asked[1].text);
    EXPECT_EQ("Please confirm certificate password.", context.prompts.asked[2].text);
    EXPECT_EQ("error", context.prompts.asked[3].kind);
    EXPECT_EQ("Certificate password", context.prompts.asked[3].caption);
    EXPECT_EQ("Password does not match the confirm password.", context.prompts.asked[3].text);
}

TEST_F(GenerationResultDialogTest, RequestModeHasNoCancelAndSavesTheRequest)
{
    GenerationInput input;
    input.subject.commonName = "Requested";
    const GenerationOutput request = Generate(GenerationKind::Request, input);
    ASSERT_TRUE(request.Succeeded());
    const std::string path = temp.Child("r.csr");
    SslGenerationResultDlg dialog(ResultMode::Request, request.privateKey, request.certificate, nullptr, context);
    EXPECT_EQ("SSL Certificate Signing Request", dialog.GetTitle());
    EXPECT_EQ(nullptr, Child<wxButton>(dialog, wxID_CANCEL));
    WhenModal(dialog.GetTitle(), [&](wxDialog&) {
        context.prompts.paths = {wxString::FromUTF8(path)};
        Click(dialog, SslGenerationResultDlg::ID_SAVE_CERTIFICATE);
        SaveDialogScreenshot(dialog, "ssl-generation-result-request.png");
        context.prompts.answers = {false};
        Click(dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal()) << "No keeps it open";
        Click(dialog, wxID_HELP);
        context.prompts.answers = {true};
        dialog.Close();
    });
    dialog.ShowModal();
    EXPECT_EQ(ToPemBytes(request.certificate), ReadFile(path));
    ASSERT_EQ(3u, context.prompts.asked.size());
    EXPECT_EQ("Close", context.prompts.asked[1].caption);
    EXPECT_EQ("The private key is not saved. Are you sure you want to close?", context.prompts.asked[1].text);
    EXPECT_EQ(std::vector<std::string>{"dialogs/ssl-certificates/request"}, context.helpTopics);
}

TEST_F(GenerationResultDialogTest, CancelInCertificateModeAsksOnlyAboutInstalling)
{
    SslGenerationResultDlg dialog(ResultMode::Certificate, Generated().privateKey, Generated().certificate, nullptr,
                                  context);
    EXPECT_EQ("Install", Child<wxButton>(dialog, wxID_OK)->GetLabelText());
    WhenModal(dialog.GetTitle(), [&](wxDialog&) {
        context.prompts.answers = {true};
        Click(dialog, wxID_CANCEL);
    });
    EXPECT_EQ(wxID_CANCEL, dialog.ShowModal());
    ASSERT_EQ(1u, context.prompts.asked.size());
    EXPECT_EQ("Close", context.prompts.asked[0].caption);
    EXPECT_EQ("The certificate was not installed. Are you sure you want to close?", context.prompts.asked[0].text);
}

TEST_F(GenerationResultDialogTest, CopyPutsTheTextsOnTheClipboard)
{
    Show(ResultMode::Certificate, [&](SslGenerationResultDlg& dialog) {
        for (const auto& row : {std::make_pair(int(SslGenerationResultDlg::ID_COPY_KEY), Generated().privateKey),
                                std::make_pair(int(SslGenerationResultDlg::ID_COPY_CERTIFICATE), Generated().certificate)}) {
            Click(dialog, row.first);
            wxClipboardLocker locker;
            ASSERT_TRUE(!!locker);
            wxTextDataObject data;
            ASSERT_TRUE(wxTheClipboard->GetData(data));
            EXPECT_TRUE(row.second == data.GetText()) << row.first;
        }
    });
}
