#include "engine/worker/AcceptHandler.h"

#include "engine/tunnel/TunnelTexts.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Endpoint.h>
#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>

#include <ace/Reactor.h>

#include <exception>

namespace Korvane {

namespace {

// A failing accept is retried after this pause rather than at once: a level-triggered handle that keeps
// failing (no descriptors left) would otherwise spin and flood the log.
const ACE_Time_Value BACK_OFF(0, 100 * 1000);

// The really opened identifier (with the port the system chose) beside the configured one, or the
// identifier once, after a blank, when both are the same.
std::string DescribeEndpoint(Acceptor& acceptor, const EndpointAddress& configured)
{
    const std::string configuredText = DescribeAddress(configured);
    const std::string realText = DescribeAddress(*acceptor.GetLocalAddress());
    if (realText == configuredText)
        return " \"" + configuredText + "\"";
    return "\"" + realText + "\" (" + configuredText + ")";
}

} // namespace

AcceptHandler::AcceptHandler(ServerWorker::Implementation& worker, ACE_Reactor& reactor,
                             const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> address,
                             std::shared_ptr<ServerWorker::RuleInfo> rule)
    : ACE_Event_Handler(&reactor, 0),
      m_worker(worker),
      m_rule(std::move(rule)),
      m_address(std::move(address)),
      m_acceptor(m_address->OpenForIncomingConnections(ruleEndpoint, m_address)),
      m_closedFuture(m_closed.get_future().share())
{
    reference_counting_policy().value(Reference_Counting_Policy::ENABLED);
    Singletons::LogPolicy& log = GetLog();
    try {
        m_endpointText = DescribeEndpoint(*m_acceptor, *m_address);
    } catch (...) {
        m_endpointText = " \"" + DescribeAddress(*m_address) + "\"";
    }
    if (log.IsInfoRegistrationOn())
        log.AppendInfo("Endpoint " + m_endpointText + " opened for incoming connections - " +
                       std::to_string(m_acceptor->GetInstanceId()));
}

AcceptHandler::~AcceptHandler()
{
    try {
        Singletons::LogPolicy& log = GetLog();
        if (log.IsInfoRegistrationOn())
            log.AppendInfo("Closing incoming connections endpoint " + m_endpointText + " - " +
                           std::to_string(m_acceptor->GetInstanceId()));
        m_acceptor.Reset();
    } catch (...) {
        // The handler goes either way.
    }
    m_closed.set_value();
}

ACE_HANDLE AcceptHandler::get_handle() const
{
    return m_acceptor->GetIoHandle().handle;
}

int AcceptHandler::handle_input(ACE_HANDLE)
{
    if (HandleAcceptEvent())
        reactor()->resume_handler(this);
    else
        reactor()->schedule_timer(this, nullptr, BACK_OFF);
    return 0;
}

int AcceptHandler::handle_timeout(const ACE_Time_Value&, const void*)
{
    reactor()->resume_handler(this);
    return 0;
}

int AcceptHandler::handle_exception(ACE_HANDLE)
{
    Deregister();
    remove_reference();
    return 0;
}

void AcceptHandler::Deregister()
{
    reactor()->cancel_timer(this);
    reactor()->remove_handler(this, WATCHED_EVENTS | DONT_CALL);
}

// No failure leaves the callback: an exception thrown through the reactor would leave the handle
// disarmed for good. Every failure is logged and the handle rests before it is watched again.
bool AcceptHandler::HandleAcceptEvent()
{
    Singletons::LogPolicy& log = GetLog();
    try {
        m_worker.AcceptConnection(*m_acceptor, m_rule, m_sharedProactor);
        return true;
    } catch (const LocalException& e) {
        log.AppendError(Ansi(e.GetWhat()));
    } catch (const std::exception& e) {
        log.AppendError(e.what());
    } catch (...) {
        log.AppendSystemError("Unknown system error occurred in the connection accepting process.");
    }
    return false;
}

} // namespace Korvane
