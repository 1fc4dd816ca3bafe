#pragma once

#include <Korvane/Export.h>

#include <boost/container/static_vector.hpp>

#include <memory>

namespace Korvane {
namespace Io {

class AsyncStream;

// While one lives on a proactor thread, a write queued on an idle stream there starts when the batch
// ends instead of a loop turn later: the blocks of one read still go out with one call, and sooner.
// Batches nest; the outermost one starts the writes. A stream it cannot hold waits for the next turn.
class KORVANE_API WriteBatch
{
public:
    WriteBatch();
    // Starts what Flush did not start; a failure is logged.
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Starts the writes queued so far; may throw what a started write throws.
    void Flush();

    // The stream's next write is the batch's to start: false without a batch or with a full one.
    static bool Take(std::shared_ptr<AsyncStream> stream);

private:
    static const std::size_t MAX_STREAMS = 8;

    bool m_isOutermost;
    boost::container::static_vector<std::shared_ptr<AsyncStream>, MAX_STREAMS> m_streams;
};

} // namespace Io
} // namespace Korvane
