/*
 * Hands out one adapter object that callers may keep a reference to: Get creates it on demand and
 * later resets that same object when the endpoint text differs. The adapter's waits run through
 * m_waits to the caller's indicator, and their depth tells Get when the adapter must be left as it
 * is.
 */
#include "ServiceConnection.h"

#include "Config.h"

#include <wx/string.h>

namespace KorvaneShell {

void ServiceConnection::WaitCounter::Show(const std::wstring& text)
{
    ++m_depth;
    if (m_inner != nullptr)
        m_inner->Show(text);
}

void ServiceConnection::WaitCounter::Pulse()
{
    if (m_inner != nullptr)
        m_inner->Pulse();
}

void ServiceConnection::WaitCounter::Close()
{
    if (m_inner != nullptr)
        m_inner->Close();
    // Counted down after the inner Close, so the wait still counts as open for whatever the inner
    // indicator runs.
    --m_depth;
}

ServiceConnection::ServiceConnection(ServiceAdapter::EventSink& sink, Config& config,
                                     std::function<std::string()> endpoint, const ServiceAdapter::Settings& settings)
    : m_sink(sink), m_config(config), m_endpoint(std::move(endpoint)), m_waits(settings.waitIndicator),
      m_settings(settings)
{
    // The adapter gets the counter in place of the caller's indicator; without this IsWaiting
    // would stay false.
    m_settings.waitIndicator = &m_waits;
}

ServiceConnection::~ServiceConnection()
{
    if (m_adapter)
        SaveLastKnownLogTimes();
}

ServiceAdapter& ServiceConnection::Get()
{
    if (m_adapter && (m_adapter->IsConnected() || IsWaiting()))
        return *m_adapter;
    const std::wstring endpoint = wxString::FromUTF8(m_endpoint()).ToStdWstring();
    if (m_adapter && m_adapter->GetEndpoint() == endpoint)
        return *m_adapter;
    // Saved before the times are read back below, so the reset adapter goes on from its own latest
    // times.
    if (m_adapter)
        SaveLastKnownLogTimes();
    const int64_t errorTime = m_config.ReadTime(Keys::kLastKnownLogError);
    const int64_t warnTime = m_config.ReadTime(Keys::kLastKnownLogWarn);
    if (m_adapter)
        m_adapter->Reset(&m_sink, endpoint, errorTime, warnTime);
    else
        m_adapter.reset(new ServiceAdapter(&m_sink, endpoint, errorTime, warnTime, m_settings));
    return *m_adapter;
}

void ServiceConnection::SaveLastKnownLogTimes()
{
    m_config.WriteTime(Keys::kLastKnownLogError, m_adapter->GetLastKnownErrorTime());
    m_config.WriteTime(Keys::kLastKnownLogWarn, m_adapter->GetLastKnownWarnTime());
}

} // namespace KorvaneShell
