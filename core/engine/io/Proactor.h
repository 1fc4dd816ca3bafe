#pragma once

#include <Korvane/Export.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <thread>

namespace Korvane {
namespace Io {

// One completion loop of the engine: an io_context (epoll) that exactly one thread runs. Every read,
// write and timer completion of the connections of the tunnels bound to it runs there.
class KORVANE_API Proactor
{
public:
    Proactor();
    ~Proactor();
    Proactor(const Proactor&) = delete;
    Proactor& operator=(const Proactor&) = delete;

    boost::asio::io_context& GetIoContext() { return m_ioContext; }

    // Runs completions on the calling thread until Stop.
    void Run();
    void Stop();
    // Ends the loop from within: a one-shot timer of one microsecond whose completion stops it, so that
    // the completions already due run first. Stops at once when the timer cannot be made.
    void ScheduleStop();
    // Asked for every written block: one comparison, not a walk of the loop's call stack.
    bool IsProactorThread() const { return m_runner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    template <typename Handler>
    void Post(Handler&& handler)
    {
        boost::asio::post(m_ioContext, std::forward<Handler>(handler));
    }

private:
    boost::asio::io_context m_ioContext;
    // The thread inside Run, or none.
    std::atomic<std::thread::id> m_runner;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
};

} // namespace Io
} // namespace Korvane
