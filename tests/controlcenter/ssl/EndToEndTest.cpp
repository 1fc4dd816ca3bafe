/*
 * Takes a certificate from the dialogs to real connections: it is generated, saved and installed
 * through the user interface, then used in a tunnel rule of a running service. GenerateAndInstall
 * gives the certificate's id, which the tests put into an endpoint identifier; RuleSetXml wraps
 * that into a rule and Activate sends it and waits for the port. The openssl program plays the far
 * end, as client in one test and as server in the other, using the files saved from the result
 * dialog.
 */
#include "CertificateGeneration.h"
#include "CertificateTexts.h"
#include "ChosenFiles.h"
#include "SslCertificateListDlg.h"
#include "SslEndpointSettingsDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "LoopbackSockets.h"
#include "LoopbackTcp.h"
#include "OpenSslProcess.h"
#include "ServiceInstance.h"
#include "TempFolder.h"

#include <Korvane/RuleSet.h>

#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace KorvaneSsl;
using namespace KorvaneTest;

namespace {

// Sends back whatever each client sends, until it closes (or the server ends).
class EchoServer
{
public:
    EchoServer() : m_accepting([this] { Accept(); }) {}
    // The order matters. Closing the listener ends the accept loop, and after the join nothing
    // adds to the two lists any more, so they need no lock. The shutdown wakes threads blocked in
    // recv, and the descriptors are closed only once those threads have ended, so that no thread
    // can use a number the system has given out again.
    ~EchoServer()
    {
        m_listener.Close();
        m_accepting.join();
        for (const int client : m_clients)
            shutdown(client, SHUT_RDWR);
        for (std::thread& serving : m_serving)
            serving.join();
        for (const int client : m_clients)
            close(client);
    }
    uint16_t Port() const { return m_listener.Port(); }

private:
    void Accept()
    {
        for (int client; (client = m_listener.Accept()) >= 0;) {
            m_clients.push_back(client);
            // The descriptor is captured by value because the loop variable changes with the next
            // client.
            m_serving.emplace_back([client] {
                char buffer[4096];
                for (ssize_t size; (size = recv(client, buffer, sizeof(buffer), 0)) > 0;)
                    Http::SendAll(client, std::string(buffer, static_cast<std::size_t>(size)));
            });
        }
    }

    Http::Listener m_listener;
    std::vector<int> m_clients;
    std::vector<std::thread> m_serving;
    // Must stay the last member: the thread starts during construction and uses the listener and
    // both lists at once.
    std::thread m_accepting;
};

std::wstring Wide(const std::string& text)
{
    return wxString::FromUTF8(text).ToStdWstring();
}

// One tunnel rule from an accepting TCP input to a TCP destination.
std::wstring RuleSetXml(const std::string& input, const std::string& destination)
{
    // The identifiers go into the XML attributes as they are, so the caller has to escape them,
    // for example by writing & as &amp;.
    return Wide("<?xml version=\"1.0\"?><RuleSet Version=\"2.1\"><TunnelRule Name=\"Secured\" IsEnabled=\"true\" "
                "ErrorsTreatment=\"error\" Uuid=\"7A0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A51\"><FilterSet/><InputSet>"
                "<Endpoint Uuid=\"7A0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A52\"><CombinedAddress ResourceIdentifier=\"" +
                input + "\" IsAcceptor=\"true\"/></Endpoint></InputSet><DestinationSet><Endpoint "
                "Uuid=\"7A0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A53\"><CombinedAddress ResourceIdentifier=\"" +
                destination + "\"/></Endpoint></DestinationSet></TunnelRule></RuleSet>");
}

// The probe is a real connection that is closed at once, so the probed server sees a client that
// sends nothing.
bool Accepts(uint16_t port)
{
    const int handle = Http::ConnectLoopback(port);
    if (handle < 0)
        return false;
    close(handle);
    return true;
}

// The user's way to a certificate: Generate with the common name, save key and certificate from the
// result, Install; then the select-one picker offers it.
class SslEndToEnd : public ::testing::Test
{
protected:
    SslEndToEnd() : context(Wide(service.Endpoint())) {}

    // Returns the id of the installed certificate, or an empty string if the picker didn't show
    // exactly one row; callers must check for that. The two handlers for the generation dialogs
    // are set up first, as both dialogs run inside the single click on Generate.
    std::wstring GenerateAndInstall()
    {
        SslCertificateListDlg manager(0, context, nullptr);
        WhenModal("New SSL Certificate", [](wxDialog& shown) {
            for (wxWindow* child : shown.GetChildren()) {
                // The first text control among the children is taken as the common name, so the
                // test depends on the order in which the dialog creates its fields.
                if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child)) {
                    text->ChangeValue("127.0.0.1");
                    break;
                }
            }
            Click(shown, wxID_OK);
        });
        WhenModal("SSL Certificate", [&](wxDialog& result) {
            // The paths must be ready before the clicks that save. Saving comes before OK because
            // installing with an unsaved key would first raise a question.
            context.prompts.paths = {wxString::FromUTF8(temp.Child("saved.crt")), wxString::FromUTF8(temp.Child("saved.pem"))};
            Click(result, 2);
            Click(result, 0);
            Click(result, wxID_OK);
        });
        Click(manager, SslCertificateListDlg::ID_GENERATE);
        EXPECT_TRUE(context.serviceErrors.empty());

        std::wstring id;
        WhenModal("Select SSL Certificate", [&](wxDialog& list) {
            auto& picker = dynamic_cast<SslCertificateListDlg&>(list);
            wxListCtrl* rows = nullptr;
            // Keeps the first list control found and passes over later ones.
            for (wxWindow* child : list.GetChildren())
                rows = rows != nullptr ? rows : dynamic_cast<wxListCtrl*>(child);
            if (rows != nullptr && rows->GetItemCount() == 1) {
                rows->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                id = picker.GetSelectedIds().at(0);
            }
            // Closes the picker even when no row was selected, since the click that opened it
            // would otherwise never return.
            list.EndModal(wxID_OK);
        });
        SslEndpointSettingsDlg settings(true, Korvane::BasicString<wchar_t>(L""),
                                        Korvane::Collection<Korvane::BasicString<wchar_t>>(), nullptr, context);
        Click(settings, SslEndpointSettingsDlg::ID_SELECT_CERTIFICATE);
        EXPECT_EQ(id, std::wstring(settings.GetCertificateId().GetCStr()));
        return id;
    }

    // Sends the rule and waits until its input accepts.
    bool Activate(uint16_t input, const std::string& inputIdentifier, const std::string& destination)
    {
        if (!context.GetAdapter().UpdateRules(Korvane::RuleSet(
                Korvane::BasicString<wchar_t>(RuleSetXml(inputIdentifier, destination).c_str()))))
            return false;
        // Waits at most 250 times 20 ms, about 5 seconds, plus the time of the probes. The result
        // comes from one more probe after the loop.
        for (int attempt = 0; attempt < 250 && !Accepts(input); ++attempt)
            usleep(20000);
        return Accepts(input);
    }

    // Declared before the context, which is constructed from this service's endpoint.
    ServiceInstance service;
    SslTestContext context;
    WxLogCapture log;
    TempFolder temp;
};

} // namespace

// An openssl client that trusts only the saved certificate reaches a loopback echo through the input
// that presents it.
TEST_F(SslEndToEnd, AGeneratedCertificateServesASecuredInput)
{
    const std::wstring id = GenerateAndInstall();
    ASSERT_FALSE(id.empty());
    EchoServer echo;
    const uint16_t input = UnusedLoopbackPort();
    ASSERT_TRUE(Activate(input, "tcp://127.0.0.1:" + std::to_string(input) + "?certificate=" + wxString(id).utf8_string(),
                         "tcp://127.0.0.1:" + std::to_string(echo.Port())))
        << ReadFile(service.LogFile());

    // By default s_client reports a failed verification and carries on; -verify_return_error makes
    // it end the handshake, so the echo below also proves that the certificate was accepted.
    OpenSslProcess client({"s_client", "-connect", "127.0.0.1:" + std::to_string(input), "-CAfile",
                           temp.Child("saved.crt"), "-verify_return_error", "-quiet"},
                          temp.Child("s_client.txt"));
    client.Send("through the secured input\n");
    EXPECT_TRUE(client.WaitForOutput("through the secured input")) << ReadFile(temp.Child("s_client.txt"))
                                                                   << ReadFile(service.LogFile());
}

// The same certificate as the remote certificate of a destination: a server presenting it is accepted,
// one presenting another certificate is refused.
TEST_F(SslEndToEnd, AGeneratedCertificateIsTheOnlyOneADestinationAccepts)
{
    const std::wstring id = GenerateAndInstall();
    ASSERT_FALSE(id.empty());
    // The other certificate carries the same common name, so a check by name alone would accept it
    // and fail the second row.
    GenerationInput otherInput;
    otherInput.subject.commonName = "127.0.0.1";
    otherInput.issuerCommonName = "127.0.0.1";
    const GenerationOutput other = Generate(GenerationKind::Certificate, otherInput);
    ASSERT_TRUE(other.Succeeded());
    WriteChosenFile(wxString::FromUTF8(temp.Child("other.crt")), ToPemBytes(other.certificate), kPublicFileMode);
    WriteChosenFile(wxString::FromUTF8(temp.Child("other.pem")), ToPemBytes(other.privateKey), kSecretFileMode);

    const struct
    {
        const char* name;
        bool accepted;
    } rows[] = {{"saved", true}, {"other", false}};
    char tail = '0';
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const uint16_t serverPort = UnusedLoopbackPort();
        OpenSslProcess server({"s_server", "-accept", std::to_string(serverPort), "-cert",
                               temp.Child(std::string(row.name) + ".crt"), "-key",
                               temp.Child(std::string(row.name) + ".pem"), "-quiet"},
                              temp.Child(std::string("s_server-") + row.name + ".txt"));
        for (int attempt = 0; attempt < 250 && !Accepts(serverPort); ++attempt)
            usleep(20000);
        // A fresh port for each row keeps the wait in Activate from being satisfied by the
        // previous row's input.
        const uint16_t input = UnusedLoopbackPort();
        ASSERT_TRUE(Activate(input, "tcp://127.0.0.1:" + std::to_string(input),
                             "tcp://127.0.0.1:" + std::to_string(serverPort) +
                                 "?certificate=anonymous&amp;remote_certificate=" + wxString(id).utf8_string()))
            << ReadFile(service.LogFile());
        // Each row sends a different line, ending in 1 and then 2, so output can't be mistaken for
        // that of the other row.
        ++tail;
        // The client speaks plain TCP to the input; only the connection from the service to the
        // destination is secured.
        const int client = Http::ConnectLoopback(input);
        ASSERT_GE(client, 0);
        const std::string line = std::string("plain line ") + tail + "\n";
        Http::SendAll(client, line);
        if (row.accepted)
            EXPECT_TRUE(server.WaitForOutput(line)) << ReadFile(service.LogFile());
        else {
            char byte;
            // Both an orderly close (0) and a reset (-1) count as refused. The next check makes
            // sure that the line didn't reach the server either.
            EXPECT_LE(recv(client, &byte, 1, 0), 0) << "the destination was refused, the input closed";
            EXPECT_EQ(std::string::npos, server.Seen().find(line));
        }
        close(client);
    }
}
