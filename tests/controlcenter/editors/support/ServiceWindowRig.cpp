/*
 * Runs the service window against a real or scripted service and checks its rules by moving bytes
 * through them. Open starts the service and passes its endpoint to OpenOn, which writes the
 * registry file before it builds the window; Seed and FetchRules then use adapters of their own,
 * beside the window's connection. The pipe and port helpers retry for a while because a listener
 * may appear later than the rule that asks for it. Descriptors they return belong to the caller,
 * who has to close them.
 */
#include "ServiceWindowRig.h"

#include "GuiTesting.h"
#include "LoopbackServers.h"
#include "LoopbackSockets.h"
#include "TimedRead.h"

#include "AdapterList.h"
#include "EditorSeamsWx.h"
#include "RuleDlg.h"
#include "ServiceWindow.h"

#include <ServiceAdapter.h>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>

namespace KorvaneTest {

namespace {

// The pipe module's socket of that name in the folder: lower case, behind "p_".
sockaddr_un PipeAddress(const std::string& folder, const std::string& name)
{
    // Name "Echo" in folder "/tmp/t" gives "/tmp/t/p_echo". The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    std::string path = folder + "/p_";
    for (char c : name)
        path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds, so the zero from the initialisation still
    // ends the path; a longer path is cut.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    return address;
}

// The attempt's descriptor once it gives one, trying for five seconds; -1 after that.
template <typename Attempt>
int WithinSeconds(Attempt attempt)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Tried before the deadline is looked at, so there is at least one attempt, and a success
        // is returned even when it comes late.
        const int handle = attempt();
        if (handle >= 0 || std::chrono::steady_clock::now() > deadline)
            return handle;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

void ServiceWindowRig::TearDown()
{
    // Destroy only marks the frame for deletion; the base TearDown's idle pass deletes it. The
    // service therefore stops after that, while the window still had it to talk to on closing.
    if (frame != nullptr)
        frame->Destroy();
    EditorDialogTest::TearDown();
    if (service)
        service->Stop(10);
}

void ServiceWindowRig::Drive(const wxString& title, DialogScript::Action action)
{
    // The check runs right after the action, inside the dialog's own modal loop. An action that
    // ended the dialog leaves IsModal false; otherwise the captured warnings go into the failure,
    // as they often name the refused field.
    script.Drive(title, [this, action](wxDialog& dialog) {
        action(dialog);
        if (!dialog.IsModal())
            return;
        ADD_FAILURE() << dialog.GetTitle().utf8_string()
                      << " stayed open; warnings: " << ::testing::PrintToString(Warnings());
        dialog.EndModal(wxID_CANCEL);
    });
}

void ServiceWindowRig::Open()
{
    // Fails when the folder exists, so Open works once per test. The environment variables naming
    // the folder and the registry file were set when the fixture's members were built, before the
    // service starts.
    ASSERT_EQ(mkdir(pipeFolder.c_str(), 0700), 0);
    service.reset(new ServiceInstance());
    OpenOn(service->Endpoint());
    // A failed assertion in OpenOn returns from OpenOn only. Without this check the code below
    // could go on with a window that never connected.
    if (HasFatalFailure())
        return;
    if (window->GetStateKind() == KorvaneShell::STATE_STOPPED)
        window->StartService();
    ASSERT_TRUE(PumpUntil([&] { return window->GetStateKind() == KorvaneShell::STATE_STARTED; }, 30))
        << service->Output();
}

void ServiceWindowRig::OpenOn(const std::string& endpoint)
{
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the window is built.
    std::ofstream(temp.Child("registry.ini")) << "[SOFTWARE\\Korvane\\Service]\nInstanceEndpoint=" << endpoint
                                              << "\n";
    frame = new wxFrame(nullptr, wxID_ANY, "Rule editors", wxPoint(0, 0), wxSize(800, 500));
    window = new KorvaneShell::ServiceWindow(frame, "ServiceWindow", config, theme, editors);
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] {
        // Started and stopped both show that the service has answered; Open starts a stopped
        // engine itself.
        const KorvaneShell::StateKind kind = window->GetStateKind();
        return kind == KorvaneShell::STATE_STARTED || kind == KorvaneShell::STATE_STOPPED;
    }, 30));
}

Korvane::RuleSet ServiceWindowRig::FetchRules()
{
    ServiceAdapter adapter(wxString::FromUTF8(service->Endpoint()).ToStdWstring());
    Korvane::RuleSet rules;
    adapter.GetRuleSet(rules);
    return rules;
}

void ServiceWindowRig::Seed(const Korvane::RuleSet& rules)
{
    ServiceAdapter adapter(wxString::FromUTF8(service->Endpoint()).ToStdWstring());
    ASSERT_TRUE(adapter.UpdateRules(rules)) << service->Output();
    // Compares counts, not names, so rows listed earlier count too.
    ASSERT_TRUE(PumpUntil([&] { return window->GetRules().size() >= rules.GetSize(); }, 30));
}

int ServiceWindowRig::AdapterEntry(const std::wstring& id)
{
    std::vector<kors__NetworkAdapterInfo> records;
    window->GetService().GetNetworkAdapters(true, records);
    std::vector<Editors::NetworkAdapter> listed;
    for (const kors__NetworkAdapterInfo& record : records)
        listed.push_back(Editors::ToNetworkAdapter(record));
    // Takes the records through the editors' own conversion and list building, so the index found
    // here matches the position in their choices even where that list differs from the service's.
    const std::vector<Editors::NetworkAdapter> entries = Editors::DialogAdapterList(listed);
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
        if (Editors::IsSameAdapterId(entries[entry].id, id))
            return static_cast<int>(entry);
    }
    return -1;
}

void ServiceWindowRig::SelectRule(const std::wstring& name)
{
    KorvaneShell::RuleListCtrl& list = window->GetRuleList();
    ASSERT_TRUE(PumpUntil([&] { return list.FindItem(-1, name) != wxNOT_FOUND; }, 30)) << "no rule listed so";
    // Sets the state of each row, not just the wanted one, so an earlier selection is cleared.
    for (long row = 0; row < list.GetItemCount(); ++row)
        list.SetItemState(row, list.GetItemText(row).ToStdWstring() == name ? wxLIST_STATE_SELECTED : 0,
                          wxLIST_STATE_SELECTED);
    ASSERT_NE(list.GetSelectedRule(), nullptr);
    ASSERT_EQ(std::wstring(list.GetSelectedRule()->GetName().GetCStr()), name);
}

void NameRule(wxDialog& dialog, const wxString& name)
{
    auto* field = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(RuleDlg::ID_RULE_NAME));
    ASSERT_NE(field, nullptr);
    // ChangeValue sends no text event, unlike SetValue, so handlers of that event don't run.
    field->ChangeValue(name);
}

const Korvane::TunnelRule* FindRule(const Korvane::RuleSet& rules, const std::wstring& name)
{
    for (uint32_t i = 0; i < rules.GetTunnels().GetSize(); ++i) {
        // The pointer leads into the caller's set, so keep the set in a variable; one from a
        // temporary would dangle after the statement.
        if (rules.GetTunnels()[i].GetName().GetCStr() == name)
            return &rules.GetTunnels()[i];
    }
    return nullptr;
}

int ConnectWhenOpen(uint16_t port)
{
    return WithinSeconds([port] { return Connect(port); });
}

int ServiceWindowRig::ConnectPipe(const std::string& name) const
{
    const sockaddr_un address = PipeAddress(pipeFolder, name);
    return WithinSeconds([&address] {
        // A fresh socket for each attempt, since the state of a socket after a failed connect is
        // unspecified. Failed ones are closed here so that retries don't pile up descriptors.
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return client;
        close(client);
        return -1;
    });
}

int ServiceWindowRig::ListenOnPipe(const std::string& name) const
{
    const sockaddr_un address = PipeAddress(pipeFolder, name);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind creates the socket file, so it fails when the folder is missing or the name is already
    // taken, and the caller gets -1.
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

std::string EveryByte()
{
    std::string payload;
    // Four rounds of 256 values make 1024 bytes, small enough for a single datagram.
    for (int round = 0; round < 4; ++round) {
        for (int value = 0; value < 256; ++value)
            payload += static_cast<char>(value);
    }
    return payload;
}

std::string TcpRoundTrip(uint16_t port)
{
    const int client = ConnectWhenOpen(port);
    if (client < 0)
        return "(refused)";
    const std::string payload = EveryByte();
    std::string back;
    // A failed write leaves the result empty, which tells it from "(refused)", where no connection
    // came about.
    if (WriteAll(client, payload))
        back = ReadWithin(client, payload.size());
    close(client);
    return back;
}

std::string UdpRoundTrip(uint16_t port)
{
    const int client = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = LoopbackAddress(port);
    const std::string payload = EveryByte();
    sendto(client, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    // One datagram: a read for more would wait out its time.
    std::string back(65536, '\0');
    pollfd readable{client, POLLIN, 0};
    // Ten seconds without an answer, or a failed receive, give -1 and so an empty string.
    const ssize_t size = poll(&readable, 1, 10000) == 1 ? recv(client, &back[0], back.size(), 0) : -1;
    close(client);
    back.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return back;
}

UdpEchoServer::UdpEchoServer() : m_handle(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    // Port 0 lets the system pick a free port, which getsockname then reads back. The thread
    // starts last, so the port is known before any datagram is handled.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof(address);
    bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        char buffer[65536];
        while (!m_isStopping) {
            pollfd readable{m_handle, POLLIN, 0};
            // The 50 ms limit lets the loop look at the stop flag even when nothing arrives, which
            // bounds the destructor's wait.
            if (poll(&readable, 1, 50) <= 0)
                continue;
            sockaddr_in sender{};
            socklen_t senderLength = sizeof(sender);
            const ssize_t size =
                recvfrom(m_handle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (size >= 0)
                sendto(m_handle, buffer, static_cast<std::size_t>(size), 0, reinterpret_cast<const sockaddr*>(&sender),
                       senderLength);
        }
    });
}

UdpEchoServer::~UdpEchoServer()
{
    // The order matters: the thread uses the socket until it has been joined, so the handle is
    // closed last.
    m_isStopping = true;
    m_thread.join();
    close(m_handle);
}

} // namespace KorvaneTest
