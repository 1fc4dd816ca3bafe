#pragma once

#include <ServiceAdapter.h>

#include <wx/event.h>

// The toolkit's forms of the adapter's seams. The event's identifier is one of ServiceAdapter::EventId.
class ServiceAdapter::Event : public wxNotifyEvent
{
public:
    explicit Event(int id);
    wxEvent* Clone() const override { return new Event(*this); }
};

wxDECLARE_EVENT(SERVICE_ADAPTER_EVENT, ServiceAdapter::Event);

namespace KorvaneShell {

// Queues each id from the polling thread to the handler, for the GUI thread; the handler must outlive
// the adapter that posts.
class QueuedEventSink : public ServiceAdapter::EventSink
{
public:
    explicit QueuedEventSink(wxEvtHandler& handler) : m_handler(handler) {}
    void Post(ServiceAdapter::EventId id) override;

private:
    wxEvtHandler& m_handler;
};

// A failed request's text in the toolkit's error log, as it is.
class LogErrorReporter : public ServiceAdapter::ErrorReporter
{
public:
    void ShowError(const std::wstring& text) override;
};

} // namespace KorvaneShell
