// A certificate generated and installed in the certificate manager, then chosen in the endpoint dialog's
// SSL settings of a rule made from the service window, against a real korvane-service: an openssl client
// trusting only the saved certificate reaches a loopback echo through the input presenting it, and a
// destination verifying with it accepts only the server that presents it. Nothing the test leaves holds
// the private key or the export password.

#include "ServiceWindowRig.h"

#include "DialogControls.h"
#include "LoopbackServers.h"
#include "OpenSslProcess.h"
#include "ServiceProcess.h"

#include "EditorSeamsWx.h"
#include "ServiceWindow.h"
#include "SslCertificateListDlg.h"
#include "SslPrompts.h"

#include <Korvane/Rules.h>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <boost/filesystem.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

using namespace KorvaneTest;

namespace {

const wxString kInputTitle = "Tunnel input endpoint setup";
const wxString kDestinationTitle = "Tunnel output new endpoint setup";
const std::string kExportPassword = "Export-5e1d-pw";

// The toolkit's own prompts, but for the save paths and passwords the test gives in turn.
class SavingPrompts : public KorvaneSsl::StandardPrompts
{
public:
    wxString ChooseFileToSave(wxWindow*, const wxString&, const wxString&) override { return Next(paths); }
    wxString AskPassword(wxWindow*, const wxString&, const wxString&) override { return Next(passwords); }

    std::deque<wxString> paths;
    std::deque<wxString> passwords;

private:
    static wxString Next(std::deque<wxString>& queue)
    {
        if (queue.empty())
            return wxString();
        const wxString next = queue.front();
        queue.pop_front();
        return next;
    }
};

// The program's environment of the service window, with the test's save answers.
class ProgramEnvironment : public ShellEditorEnvironment
{
public:
    using ShellEditorEnvironment::ShellEditorEnvironment;
    KorvaneSsl::SslPrompts& GetPrompts() override { return prompts; }

    SavingPrompts prompts;
};

// Subject and private-key columns of a certificate list's rows.
std::vector<std::pair<std::string, std::string>> RowsOf(wxDialog& dialog)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (wxListCtrl* list : DescendantsOfType<wxListCtrl>(dialog)) {
        for (long row = 0; row < list->GetItemCount(); ++row)
            rows.emplace_back(list->GetItemText(row, 0).utf8_string(), list->GetItemText(row, 3).utf8_string());
    }
    return rows;
}

// The picker's single row selected as a click selects it, then confirmed.
void PickTheOnlyRow(wxDialog& dialog)
{
    const std::vector<wxListCtrl*> lists = DescendantsOfType<wxListCtrl>(dialog);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0]->GetItemCount(), 1);
    lists[0]->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ClickButton(dialog, wxID_OK);
}

std::string PortText(int port)
{
    return std::to_string(port);
}

} // namespace

class CertificateThroughEndpointTest : public ServiceWindowRig
{
protected:
    void SetUp() override
    {
        ServiceWindowRig::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_NO_FATAL_FAILURE(GenerateAndInstall());
    }

    // Generate with the preselected key size and the common name "127.0.0.1"; from the result the
    // certificate is saved as .crt and, under a password, as .pfx, and the key as .pem; then Install.
    void GenerateAndInstall()
    {
        ProgramEnvironment environment(config, theme, [this]() -> ServiceAdapter& { return window->GetService(); });
        environment.prompts.paths = {wxString::FromUTF8(certificateFile), wxString::FromUTF8(keyFile),
                                     wxString::FromUTF8(bundleFile)};
        environment.prompts.passwords = {kExportPassword, kExportPassword};
        std::vector<std::pair<std::string, std::string>> listed;
        Drive("SSL Certificate Manager", [&](wxDialog& manager) {
            ClickButton(manager, KorvaneSsl::SslCertificateListDlg::ID_GENERATE);
            listed = RowsOf(manager);
            ClickButton(manager, wxID_OK);
        });
        Drive("New SSL Certificate", [](wxDialog& shown) {
            const auto* keySize = dynamic_cast<wxChoice*>(FieldAfter(shown, "Key size:"));
            ASSERT_NE(keySize, nullptr);
            EXPECT_EQ(keySize->GetStringSelection(), "2048");
            EnterAfter(shown, "Common name:", "127.0.0.1");
            ClickButton(shown, wxID_OK);
        });
        Drive("SSL Certificate", [](wxDialog& result) {
            ClickButton(result, 2);
            ClickButton(result, 0);
            ClickButton(result, 2);
            ClickButton(result, wxID_OK);
        });
        KorvaneSsl::ShowSslCertificateManager(environment, frame);
        ASSERT_TRUE(script.IsDone());
        EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"127.0.0.1", "yes"}}));
        EXPECT_TRUE(environment.prompts.paths.empty() && environment.prompts.passwords.empty());

        std::vector<kors__SslCertificateShortInfo> installed;
        window->GetService().GetSslCertificates(installed);
        ASSERT_EQ(installed.size(), 1u);
        certificateId = installed[0].id;
    }

    // A new advanced rule of that name from the service window: the input's and the destination's
    // dialogs, each followed by the dialogs its step opens.
    void NewAdvancedRule(const wxString& name, const std::vector<std::pair<wxString, DialogScript::Action>>& steps)
    {
        Drive("New tunnel rule", [&](wxDialog& shown) {
            NameRule(shown, name);
            ClickButtonWithTip(shown, "Add new enpoint into the input list.");
            ClickButtonWithTip(shown, "Add new enpoint into the destination list.");
            ClickButton(shown, wxID_OK);
        });
        for (const auto& step : steps)
            Drive(step.first, step.second);
        window->NewAdvancedRule();
        EXPECT_TRUE(script.IsDone());
        EXPECT_TRUE(window->GetChangeMarks().empty()) << "the service took the rule\n" << service->Output();
    }

    // The endpoint dialog's TCP fields: an input accepting on the loopback adapter, or a destination on
    // 127.0.0.1; when secure, SSL on and its settings dialog opened.
    DialogScript::Action TcpEndpoint(bool isInput, int port, bool isSecure)
    {
        return [this, isInput, port, isSecure](wxDialog& shown) {
            SelectAfter(shown, "Type:", "network connection");
            SelectAfter(shown, "Protocol:", "TCP");
            if (isInput) {
                const int loopback = AdapterEntry(L"loopback");
                ASSERT_GE(loopback, 0);
                SelectIndexAfter(shown, "Adapter:", loopback);
            } else {
                EnterAfter(shown, "Host:", "127.0.0.1");
            }
            EnterAfter(shown, "Port:", PortText(port));
            if (isSecure) {
                Tick(shown, "Secure connection (SSL/TLS)");
                ClickButtonWithTip(shown, "Secure connection settings.");
            }
            ClickButton(shown, wxID_OK);
        };
    }

    // The identifier of the rule's first input or destination as the service holds it.
    std::wstring IdentifierOf(const std::string& rule, bool isInput)
    {
        const Korvane::RuleSet rules = FetchRules();
        const Korvane::TunnelRule* found = FindRule(rules, wxString::FromUTF8(rule).ToStdWstring());
        if (found == nullptr)
            return L"(no such rule)";
        const auto& endpoints = isInput ? found->GetInputs() : found->GetDestinations();
        return endpoints[0].GetCombinedResourceIdentifier().GetCStr();
    }

    // Every text the run left but the files that hold a key on purpose (the user's saves, the other
    // server's key): the service's output and data folder (its log and certificate store), the GUI log,
    // the test's folder (openssl's outputs, the registry and settings files) and what openssl printed.
    std::string EverythingLeft(const std::string& printed)
    {
        config.Flush();
        std::string left = service->Output() + printed;
        for (const WxLogCapture::Line& line : log.Lines())
            left += line.text + "\n";
        const std::vector<std::string> keyFiles = {keyFile, bundleFile, temp.Child("other.pem")};
        for (const std::string& folder : {temp.GetPath(), service->DataFolder()}) {
            for (const auto& entry : boost::filesystem::recursive_directory_iterator(folder)) {
                const std::string path = entry.path().string();
                if (boost::filesystem::is_regular_file(entry.status()) &&
                    std::find(keyFiles.begin(), keyFiles.end(), path) == keyFiles.end())
                    left += ReadFile(path);
            }
        }
        return left;
    }

    void ExpectNoSecretIn(const std::string& left)
    {
        const std::string key = ReadFile(keyFile);
        ASSERT_EQ(key.find("-----BEGIN RSA PRIVATE KEY-----\n"), 0u);
        const std::string bodyLine = key.substr(key.find('\n') + 1, 64);
        ASSERT_EQ(bodyLine.size(), 64u);
        EXPECT_EQ(left.find(bodyLine), std::string::npos) << "a line of the private key was left behind";
        EXPECT_EQ(left.find("PRIVATE KEY"), std::string::npos) << "a private key text was left behind";
        EXPECT_EQ(left.find(kExportPassword), std::string::npos) << "the export password was left behind";
    }

    const std::string certificateFile = temp.Child("saved.crt");
    const std::string keyFile = temp.Child("saved.pem");
    const std::string bundleFile = temp.Child("saved.pfx");
    std::wstring certificateId;
};

TEST_F(CertificateThroughEndpointTest, ASecuredInputPresentsTheChosenCertificate)
{
    EchoServer echo;
    const int input = FreePort();
    std::string shownName;
    NewAdvancedRule(
        "secured input",
        {{kInputTitle, TcpEndpoint(true, input, true)},
         {"SSL endpoint settings",
          [&](wxDialog& shown) {
              Tick(shown, "Automatically generate anonymous certificate", false);
              shownName = dynamic_cast<wxTextCtrl*>(FieldAfter(shown, "Use certificate:"))->GetValue().utf8_string();
              SaveDialogScreenshot(shown, "ssl-endpoint-settings-chosen-certificate");
              ClickButton(shown, wxID_OK);
          }},
         {"Select SSL Certificate", PickTheOnlyRow},
         {kDestinationTitle, TcpEndpoint(false, echo.Port(), false)}});
    EXPECT_EQ(shownName, "127.0.0.1");
    EXPECT_EQ(IdentifierOf("secured input", true),
              L"tcp://*:" + std::to_wstring(input) + L"?certificate=" + certificateId + L"&adapter=loopback");

    const int probe = ConnectWhenOpen(static_cast<uint16_t>(input));
    ASSERT_GE(probe, 0) << service->Output();
    close(probe);
    const std::string clientErrors = temp.Child("s_client.txt");
    OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + PortText(input), "-CAfile", certificateFile,
                           "-verify_return_error"},
                          clientErrors);
    EXPECT_TRUE(client.WaitForOutput("Verify return code: 0 (ok)")) << client.Seen() << ReadFile(clientErrors);
    client.Send("through the secured input\n");
    EXPECT_TRUE(client.WaitForOutput("through the secured input\n")) << ReadFile(clientErrors) << service->Output();
    ExpectNoSecretIn(EverythingLeft(client.Seen()));
}

TEST_F(CertificateThroughEndpointTest, ADestinationAcceptsOnlyTheServerPresentingTheChosenCertificate)
{
    // Another certificate for the same name, with its key.
    ASSERT_EQ(ServiceProcess("/usr/bin/openssl",
                             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "2",
                              "-keyout", temp.Child("other.pem"), "-out", temp.Child("other.crt")},
                             temp.Child("other.txt"))
                  .WaitForExit(60),
              0)
        << ReadFile(temp.Child("other.txt"));

    const struct
    {
        const char* rule;
        std::string certificate;
        std::string key;
        bool accepted;
    } rows[] = {{"presents the chosen", certificateFile, keyFile, true},
                {"presents another", temp.Child("other.crt"), temp.Child("other.pem"), false}};
    std::string printed;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        const int serverPort = FreePort();
        OpenSslProcess server({"s_server", "-accept", PortText(serverPort), "-cert", row.certificate, "-key", row.key,
                               "-quiet"},
                              temp.Child(std::string("s_server ") + row.rule + ".txt"));
        const int ready = ConnectWhenOpen(static_cast<uint16_t>(serverPort));
        ASSERT_GE(ready, 0);
        close(ready);
        const int input = FreePort();
        NewAdvancedRule(
            row.rule,
            {{kInputTitle, TcpEndpoint(true, input, false)},
             {kDestinationTitle, TcpEndpoint(false, serverPort, true)},
             {"SSL endpoint settings",
              [](wxDialog& shown) {
                  Tick(shown, "Check the validity of a remote certificate");
                  ClickButton(shown, wxID_OK);
              }},
             {"Select SSL Certificates", PickTheOnlyRow}});
        EXPECT_EQ(IdentifierOf(row.rule, false), L"tcp://127.0.0.1:" + std::to_wstring(serverPort) +
                                                     L"?certificate=anonymous&remote_certificate=" + certificateId);

        const int client = ConnectWhenOpen(static_cast<uint16_t>(input));
        ASSERT_GE(client, 0) << service->Output();
        const std::string line = std::string("plain line to the server that ") + row.rule + "\n";
        ASSERT_TRUE(WriteAll(client, line));
        if (row.accepted) {
            EXPECT_TRUE(server.WaitForOutput(line)) << service->Output();
        } else {
            char byte;
            EXPECT_LE(recv(client, &byte, 1, 0), 0) << "the destination was refused, so the input closes";
            EXPECT_EQ(server.Seen().find(line), std::string::npos);
        }
        close(client);
        printed += server.Seen();
    }
    ExpectNoSecretIn(EverythingLeft(printed));
}
