#include "engine/worker/AcceptHandler.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Error.h>
#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

#include <cerrno>

namespace Korvane {

namespace {

const ACE_Reactor_Mask ACCEPT_EVENTS = ACE_Event_Handler::READ_MASK | ACE_Event_Handler::ACCEPT_MASK;

} // namespace

std::shared_ptr<AcceptHandler> ServerWorker::Implementation::CreateAcceptHandler(
    const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> address, std::shared_ptr<RuleInfo> rule)
{
    // The reference taken at construction is the one the returned pointer gives back.
    AcceptHandler* handler = new AcceptHandler(*this, reactor, ruleEndpoint, std::move(address), std::move(rule));
    if (reactor.register_handler(handler, ACCEPT_EVENTS) == -1) {
        const int error = errno;
        handler->remove_reference();
        throw ConnectionOpeningException(
            (boost::wformat(L"Could not register accept event object: %1% (%2%)") % Error(error).GetString().GetCStr() % error)
                .str()
                .c_str());
    }
    return std::shared_ptr<AcceptHandler>(handler, [this](AcceptHandler* removed) { RemoveAcceptHandler(removed); });
}

void ServerWorker::Implementation::RemoveAcceptHandler(AcceptHandler* handler)
{
    // On the reactor thread the handler may be inside one of its own callbacks: it is removed by a
    // notification, after that callback, and nobody waits for it.
    const bool isReactorThread = IsReactorThread();
    if (isReactorThread && reactor.notify(handler, ACE_Event_Handler::EXCEPT_MASK) != -1) {
        handler->remove_reference();
        return;
    }
    // A callback running meanwhile holds a reference, so the destruction may happen on the reactor
    // thread after it: the latch says when the acceptor is closed and its port free again.
    const std::shared_future<void> closed = handler->GetClosed();
    reactor.cancel_timer(handler);
    reactor.remove_handler(handler, ACCEPT_EVENTS | ACE_Event_Handler::DONT_CALL);
    handler->remove_reference();
    if (!isReactorThread)
        closed.wait();
}

} // namespace Korvane
