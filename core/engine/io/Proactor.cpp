#include "engine/io/Proactor.h"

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

bool Proactor::IsProactorThread()
{
    return m_ioContext.get_executor().running_in_this_thread();
}

} // namespace Io
} // namespace Korvane
