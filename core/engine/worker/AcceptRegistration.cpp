#include "engine/worker/AcceptHandler.h"
#include "engine/worker/WorkerImplementation.h"

#include <Korvane/Error.h>
#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

#include <cerrno>

namespace Korvane {

std::shared_ptr<AcceptHandler> ServerWorker::Implementation::CreateAcceptHandler(
    const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> address, std::shared_ptr<RuleInfo> rule)
{
    // The reference taken at construction is the one the returned pointer gives back.
    AcceptHandler* handler = new AcceptHandler(*this, reactor, ruleEndpoint, std::move(address), std::move(rule));
    if (reactor.register_handler(handler, AcceptHandler::WATCHED_EVENTS) == -1) {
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
    // The handler leaves the reactor on the reactor thread, after any callback of it that runs now: the
    // reactor looks a handler up before it takes its own reference for a callback, so a removal and
    // last release from another thread could free it in between. The pointer's reference goes with the
    // notification, and this thread does not touch the handler again.
    const std::shared_future<void> closed = handler->GetClosed();
    if (reactor.notify(handler, ACE_Event_Handler::EXCEPT_MASK) == -1) {
        handler->Deregister();
        handler->remove_reference();
    }
    // On the reactor thread the handler may be inside one of its own callbacks, and nobody waits.
    if (!IsReactorThread())
        closed.wait();
}

} // namespace Korvane
