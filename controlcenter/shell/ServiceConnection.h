#pragma once

#include <ServiceAdapter.h>

#include <functional>
#include <memory>
#include <string>

namespace KorvaneShell {

class Config;

// The service window's adapter: made on first use with the log times the last run saved, renewed in place
// for a changed endpoint while it is not connected, never while one of its requests waits (a handler run
// from the wait could otherwise free the adapter under the request). Saves the log times when it goes.
class ServiceConnection
{
public:
    // endpoint: read again whenever the adapter is not connected. The settings' wait indicator and error
    // reporter, when given, outlive this object.
    ServiceConnection(ServiceAdapter::EventSink& sink, Config& config, std::function<std::string()> endpoint,
                      const ServiceAdapter::Settings& settings);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    ServiceAdapter& Get();
    // The adapter's last known error and warning times into the configuration.
    void SaveLastKnownLogTimes();
    // Whether a request shows its wait right now.
    bool IsWaiting() const { return m_waits.Depth() != 0; }

private:
    // Passes the wait on and counts the waits open, nested ones included.
    class WaitCounter : public ServiceAdapter::WaitIndicator
    {
    public:
        explicit WaitCounter(ServiceAdapter::WaitIndicator* inner) : m_inner(inner) {}
        void Show(const std::wstring& text) override;
        void Pulse() override;
        void Close() override;
        unsigned Depth() const { return m_depth; }

    private:
        ServiceAdapter::WaitIndicator* m_inner;
        unsigned m_depth = 0;
    };

    ServiceAdapter::EventSink& m_sink;
    Config& m_config;
    std::function<std::string()> m_endpoint;
    WaitCounter m_waits;
    ServiceAdapter::Settings m_settings;
    std::unique_ptr<ServiceAdapter> m_adapter;
};

} // namespace KorvaneShell
