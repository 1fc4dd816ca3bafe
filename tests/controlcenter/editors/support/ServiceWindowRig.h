#pragma once

// The service window in a frame with the program's own rule editors, over a real korvane-service (its own
// data folder, a free loopback port) or a scripted fake, found through the test's registry file; a pipe
// folder the test shares with the service. Dialogs follow the fixture's script.

#include "EditorDialogTest.h"

#include "Config.h"
#include "DialogEditors.h"
#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"
#include "Theme.h"

#include <Korvane/RuleSet.h>
#include <Korvane/Rules.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class wxFrame;

namespace KorvaneShell {
class ServiceWindow;
}

namespace KorvaneTest {

class ServiceWindowRig : public EditorDialogTest
{
protected:
    // The window goes before the configuration it writes on closing; the service last.
    void TearDown() override;

    // The script's next step, after which the dialog must have ended: one its action left open (a field
    // the action missed, a check that refused) fails the test and is cancelled instead of waiting forever.
    void Drive(const wxString& title, DialogScript::Action action);
    // Starts the service (variables a derived fixture set are in place by then) and opens the window on
    // it, waiting until the window is connected to a running engine.
    void Open();
    // The window on that endpoint, once connected.
    void OpenOn(const std::string& endpoint);
    // The service's rules as a client of the test's own fetches them.
    Korvane::RuleSet FetchRules();
    // Puts the rules on the service and waits until the window lists them.
    void Seed(const Korvane::RuleSet& rules);
    // The entry of the adapter of that id in the editors' adapter choices, as the service lists its
    // adapters now; -1 when it lacks one.
    int AdapterEntry(const std::wstring& id);
    // A client of the service's named pipe of that name, trying for a few seconds; -1 when nothing
    // listens there.
    int ConnectPipe(const std::string& name) const;
    // A listening socket where the pipe module finds the named pipe of that name.
    int ListenOnPipe(const std::string& name) const;
    // Exactly the list's row of the rule of that name selected, once the window lists it.
    void SelectRule(const std::wstring& name);

    TempFolder temp;
    const std::string pipeFolder = temp.Child("pipes");
    const ScopedEnvironment pipes{"KORVANE_PIPE_DIR", pipeFolder.c_str()};
    const ScopedEnvironment registry{"KORVANE_REGISTRY_FILE", temp.Child("registry.ini").c_str()};
    KorvaneShell::Config config{temp.Child("KorCC.ini")};
    const KorvaneShell::Theme theme;
    KorvaneShell::DialogEditors editors{config, theme};
    std::unique_ptr<ServiceInstance> service;
    wxFrame* frame = nullptr;
    KorvaneShell::ServiceWindow* window = nullptr;
};

// The rule dialog's name field takes the text.
void NameRule(wxDialog& dialog, const wxString& name);
// The rule of that name; null when the set has none.
const Korvane::TunnelRule* FindRule(const Korvane::RuleSet& rules, const std::wstring& name);

// A client of 127.0.0.1:port, trying for a few seconds; -1 when the port keeps refusing.
int ConnectWhenOpen(uint16_t port);
// The bytes that come back from a TCP peer on 127.0.0.1:port for a payload of every byte value, sent
// after the port accepts (waiting a few seconds for it); "(refused)" when it never does.
std::string TcpRoundTrip(uint16_t port);
// The same for one datagram from a socket of the test's own.
std::string UdpRoundTrip(uint16_t port);
// A payload of every byte value, a few times over.
std::string EveryByte();

// Sends back every datagram to its sender until destroyed.
class UdpEchoServer
{
public:
    UdpEchoServer();
    ~UdpEchoServer();
    UdpEchoServer(const UdpEchoServer&) = delete;
    UdpEchoServer& operator=(const UdpEchoServer&) = delete;

    uint16_t Port() const { return m_port; }

private:
    int m_handle;
    uint16_t m_port = 0;
    std::atomic<bool> m_isStopping{false};
    std::thread m_thread;
};

} // namespace KorvaneTest
