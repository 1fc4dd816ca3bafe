/*
 * Deletes FTP data rules whose time has run out, on one background thread. Schedule files each
 * rule under its deadline, and Run sleeps until the earliest one, takes it out and deletes the
 * rule through the server stored with it. ExpireNow pulls an owner's deadlines forward to the
 * present, and TakeOldest removes an entry for the caller to deal with. One mutex guards the
 * schedule and the stop flag.
 */
#include "ftp/DataRuleExpiry.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>

#include <atomic>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// In milliseconds; zero means that the input's own time-out applies.
std::atomic<int64_t> g_lifetimeForTests{0};

} // namespace

DataRuleExpiry& DataRuleExpiry::GetInstance()
{
    static DataRuleExpiry instance;
    return instance;
}

DataRuleExpiry::~DataRuleExpiry()
{
    {
        // The mutex is freed before the join: Run needs it to wake up and see the flag, so joining
        // with it held would hang. Entries still waiting do not delay the stop.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isStopping = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void DataRuleExpiry::Schedule(uint64_t owner, std::shared_ptr<DataRuleServer> server,
                              const BasicString<wchar_t>& ruleUuid, Clock::duration lifetime)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::thread(&DataRuleExpiry::Run, this);
    // The sequence number keeps the order of scheduling, which can differ from the order of
    // deadlines when lifetimes differ.
    m_entries.emplace(Clock::now() + lifetime, Entry{owner, std::move(server), ruleUuid, ++m_scheduled});
    m_changed.notify_all();
}

void DataRuleExpiry::ExpireNow(uint64_t owner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries already due need no move. With entries at 90, 150 and 200 and now at 100, the loop
    // starts at 150.
    const Clock::time_point now = Clock::now();
    // Those moved to now stand before the ones still to look at.
    for (auto entry = m_entries.upper_bound(now); entry != m_entries.end();) {
        if (entry->second.owner == owner) {
            m_entries.emplace(now, std::move(entry->second));
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
    m_changed.notify_all();
}

BasicString<wchar_t> DataRuleExpiry::TakeOldest(uint64_t owner, std::size_t limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    auto oldest = m_entries.end();
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->second.owner != owner)
            continue;
        ++count;
        if (oldest == m_entries.end() || entry->second.sequence < oldest->second.sequence)
            oldest = entry;
    }
    // The limit must be at least 1, so that reaching it means an oldest entry was found.
    if (count < limit)
        return BasicString<wchar_t>();
    const BasicString<wchar_t> uuid = oldest->second.ruleUuid;
    m_entries.erase(oldest);
    return uuid;
}

void DataRuleExpiry::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_isStopping) {
        if (m_entries.empty()) {
            m_changed.wait(lock);
            continue;
        }
        const auto first = m_entries.begin();
        // A copy: the entry may go while this waits.
        const Clock::time_point deadline = first->first;
        if (Clock::now() < deadline) {
            // A new entry may be due earlier and wakes this wait too, so the loop picks the first
            // entry afresh.
            m_changed.wait_until(lock, deadline);
            continue;
        }
        // Taken out before unlocking, so no other call can find it, and its shared pointer keeps
        // the server alive during the deletion.
        const Entry expired = std::move(first->second);
        m_entries.erase(first);
        lock.unlock();
        Singletons::LogPolicy& log = GetLog();
        try {
            // A rule whose connection came has been deleted by the engine already: then this finds none.
            if (expired.server->DeleteRule(expired.ruleUuid))
                AppendDebugFormatted(log, "Unused FTP data-connection rule \"%1%\" has been deleted.",
                                     ConvertString(expired.ruleUuid).GetCStr());
        } catch (const LocalException& e) {
            log.AppendError(std::string("Failed to delete unused FTP data-connection rule (") +
                            ConvertString(e.GetWhat()).GetCStr() + ").");
        } catch (...) {
            log.AppendSystemError("Unknown system error occurred while deleting an unused FTP data-connection rule.");
        }
        lock.lock();
    }
}

DataRuleExpiry::Clock::duration GetDataRuleLifetime(const RuleEndpoint& input)
{
    const int64_t forTests = g_lifetimeForTests.load();
    if (forTests != 0)
        return std::chrono::milliseconds(forTests);
    return std::chrono::seconds(input.GetOpenTimeout());
}

namespace Testing {

void SetFtpDataRuleLifetime(std::chrono::milliseconds lifetime)
{
    g_lifetimeForTests = lifetime.count();
}

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
