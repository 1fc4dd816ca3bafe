/*
 * Serves chunks from two linked lists before turning to the heap. A freed chunk is normally pushed
 * onto m_returned, and malloc moves that whole list to m_free in one exchange once its own list is
 * empty. The capacity limits m_allocated, which counts cached chunks as well as those in use.
 */
#include "engine/BlockPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Korvane {

namespace {

// The link overlays the chunk's first bytes, so it is valid only while the chunk is free.
void*& NextFree(void* chunk)
{
    return *static_cast<void**>(chunk);
}

std::size_t FreeAll(void* chunk)
{
    std::size_t count = 0;
    for (; chunk != nullptr; ++count) {
        // The link must be read before the chunk that holds it is freed.
        void* next = NextFree(chunk);
        std::free(chunk);
        chunk = next;
    }
    return count;
}

} // namespace

BlockPool::BlockPool(std::size_t chunkSize, std::size_t capacity)
    : m_chunkSize(chunkSize), m_capacity(capacity), m_allocated(0), m_isTrimmed(false), m_free(nullptr),
      m_returned(nullptr)
{
}

BlockPool::~BlockPool()
{
    FreeAll(m_free);
    FreeAll(m_returned.load(std::memory_order_acquire));
}

void* BlockPool::malloc(std::size_t size)
{
    if (size > m_chunkSize)
        return nullptr;
    // Testing first spares the shared flag a write on every call.
    if (m_isTrimmed.load(std::memory_order_relaxed))
        m_isTrimmed.store(false);
    if (m_free == nullptr)
        m_free = m_returned.exchange(nullptr, std::memory_order_acquire);
    if (m_free != nullptr) {
        void* chunk = m_free;
        m_free = NextFree(chunk);
        // A read takes several chunks in a row, and a chunk's link is the one thing a cold one makes wait.
        if (m_free != nullptr)
            __builtin_prefetch(m_free);
        return chunk;
    }
    if (m_allocated.load(std::memory_order_relaxed) >= m_capacity)
        return nullptr;
    // A free chunk must hold a pointer: with 8-byte pointers, a chunk size of 4 still allocates 8
    // bytes.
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
    if (m_isTrimmed.load()) {
        std::free(chunk);
        --m_allocated;
        return;
    }
    void* head = m_returned.load(std::memory_order_relaxed);
    // A failed exchange puts the current head into head, so the link is written again on each try.
    do
        NextFree(chunk) = head;
    while (!m_returned.compare_exchange_weak(head, chunk, std::memory_order_release, std::memory_order_relaxed));
}

bool BlockPool::CanAllocate() const
{
    return m_free != nullptr || m_allocated.load(std::memory_order_relaxed) < m_capacity ||
           m_returned.load(std::memory_order_acquire) != nullptr;
}

void BlockPool::Trim()
{
    m_isTrimmed.store(true);
    m_allocated -= FreeAll(m_free);
    m_free = nullptr;
    m_allocated -= FreeAll(m_returned.exchange(nullptr, std::memory_order_acquire));
}

} // namespace Korvane
