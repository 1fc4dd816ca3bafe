#include "engine/BlockPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Korvane {

namespace {

void*& NextFree(void* chunk)
{
    return *static_cast<void**>(chunk);
}

} // namespace

BlockPool::BlockPool(std::size_t chunkSize, std::size_t capacity)
    : m_chunkSize(chunkSize), m_capacity(capacity), m_allocated(0), m_free(nullptr)
{
}

BlockPool::~BlockPool()
{
    while (m_free != nullptr) {
        void* chunk = m_free;
        m_free = NextFree(chunk);
        std::free(chunk);
    }
}

void* BlockPool::malloc(std::size_t size)
{
    if (size > m_chunkSize)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free != nullptr) {
        void* chunk = m_free;
        m_free = NextFree(chunk);
        return chunk;
    }
    if (m_allocated == m_capacity)
        return nullptr;
    void* chunk = std::malloc(std::max(m_chunkSize, sizeof(void*)));
    if (chunk == nullptr)
        return nullptr;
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
    NextFree(chunk) = m_free;
    m_free = chunk;
}

bool BlockPool::CanAllocate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free != nullptr || m_allocated < m_capacity;
}

} // namespace Korvane
