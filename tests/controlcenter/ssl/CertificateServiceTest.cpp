#include "CertificateGeneration.h"
#include "CertificateTexts.h"
#include "SslCertificateListDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "ServiceInstance.h"
#include "ServiceProcess.h"
#include "TempFolder.h"

#include <Korvane/Crypto.h>

#include <wx/listctrl.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <map>
#include <sstream>

using namespace KorvaneSsl;
using namespace KorvaneTest;

namespace {

// A certificate with its key made by the generator, as PEM texts.
struct MadeCertificate
{
    std::string certificate;
    std::string privateKey;
};

MadeCertificate Make(const char* commonName)
{
    GenerationInput input;
    input.subject.commonName = commonName;
    input.issuerCommonName = commonName;
    const GenerationOutput output = Generate(GenerationKind::Certificate, input);
    return MadeCertificate{ToPemBytes(output.certificate), ToPemBytes(output.privateKey)};
}

void Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string Pkcs12Of(const MadeCertificate& made, const char* password)
{
    using namespace Korvane::Helpers::Crypto;
    const X509Private bundle(reinterpret_cast<const unsigned char*>(made.certificate.data()), made.certificate.size(),
                             Key(made.privateKey));
    std::ostringstream out;
    bundle.ExportPkcs12(out, password, "");
    return out.str();
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : boost::filesystem::recursive_directory_iterator(folder)) {
        if (boost::filesystem::is_regular_file(entry.status()))
            files[entry.path().string()] = ReadFile(entry.path().string());
    }
    return files;
}

class CertificateServiceTest : public ::testing::Test
{
protected:
    CertificateServiceTest() : context(wxString::FromUTF8(service.Endpoint()).ToStdWstring()) {}

    // Subject and private-key columns of the dialog's rows.
    std::vector<std::pair<std::string, std::string>> RowsOf(SslCertificateListDlg& dialog)
    {
        wxListCtrl* list = nullptr;
        for (wxWindow* child : dialog.GetChildren()) {
            if (wxListCtrl* found = dynamic_cast<wxListCtrl*>(child))
                list = found;
        }
        std::vector<std::pair<std::string, std::string>> rows;
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.emplace_back(list->GetItemText(row, 0).utf8_string(), list->GetItemText(row, 3).utf8_string());
        return rows;
    }

    // The service's output and log, the toolkit's log and the service errors shown to the user.
    std::string EverythingShown() const
    {
        std::string shown = service.Output() + ReadFile(service.LogFile());
        for (const WxLogCapture::Line& line : log.Lines())
            shown += line.text + "\n";
        for (const std::wstring& error : context.serviceErrors)
            shown += wxString(error).utf8_string() + "\n";
        return shown;
    }

    std::string CertificateFolder() const { return service.DataFolder() + "/Korvane"; }

    ServiceInstance service;
    SslTestContext context;
    WxLogCapture log;
    TempFolder temp;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST_F(CertificateServiceTest, Pkcs12BundlesImportWithTheirKeysAndAWrongPasswordChangesNothing)
{
    const MadeCertificate modern = Make("Modern");
    Write(temp.Child("modern.p12"), Pkcs12Of(modern, "secret"));
    const MadeCertificate legacy = Make("Legacy");
    Write(temp.Child("legacy.pem"), legacy.certificate);
    Write(temp.Child("legacy.key"), legacy.privateKey);
    ServiceProcess openssl("/usr/bin/openssl",
                           {"pkcs12", "-export", "-legacy", "-in", temp.Child("legacy.pem"), "-inkey",
                            temp.Child("legacy.key"), "-out", temp.Child("legacy.pfx"), "-passout", "pass:old"},
                           temp.Child("openssl.out"));
    ASSERT_EQ(0, openssl.WaitForExit(30)) << ReadFile(temp.Child("openssl.out"));

    SslCertificateListDlg dialog(0, context, nullptr);
    EXPECT_TRUE(RowsOf(dialog).empty());
    context.prompts.paths = {wxString::FromUTF8(temp.Child("modern.p12")), wxString::FromUTF8(temp.Child("legacy.pfx"))};
    context.prompts.passwords = {"secret", "old"};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    Rows rows = RowsOf(dialog);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ((Rows{{"Legacy", "yes"}, {"Modern", "yes"}}), rows);
    EXPECT_TRUE(context.serviceErrors.empty());

    const auto before = Snapshot(CertificateFolder());
    context.prompts.paths = {wxString::FromUTF8(temp.Child("modern.p12"))};
    context.prompts.passwords = {"wrong"};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    ASSERT_EQ(1u, context.serviceErrors.size()) << "the service's error is shown";
    EXPECT_FALSE(context.serviceErrors[0].empty());
    EXPECT_EQ(2u, RowsOf(dialog).size());
    auto after = Snapshot(CertificateFolder());
    after.erase(service.LogFile());
    auto unchanged = before;
    unchanged.erase(service.LogFile());
    EXPECT_EQ(unchanged.size(), after.size());
    EXPECT_TRUE(unchanged == after) << "the storage folder is as it was";
}

TEST_F(CertificateServiceTest, X509FilesImportWithAndWithoutTheirKey)
{
    const MadeCertificate keyed = Make("Keyed");
    const MadeCertificate bare = Make("Bare");
    Write(temp.Child("keyed.CRT"), keyed.certificate);
    Write(temp.Child("keyed.pem"), keyed.privateKey);
    Write(temp.Child("bare.cer"), bare.certificate);
    SslCertificateListDlg dialog(0, context, nullptr);
    context.prompts.paths = {wxString::FromUTF8(temp.Child("keyed.CRT")), wxString::FromUTF8(temp.Child("keyed.pem")),
                             wxString::FromUTF8(temp.Child("bare.cer"))};
    context.prompts.answers = {true, false};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    Rows rows = RowsOf(dialog);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ((Rows{{"Bare", "no"}, {"Keyed", "yes"}}), rows);
    EXPECT_TRUE(context.serviceErrors.empty());

    SslCertificateListDlg picker(2, context, nullptr);
    EXPECT_EQ((Rows{{"Keyed", "yes"}}), RowsOf(picker)) << "only private certificates to pick";
}

TEST_F(CertificateServiceTest, AGeneratedCertificateIsInstalledWithItsKey)
{
    SslCertificateListDlg dialog(0, context, nullptr);
    WhenModal("New SSL Certificate", [](wxDialog& shown) {
        for (wxWindow* child : shown.GetChildren()) {
            if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child)) {
                text->ChangeValue("Generated");
                break;
            }
        }
        Click(shown, wxID_OK);
    });
    WhenModal("SSL Certificate", [&](wxDialog& result) {
        context.prompts.paths = {wxString::FromUTF8(temp.Child("key.pem"))};
        Click(result, 0);
        Click(result, wxID_OK);
    });
    Click(dialog, SslCertificateListDlg::ID_GENERATE);
    EXPECT_EQ((Rows{{"Generated", "yes"}}), RowsOf(dialog));
    EXPECT_TRUE(context.serviceErrors.empty());
    const std::string key = ReadFile(temp.Child("key.pem"));
    ASSERT_TRUE(key.find("-----BEGIN RSA PRIVATE KEY-----\n") == 0);

    // No line of the key's body, and no password of the imports, reaches a log or an output.
    const std::string bodyLine = key.substr(key.find('\n') + 1, 64);
    ASSERT_EQ(64u, bodyLine.size());
    const std::string shown = EverythingShown();
    EXPECT_EQ(std::string::npos, shown.find(bodyLine)) << "a private key line was logged";
}

TEST_F(CertificateServiceTest, NoPasswordReachesALogOrAnOutput)
{
    const MadeCertificate made = Make("Passworded");
    const std::string password = "Pw-7f3a9c-unique";
    Write(temp.Child("bundle.p12"), Pkcs12Of(made, password.c_str()));
    SslCertificateListDlg dialog(0, context, nullptr);
    context.prompts.paths = {wxString::FromUTF8(temp.Child("bundle.p12")), wxString::FromUTF8(temp.Child("bundle.p12"))};
    context.prompts.passwords = {wxString::FromUTF8(password), wxString::FromUTF8(password + "-wrong")};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    EXPECT_EQ(1u, context.serviceErrors.size());
    const std::string shown = EverythingShown();
    EXPECT_EQ(std::string::npos, shown.find("Pw-7f3a9c")) << "a password was logged";
}
