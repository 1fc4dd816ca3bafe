#pragma once

#include "engine/io/Proactor.h"

#include <Korvane/Export.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvane {
namespace Io {

// The engine's data threads: one proactor per thread. A tunnel holds a lease on one proactor for its
// whole life; the leases count the open tunnels, and a new tunnel goes to the proactor with the fewest,
// ties taken in turn.
class KORVANE_API ProactorSet
{
public:
    // A counted reference to one proactor; the count drops when the last copy goes.
    typedef std::shared_ptr<Proactor> Lease;

    static constexpr unsigned MAXIMUM_COUNT = 64;

    explicit ProactorSet(unsigned count);
    // Joins the threads still running; Stop must have been asked for before.
    ~ProactorSet();
    ProactorSet(const ProactorSet&) = delete;
    ProactorSet& operator=(const ProactorSet&) = delete;

    unsigned GetCount() const { return unsigned(m_slots.size()); }
    Proactor& Get(unsigned index) { return m_slots[index]->proactor; }
    unsigned GetLeaseCount(unsigned index) const { return m_slots[index]->leases->load(); }

    Lease Assign();
    // On that proactor, whatever its load: for connections that share a handle with ones running there.
    Lease Assign(Proactor& pinned);

    // Runs `body` once per proactor, each on a thread of its own.
    void Start(const std::function<void(Proactor&)>& body);
    void Join();

private:
    struct Slot
    {
        Proactor proactor;
        std::shared_ptr<std::atomic<unsigned>> leases = std::make_shared<std::atomic<unsigned>>(0);
        std::thread thread;
    };

    Lease Lend(Slot& slot);

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::mutex m_assignMutex;
    unsigned m_next = 0;
};

// The number of data threads: the CPUs this process may run on, from 1 to 64; the environment variable
// KORVANE_DATA_THREADS overrides it (a value that is not a number from 1 to 64 is logged and ignored).
KORVANE_API unsigned GetDataThreadCount();

} // namespace Io
} // namespace Korvane
