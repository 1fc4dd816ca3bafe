/*
 * Runs one HTTP version query on a joinable thread and tells an event handler when it has ended.
 * Start builds the address, launches the thread and hands it to a Holder; Entry stores the result
 * and then queues the event. The receiver calls Holder::Wait before reading the result, since the
 * event is queued while the thread is still running.
 */
#include "UpdateChecker.h"

wxDEFINE_EVENT(KORVANE_UPDATE_CHECK_EVENT, KorvaneShell::UpdateChecker::Event);

namespace KorvaneShell {
namespace UpdateChecker {

namespace {

Korvane::Platform::HttpClient::Settings CheckSettings()
{
    Korvane::Platform::HttpClient::Settings settings;
    settings.userAgent = "Korvane Control Center/" + FullVersionText(kProgramVersion).utf8_string();
    settings.connectTimeoutMs = 10000;
    settings.totalTimeoutMs = 30000;
    settings.answerLimit = 64 * 1024;
    return settings;
}

} // namespace

Event::Event() : wxNotifyEvent(KORVANE_UPDATE_CHECK_EVENT, 0)
{
}

Thread::Thread(const std::string& address, wxEvtHandler& handler)
    : wxThread(wxTHREAD_JOINABLE), m_address(address), m_handler(handler), m_client(CheckSettings())
{
}

wxThread::ExitCode Thread::Entry()
{
    // Failures of any kind end silently: nothing is found, and the event still goes out.
    try {
        VersionNumbers version;
        if (FetchAnswerVersion(m_client, m_address, version)) {
            m_version = version;
            m_isFound = true;
        }
    } catch (...) {
        m_isFound = false;
    }
    wxQueueEvent(&m_handler, new Event());
    return nullptr;
}

Holder::Holder(std::unique_ptr<Thread> thread) : m_thread(std::move(thread))
{
}

Holder::~Holder()
{
    // Cancel comes first; otherwise the wait could last as long as the transfer's own time limit
    // of 30 seconds.
    m_thread->Cancel();
    Wait();
}

Thread& Holder::Wait()
{
    // A joinable wxThread may be waited for only once, and the destructor comes here again after
    // an explicit Wait.
    if (!m_isJoined) {
        m_thread->Wait();
        m_isJoined = true;
    }
    return *m_thread;
}

std::unique_ptr<Holder> Start(const wxString& base, const UpdateRequest& request, wxEvtHandler& handler)
{
    std::unique_ptr<Thread> thread(new Thread(UpdateCheckAddress(base, request), handler));
    if (thread->Run() != wxTHREAD_NO_ERROR)
        return nullptr;
    return std::unique_ptr<Holder>(new Holder(std::move(thread)));
}

} // namespace UpdateChecker
} // namespace KorvaneShell
