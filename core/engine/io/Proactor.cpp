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
        stopper->async_wait([this, stopper](const boost::system::error_code&) { Stop(); });
    } catch (...) {
        Stop();
    }
}

bool Proactor::IsProactorThread()
{
    return m_ioContext.get_executor().running_in_this_thread();
}

} // namespace Io
} // namespace Korvane
