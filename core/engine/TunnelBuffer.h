#pragma once

#include <Korvane/Export.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ACE_Allocator;

namespace Korvane {

// The allocators of every connection of one tunnel, owned jointly by the tunnel and the connections'
// data paths: a block read on one side and still queued on the other stays valid after its reader is
// gone, because the allocators die with the last holder. It also carries how the tunnel ended, which
// every connection reads when it closes.
class KORVANE_API TunnelBuffer
{
public:
    TunnelBuffer();
    ~TunnelBuffer();
    TunnelBuffer(const TunnelBuffer&) = delete;
    TunnelBuffer& operator=(const TunnelBuffer&) = delete;

    // Takes over all of them or, when it throws, none.
    void Add(std::vector<std::unique_ptr<ACE_Allocator>>& allocators);

    // A side ended with a reset or another error rather than an orderly end: every connection of the
    // tunnel closes with a reset of its own, so that no peer takes a cut stream for a complete one.
    void MarkReset() { m_isReset = true; }
    bool IsReset() const { return m_isReset; }

private:
    std::atomic<bool> m_isReset{false};
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ACE_Allocator>> m_allocators;
};

} // namespace Korvane
