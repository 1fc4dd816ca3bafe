/*
 * Runs an io_context whose work guard keeps Run from returning while idle, until Stop ends it.
 */
#include "engine/io/Proactor.h"

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>

namespace Korvane {
namespace Io {

Proactor::Proactor() : m_ioContext(1), m_work(boost::asio::make_work_guard(m_ioContext)) {}

Proactor::~Proactor()
{
    Stop();
}

void Proactor::Run()
{
    struct Runner
    {
        explicit Runner(std::atomic<std::thread::id>& runner) : m_runner(runner)
        {
            m_runner.store(std::this_thread::get_id());
        }
        // Also clears the id when a handler's exception leaves run, so IsProactorThread stops
        // matching a thread that has left the loop.
        ~Runner() { m_runner.store(std::thread::id()); }
        std::atomic<std::thread::id>& m_runner;
    } runner(m_runner);
    m_ioContext.run();
}

void Proactor::Stop()
{
    m_work.reset();
    m_ioContext.stop();
}

void Proactor::ScheduleStop()
{
    try {
        auto stopper = std::make_shared<boost::asio::steady_timer>(m_ioContext, std::chrono::microseconds(1));
        // The handler's copy of the pointer keeps the timer alive; destroying the timer would
        // cancel the wait.
        stopper->async_wait([this, stopper](const boost::system::error_code&) { Stop(); });
    } catch (...) {
        Stop();
    }
}


} // namespace Io
} // namespace Korvane
