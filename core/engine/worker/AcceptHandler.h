#pragma once

#include "engine/worker/ServerWorker.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Pointers.h>

#include <ace/Event_Handler.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

namespace Korvane {

class EndpointAddress;
class RuleEndpoint;
namespace Io {
class Proactor;
}

// Serves one accepting input of an active tunnel rule on the worker's reactor. Reference counted: the
// rule table's pointer, the reactor's registration, a pending timer and a pending notification each hold
// it, and the last release closes the acceptor and opens the `closed` latch.
class AcceptHandler : public ACE_Event_Handler
{
public:
    static constexpr ACE_Reactor_Mask WATCHED_EVENTS = READ_MASK | ACCEPT_MASK;

    AcceptHandler(ServerWorker::Implementation& worker, ACE_Reactor& reactor, const RuleEndpoint& ruleEndpoint,
                  SharedPtr<const EndpointAddress> address, std::shared_ptr<ServerWorker::RuleInfo> rule);
    ~AcceptHandler() override;
    AcceptHandler(const AcceptHandler&) = delete;
    AcceptHandler& operator=(const AcceptHandler&) = delete;

    Acceptor& GetAcceptor() const { return *m_acceptor; }
    // Ready once the handler has been destroyed.
    std::shared_future<void> GetClosed() const { return m_closedFuture; }

    ACE_HANDLE get_handle() const override;
    int handle_input(ACE_HANDLE) override;
    // The end of a back-off: the handle is watched again.
    int handle_timeout(const ACE_Time_Value&, const void*) override;
    // The removal, notified with the rule table's reference, which it drops once the handler is off the
    // reactor. Runs only for that notification: the handler watches no exceptional events.
    int handle_exception(ACE_HANDLE) override;
    // Off the reactor's timers and handle set.
    void Deregister();
    // The handle is re-armed here after each event, so that a failing one can stay quiet for a while.
    int resume_handler() override { return ACE_APPLICATION_RESUMES_HANDLER; }

private:
    bool HandleAcceptEvent();

    ServerWorker::Implementation& m_worker;
    std::shared_ptr<ServerWorker::RuleInfo> m_rule;
    SharedPtr<const EndpointAddress> m_address;
    UniquePtr<Acceptor> m_acceptor;
    std::string m_endpointText;
    // The proactor of every connection that writes through the acceptor's own handle; reactor thread only.
    Io::Proactor* m_sharedProactor = nullptr;
    std::promise<void> m_closed;
    std::shared_future<void> m_closedFuture;
};

} // namespace Korvane
