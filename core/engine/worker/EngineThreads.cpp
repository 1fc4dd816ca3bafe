#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <ace/Thread.h>

#include <exception>

namespace Korvane {

namespace {

// An event loop never ends on an error: the error is logged and the loop runs again.
template <typename Loop>
void RunEventLoop(const Loop& loop, const char* unknownErrorText)
{
    Singletons::LogPolicy& log = GetLog();
    for (;;) {
        try {
            loop();
            return;
        } catch (const LocalException& e) {
            log.AppendFatalError(Ansi(e.GetWhat()));
        } catch (const std::exception& e) {
            log.AppendFatalError(e.what());
        } catch (...) {
            log.AppendSystemError(unknownErrorText);
        }
    }
}

} // namespace

// One thread per proactor; a loop that throws is run again on its own thread, the others go on.
void ServerWorker::Implementation::RunProactorEvents(Io::Proactor& proactor)
{
    GetLog().AppendDebug("Started proactor events thread.");
    RunEventLoop([&proactor] { proactor.Run(); }, "Unknown system error occurred in proactor thread.");
    GetLog().AppendDebug("Proactor events thread completed.");
}

void ServerWorker::Implementation::RunReactorEvents()
{
    reactorThreadId = std::this_thread::get_id();
    GetLog().AppendDebug("Started reactor events thread.");
    RunEventLoop(
        [this] {
            reactor.owner(ACE_Thread::self());
            reactor.run_reactor_event_loop();
        },
        "Unknown system error occurred in reactor thread.");
    GetLog().AppendDebug("Reactor events thread completed.");
}

void ServerWorker::Implementation::RunUpdates()
{
    Singletons::LogPolicy& log = GetLog();
    log.AppendDebug("Started updating thread.");
    while (const Rule* rule = handOff.Receive()) {
        // A fresh outcome per update: an update that fails in an unknown way reports false, never the
        // result of the one before.
        UpdateHandOff::Outcome outcome;
        try {
            outcome.result = Update(*rule);
        } catch (const LocalException& e) {
            outcome.error = e.Clone();
        } catch (const std::exception& e) {
            outcome.error = UniquePtr<LocalException>(new SystemException(ConvertString(e.what()).GetCStr()));
        } catch (...) {
            log.AppendSystemError("Unknown system error occurred in tunnels updating thread.");
        }
        handOff.Deliver(std::move(outcome));
    }
    log.AppendDebug("Updating thread completed.");
}

bool ServerWorker::Implementation::Update(const Rule& rule)
{
    if (const TunnelRule* tunnelRule = dynamic_cast<const TunnelRule*>(&rule))
        return UpdateTunnelRule(*tunnelRule);
    return UpdateServiceRule(dynamic_cast<const ServiceRule&>(rule));
}

} // namespace Korvane
