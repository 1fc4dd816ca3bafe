#pragma once

#include <Korvane/Exceptions.h>
#include <Korvane/Rules.h>

#include <condition_variable>
#include <mutex>

namespace Korvane {

// Carries one rule change from a caller to the updating thread and its outcome back. Callers are
// serialised by the worker's update mutex. Once shut down, nothing is carried any more and every wait
// returns, so no thread is left waiting for an updating thread that has gone.
class UpdateHandOff
{
public:
    struct Outcome
    {
        bool result = false;
        UniquePtr<LocalException> error;
    };

    // Caller side: false when the hand-off was shut down and the rule was not processed.
    bool Carry(const Rule& rule, Outcome& outcome);

    // Updating thread side: the next rule, or null once shut down.
    const Rule* Receive();
    void Deliver(Outcome outcome);

    void Shutdown();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const Rule* m_rule = nullptr;
    bool m_isDelivered = false;
    bool m_isShutDown = false;
    Outcome m_outcome;
};

} // namespace Korvane
