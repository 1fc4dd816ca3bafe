#include "engine/io/WriteBatch.h"

#include "engine/io/AsyncStream.h"

#include <Korvane/Log.h>

#include <exception>

namespace Korvane {
namespace Io {

namespace {

thread_local WriteBatch* t_current = nullptr;

} // namespace

WriteBatch::WriteBatch() : m_isOutermost(t_current == nullptr)
{
    if (m_isOutermost)
        t_current = this;
}

WriteBatch::~WriteBatch()
{
    if (!m_isOutermost)
        return;
    // Only when an exception passed Flush by: the writes still start, one failure stops none of the others.
    for (std::shared_ptr<AsyncStream>& stream : m_streams) {
        try {
            stream->StartScheduledWrite();
        } catch (const std::exception& exception) {
            GetLog().AppendError(exception.what());
        }
    }
    t_current = nullptr;
}

void WriteBatch::Flush()
{
    if (!m_isOutermost)
        return;
    // A write started here queues no further stream: its completion comes a turn later.
    while (!m_streams.empty()) {
        std::shared_ptr<AsyncStream> stream = std::move(m_streams.back());
        m_streams.pop_back();
        stream->StartScheduledWrite();
    }
}

bool WriteBatch::Take(std::shared_ptr<AsyncStream> stream)
{
    WriteBatch* batch = t_current;
    if (batch == nullptr || batch->m_streams.size() == MAX_STREAMS)
        return false;
    batch->m_streams.push_back(std::move(stream));
    return true;
}

} // namespace Io
} // namespace Korvane
