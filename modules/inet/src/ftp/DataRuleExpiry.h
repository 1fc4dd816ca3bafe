#pragma once

#include <Korvane/Mods/Inet/Testing/FtpDataRules.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Korvane {

class RuleEndpoint;

namespace Mods {
namespace Inet {

// Deletes the FTP data rules that nobody connected to in time, so that announced commands cannot pile up
// listening sockets. One thread for the module, started on first use; it calls the server without its
// own lock held, so that no caller waits for a deletion (which waits for the rule's acceptor to close).
class DataRuleExpiry
{
public:
    typedef std::chrono::steady_clock Clock;

    static DataRuleExpiry& GetInstance();
    ~DataRuleExpiry();

    void Schedule(uint64_t owner, std::shared_ptr<DataRuleServer> server, const BasicString<wchar_t>& ruleUuid,
                  Clock::duration lifetime);
    // The owner's rules still waiting are deleted at once, on the expiry thread.
    void ExpireNow(uint64_t owner);
    // When the owner has `limit` rules or more scheduled, the one scheduled first leaves the schedule and
    // its UUID is returned, for the caller to delete; else an empty text.
    BasicString<wchar_t> TakeOldest(uint64_t owner, std::size_t limit);

private:
    struct Entry
    {
        uint64_t owner;
        std::shared_ptr<DataRuleServer> server;
        BasicString<wchar_t> ruleUuid;
        uint64_t sequence;
    };

    DataRuleExpiry() = default;
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<Clock::time_point, Entry> m_entries;
    bool m_isStopping = false;
    uint64_t m_scheduled = 0;
    std::thread m_thread;
};

// How long a data rule waits for its one connection: its input's open time-out.
DataRuleExpiry::Clock::duration GetDataRuleLifetime(const RuleEndpoint& input);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
