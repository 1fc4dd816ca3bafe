/*
 * Spreads work over a set of proactors with one thread each. Start runs the caller's body on each
 * thread, and Join only waits, so the bodies must be made to return before Join or the destructor
 * can finish. Assign compares the lease counts, which fall again as leases are let go.
 */
#include "engine/io/ProactorSet.h"

#include <Korvane/Log.h>

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Korvane {
namespace Io {

ProactorSet::ProactorSet(unsigned count)
{
    count = std::max(1u, std::min(count, MAXIMUM_COUNT));
    for (unsigned i = 0; i < count; ++i)
        m_slots.emplace_back(new Slot);
}

ProactorSet::~ProactorSet()
{
    Join();
}

ProactorSet::Lease ProactorSet::Assign()
{
    std::lock_guard<std::mutex> lock(m_assignMutex);
    const unsigned count = GetCount();
    // Starts at m_next and moves only to a strictly lower count, so ties go round. With counts 2,
    // 1, 1 and m_next 0, slot 1 is chosen and m_next becomes 2; the next call then picks slot 2.
    unsigned chosen = m_next % count;
    for (unsigned step = 1; step < count; ++step) {
        const unsigned candidate = (m_next + step) % count;
        if (m_slots[candidate]->leases->load() < m_slots[chosen]->leases->load())
            chosen = candidate;
    }
    m_next = chosen + 1;
    return Lend(*m_slots[chosen]);
}

ProactorSet::Lease ProactorSet::Assign(Proactor& pinned)
{
    for (const std::unique_ptr<Slot>& slot : m_slots)
        if (&slot->proactor == &pinned)
            return Lend(*slot);
    // A proactor that is not in this set falls back to the least loaded slot.
    return Assign();
}

// The count is shared by the lease rather than the slot, so that a lease released after the set is gone
// touches no freed memory.
ProactorSet::Lease ProactorSet::Lend(Slot& slot)
{
    std::shared_ptr<std::atomic<unsigned>> leases = slot.leases;
    ++*leases;
    // The deleter only lowers the count: the slot owns the proactor, and a lease does not keep it
    // alive.
    return Lease(&slot.proactor, [leases](Proactor*) { --*leases; });
}

void ProactorSet::Start(const std::function<void(Proactor&)>& body)
{
    for (const std::unique_ptr<Slot>& slot : m_slots) {
        Proactor& proactor = slot->proactor;
        slot->thread = std::thread([body, &proactor] { body(proactor); });
    }
}

void ProactorSet::Join()
{
    // Skips slots that were not started or are already joined, so the destructor may follow an
    // explicit Join.
    for (const std::unique_ptr<Slot>& slot : m_slots)
        if (slot->thread.joinable())
            slot->thread.join();
}

namespace {

unsigned CountUsableCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    unsigned count = 0;
    // Counts the CPUs this process may run on, which can be fewer than the machine has. If the
    // call fails, hardware_concurrency is asked; it may return 0, hence the lower bound of 1.
    if (::sched_getaffinity(0, sizeof(cpus), &cpus) == 0)
        count = unsigned(CPU_COUNT(&cpus));
    if (count == 0)
        count = std::thread::hardware_concurrency();
    return std::max(1u, std::min(count, ProactorSet::MAXIMUM_COUNT));
}

// Digits only, from 1 to the maximum; 0 otherwise.
unsigned ParseCount(const std::string& text)
{
    // The limit of two digits also keeps stoul from overflowing; "0" passes here but yields 0,
    // which the caller treats as invalid.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned count = unsigned(std::stoul(text));
    return count <= ProactorSet::MAXIMUM_COUNT ? count : 0;
}

} // namespace

unsigned GetDataThreadCount()
{
    const unsigned usable = CountUsableCpus();
    const char* configured = std::getenv("KORVANE_DATA_THREADS");
    if (configured == nullptr)
        return usable;
    if (const unsigned count = ParseCount(configured))
        return count;
    Singletons::LogPolicy& log = GetLog();
    if (log.IsWarnsRegistrationOn())
        log.AppendWarn("KORVANE_DATA_THREADS=\"" + std::string(configured) + "\" is not a number from 1 to " +
                       std::to_string(ProactorSet::MAXIMUM_COUNT) + ": " + std::to_string(usable) +
                       " data threads are used.");
    return usable;
}

} // namespace Io
} // namespace Korvane
