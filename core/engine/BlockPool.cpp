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

std::size_t FreeAll(void* chunk)
{
    std::size_t count = 0;
    for (; chunk != nullptr; ++count) {
        void* next = NextFree(chunk);
        std::free(chunk);
        chunk = next;
    }
    return count;
}

} // namespace

BlockPool::BlockPool(std::size_t chunkSize, std::size_t capacity)
    : m_chunkSize(chunkSize), m_capacity(capacity), m_allocated(0), m_isTrimmed(false), m_free(nullptr)
{
}

BlockPool::~BlockPool()
{
    FreeAll(m_free.load(std::memory_order_acquire));
}

void* BlockPool::malloc(std::size_t size)
{
    if (size > m_chunkSize)
        return nullptr;
    if (m_isTrimmed.load(std::memory_order_relaxed))
        m_isTrimmed.store(false);
    // Only this side takes chunks off the list, so the first chunk cannot leave and come back between
    // reading its link and taking it: a free only ever puts a new first chunk in front.
    void* chunk = m_free.load(std::memory_order_acquire);
    while (chunk != nullptr && !m_free.compare_exchange_weak(chunk, NextFree(chunk), std::memory_order_acquire,
                                                             std::memory_order_acquire)) {
    }
    if (chunk != nullptr) {
        // A read takes several chunks in a row, and a chunk's link is the one thing a cold one makes wait.
        if (void* next = NextFree(chunk))
            __builtin_prefetch(next);
        return chunk;
    }
    if (m_allocated.load(std::memory_order_relaxed) >= m_capacity)
        return nullptr;
    chunk = std::malloc(std::max(m_chunkSize, sizeof(void*)));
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
    if (m_isTrimmed.load()) {
        std::free(chunk);
        --m_allocated;
        return;
    }
    void* head = m_free.load(std::memory_order_relaxed);
    do
        NextFree(chunk) = head;
    while (!m_free.compare_exchange_weak(head, chunk, std::memory_order_release, std::memory_order_relaxed));
}

bool BlockPool::CanAllocate() const
{
    return m_allocated.load(std::memory_order_relaxed) < m_capacity ||
           m_free.load(std::memory_order_acquire) != nullptr;
}

void BlockPool::Trim()
{
    m_isTrimmed.store(true);
    m_allocated -= FreeAll(m_free.exchange(nullptr, std::memory_order_acquire));
}

} // namespace Korvane
