#include "engine/EngineTimings.h"
#include "engine/worker/WorkerImplementation.h"
#include "foundation/Text.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <chrono>
#include <exception>

namespace Korvane {

namespace {

// A pass never ends its thread: its error is logged and the thread waits for the next period.
template <typename Pass>
bool RunPass(const Pass& pass, const char* errorFormat, const char* unknownErrorText, bool resultOnError)
{
    Singletons::LogPolicy& log = GetLog();
    try {
        return pass();
    } catch (const LocalException& e) {
        log.AppendFatalError(FormatText(errorFormat, Ansi(e.GetWhat())));
    } catch (const std::exception& e) {
        log.AppendSystemError(FormatText(errorFormat, e.what()));
    } catch (...) {
        log.AppendSystemError(unknownErrorText);
    }
    return resultOnError;
}

void DoServiceWork(Service& service)
{
    Singletons::LogPolicy& log = GetLog();
    try {
        service.DoWork();
    } catch (const LocalException& e) {
        log.AppendFatalError(Ansi(e.GetWhat()));
    } catch (const std::exception& e) {
        log.AppendSystemError(
            FormatText("Error (std) occurred in service %1%: %2%.", Ansi(service.GetService().name), e.what()));
    } catch (...) {
        log.AppendSystemError("Unknown system error occurred in service.");
    }
}

} // namespace

void ServerWorker::Implementation::StartPeriodicThread(std::thread& thread, bool& isRunning,
                                                       void (Implementation::*body)())
{
    if (isRunning)
        return;
    // A previous thread has cleared the flag and is ending; it takes no lock any more.
    if (thread.joinable())
        thread.join();
    thread = std::thread(body, this);
    isRunning = true;
}

bool ServerWorker::Implementation::WaitForNextPass(std::unique_lock<std::mutex>& lock)
{
    // An absolute deadline on the monotonic clock: a spurious wake-up waits on for the rest of the period,
    // and a clock change does not stretch it.
    const auto deadline = std::chrono::steady_clock::now() + GetEngineTimings().passDeadline;
    return !servicesAndCheckingCondition.wait_until(lock, deadline, [this] { return IsStopping(); });
}

void ServerWorker::Implementation::StartServicesThread()
{
    StartPeriodicThread(servicesThread, servicesThreadRunning, &Implementation::RunServices);
}

void ServerWorker::Implementation::StartCheckingThread()
{
    StartPeriodicThread(checkingThread, checkingThreadRunning, &Implementation::RunRulesChecking);
}

void ServerWorker::Implementation::RunServices()
{
    GetLog().AppendDebug("Started services thread.");
    std::unique_lock<std::mutex> lock(servicesAndCheckingMutex);
    while (WaitForNextPass(lock)) {
        const bool isNeeded = RunPass(
            [this] {
                {
                    std::shared_lock<std::shared_mutex> services(serviceLock);
                    for (const std::shared_ptr<Service>& service : serviceTable)
                        DoServiceWork(*service);
                    if (!serviceTable.empty())
                        return true;
                }
                // Decided under the lock an update takes to add a service and look at the flag.
                std::unique_lock<std::shared_mutex> services(serviceLock);
                servicesThreadRunning = !serviceTable.empty();
                return servicesThreadRunning;
            },
            "Error occurred in services thread: %1%.", "Unknown system error occurred in services thread.", true);
        if (!isNeeded)
            break;
    }
    GetLog().AppendDebug("Services thread completed.");
}

void ServerWorker::Implementation::RunRulesChecking()
{
    GetLog().AppendDebug("Started rules checking thread.");
    std::unique_lock<std::mutex> lock(servicesAndCheckingMutex);
    while (WaitForNextPass(lock)) {
        // The hand-offs run without the mutex: destruction takes it while it holds the update mutex.
        lock.unlock();
        const bool isPending = RunPass([this] { return CheckRules(); }, "Error occurred in rule checking thread: %1%.",
                                       "Unknown system error occurred in rule checking thread.", true);
        lock.lock();
        if (!isPending) {
            std::unique_lock<std::shared_mutex> rules(ruleLock);
            checkingThreadRunning = !checkingList.empty();
            if (!checkingThreadRunning)
                break;
        }
    }
    GetLog().AppendDebug("Rules checking thread completed.");
}

bool ServerWorker::Implementation::CheckRules()
{
    WorkerTables::CheckingList rules;
    {
        std::unique_lock<std::shared_mutex> lock(ruleLock);
        if (checkingList.empty())
            return false;
        rules.swap(checkingList);
    }
    while (!rules.empty()) {
        try {
            owner.UpdateRule(rules.front());
        } catch (...) {
            // The rules not yet handed over wait for the next pass.
            rules.pop_front();
            std::unique_lock<std::shared_mutex> lock(ruleLock);
            checkingList.insert(checkingList.end(), rules.begin(), rules.end());
            throw;
        }
        rules.pop_front();
    }
    std::shared_lock<std::shared_mutex> lock(ruleLock);
    return !checkingList.empty();
}

} // namespace Korvane
