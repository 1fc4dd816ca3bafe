/*
 * Carries the adapter's notifications into wxWidgets events and its error texts into the log.
 */
#include "ServiceAdapterToolkit.h"

#include <wx/log.h>

wxDEFINE_EVENT(SERVICE_ADAPTER_EVENT, ServiceAdapter::Event);

ServiceAdapter::Event::Event(int id) : wxNotifyEvent(SERVICE_ADAPTER_EVENT, id) {}

namespace KorvaneShell {

void QueuedEventSink::Post(ServiceAdapter::EventId id)
{
    // The queue takes ownership of the event.
    wxQueueEvent(&m_handler, new ServiceAdapter::Event(id));
}

void LogErrorReporter::ShowError(const std::wstring& text)
{
    // Passed as an argument, so a percent sign in the text is not read as a format.
    wxLogError("%s", wxString(text));
}

} // namespace KorvaneShell
