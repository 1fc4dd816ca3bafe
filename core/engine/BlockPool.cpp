#include "engine/BlockPool.h"

#include <cstdlib>
#include <cstring>

namespace Korvane {

BlockPool::BlockPool(std::size_t chunkSize, std::size_t capacity)
    : m_chunkSize(chunkSize), m_capacity(capacity), m_allocated(0)
{
}

BlockPool::~BlockPool()
{
    for (void* chunk : m_free)
        std::free(chunk);
}

void* BlockPool::malloc(std::size_t size)
{
    if (size > m_chunkSize)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_free.empty()) {
        void* chunk = m_free.back();
        m_free.pop_back();
        return chunk;
    }
    if (m_allocated == m_capacity)
        return nullptr;
    void* chunk = std::malloc(m_chunkSize);
    if (chunk == nullptr)
        return nullptr;
    // Reserved now so that a release never needs memory.
    m_free.reserve(m_allocated + 1);
    ++m_allocated;
    return chunk;
}

void* BlockPool::calloc(std::size_t size, char initialValue)
{
    void* chunk = malloc(size);
    if (chunk != nullptr)
        std::memset(chunk, initialValue, size);
    return chunk;
}

void* BlockPool::calloc(std::size_t count, std::size_t size, char initialValue)
{
    return calloc(count * size, initialValue);
}

void BlockPool::free(void* chunk)
{
    if (chunk == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(chunk);
}

bool BlockPool::CanAllocate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_free.empty() || m_allocated < m_capacity;
}

} // namespace Korvane
