/*
 * Gathers allocators under a mutex and frees them only with itself.
 */
#include "engine/TunnelBuffer.h"

#include <ace/Malloc_Allocator.h>

namespace Korvane {

TunnelBuffer::TunnelBuffer() = default;

TunnelBuffer::~TunnelBuffer() = default;

void TunnelBuffer::Add(std::vector<std::unique_ptr<ACE_Allocator>>& allocators)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only this step can throw; as it precedes the moves, a failure changes neither vector.
    m_allocators.reserve(m_allocators.size() + allocators.size());
    for (std::unique_ptr<ACE_Allocator>& allocator : allocators)
        m_allocators.push_back(std::move(allocator));
    allocators.clear();
}

} // namespace Korvane
