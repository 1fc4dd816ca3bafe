#pragma once

// The update check on a thread of its own, once per run. The thread touches only its copy of the request
// and its result; the result is read after the event arrived and the thread was waited for.

#include "ProgramVersion.h"
#include "UpdateCheck.h"

#include <Korvane/Platform/HttpClient.h>

#include <wx/event.h>
#include <wx/thread.h>

#include <memory>
#include <string>

namespace KorvaneShell {
namespace UpdateChecker {

// Queued (never sent) to the handler when the check has ended, whatever its outcome; identifier 0.
class Event : public wxNotifyEvent
{
public:
    Event();
    wxEvent* Clone() const override { return new Event(*this); }
};

class Thread : public wxThread
{
public:
    // The answer is fetched from the address; `handler` must outlive the thread.
    Thread(const std::string& address, wxEvtHandler& handler);

    // After the thread ended: the check found a version greater than this program's.
    bool IsNewer() const { return m_isFound && IsNewerThanProgram(m_version); }
    const VersionNumbers& GetVersion() const { return m_version; }

    // Any thread: the transfer ends within about a second.
    void Cancel() { m_client.Stop(); }

protected:
    ExitCode Entry() override;

private:
    const std::string m_address;
    wxEvtHandler& m_handler;
    Korvane::Platform::HttpClient m_client;
    bool m_isFound = false;
    VersionNumbers m_version;
};

// Owns the running thread. Destroying it cancels the transfer and waits for the thread, which no longer
// waits for the network: quitting during a check that hangs ends within about a second.
class Holder
{
public:
    explicit Holder(std::unique_ptr<Thread> thread);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Waits for the thread to end; then the result may be read.
    Thread& Wait();

private:
    std::unique_ptr<Thread> m_thread;
    bool m_isJoined = false;
};

// Starts the check of the update service at `base` (/Web/UpdateService); null when no thread can run, and
// then no event comes.
std::unique_ptr<Holder> Start(const wxString& base, const UpdateRequest& request, wxEvtHandler& handler);

} // namespace UpdateChecker
} // namespace KorvaneShell

wxDECLARE_EVENT(KORVANE_UPDATE_CHECK_EVENT, KorvaneShell::UpdateChecker::Event);
