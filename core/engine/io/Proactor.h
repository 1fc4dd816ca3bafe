#pragma once

#include <Korvane/Export.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>

namespace Korvane {
namespace Io {

// The engine's completion loop: one io_context (epoll) that exactly one thread runs. Every read, write
// and timer completion of every connection runs there.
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
    bool IsProactorThread();

    template <typename Handler>
    void Post(Handler&& handler)
    {
        boost::asio::post(m_ioContext, std::forward<Handler>(handler));
    }

private:
    boost::asio::io_context m_ioContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
};

} // namespace Io
} // namespace Korvane
