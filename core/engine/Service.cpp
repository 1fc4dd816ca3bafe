/*
 * Pairs one service of a rule with its started flag and writes changes of that flag to the debug
 * log. The state sits in an implementation object that the service creates and deletes.
 */
#include <Korvane/Log.h>
#include <Korvane/Service.h>

namespace Korvane {

class Service::Implementation
{
public:
    Implementation(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service)
        : rule(rule), service(service), isStarted(false)
    {
    }

    // Shared ownership keeps the rule alive as long as this object; `service` is a bare reference
    // and adds no lifetime of its own.
    SharedPtr<const ServiceRule> rule;
    const ServiceRule::Service& service;
    bool isStarted;
};

Service::Service(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service)
    : m_implementation(new Implementation(rule, service))
{
}

Service::~Service()
{
    delete m_implementation;
}

const ServiceRule& Service::GetRule() const
{
    return *m_implementation->rule;
}

const ServiceRule::Service& Service::GetService() const
{
    return m_implementation->service;
}

bool Service::IsStarted() const
{
    return m_implementation->isStarted;
}

void Service::SetStarted(bool isStarted)
{
    // The flag is set before any logging, so it holds even when debug logging is off or the text
    // cannot be formatted.
    m_implementation->isStarted = isStarted;
    Singletons::LogPolicy& log = GetLog();
    if (!log.IsDebugRegistrationOn())
        return;
    const std::string format = "%1% service %2%: %3%.";
    std::string text;
    try {
        text = (boost::format(format) % ConvertString(m_implementation->service.name).GetCStr() %
                ConvertString(m_implementation->service.uuid).GetCStr() % (isStarted ? "started" : "stopped"))
                   .str();
    } catch (...) {
        Helpers::AppendFormatError(log, format);
        return;
    }
    log.AppendDebug(text);
}

} // namespace Korvane
