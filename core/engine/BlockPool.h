#pragma once

#include <Korvane/Export.h>

#include <ace/Malloc_Allocator.h>

#include <atomic>
#include <cstddef>

namespace Korvane {

// A cache of equal chunks with a fixed capacity, filled on first use: a chunk is allocated when no free
// one is cached and kept after release. So a connection reserves its capacity without paying for it
// while idle. malloc of a size larger than the chunk, or beyond the capacity, gives null.
// Without a lock: malloc and CanAllocate come from one thread at a time (the owning connection holds its
// lock), free from any thread. Freed chunks gather on a list of their own that the allocating side takes
// over whole once its own list is empty, so neither side ever takes a chunk off a list another thread
// changes.
class KORVANE_API BlockPool : public ACE_New_Allocator
{
public:
    BlockPool(std::size_t chunkSize, std::size_t capacity);
    ~BlockPool() override;

    void* malloc(std::size_t size) override;
    void* calloc(std::size_t size, char initialValue = '\0') override;
    void* calloc(std::size_t count, std::size_t size, char initialValue = '\0') override;
    void free(void* chunk) override;

    bool CanAllocate() const;
    // Gives the cached chunks back to the heap, and every chunk freed after it until the next malloc;
    // from the allocating side.
    void Trim();
    std::size_t GetChunkSize() const { return m_chunkSize; }

private:
    const std::size_t m_chunkSize;
    const std::size_t m_capacity;
    // Chunks taken from the heap and not given back; freed ones go back by any thread after a Trim.
    std::atomic<std::size_t> m_allocated;
    std::atomic<bool> m_isTrimmed;
    // Free chunks linked through their first bytes, so that neither a release nor an allocation of a
    // cached chunk needs memory of its own. The allocating side's own list:
    void* m_free;
    // Chunks freed since it last took them.
    std::atomic<void*> m_returned;
};

} // namespace Korvane
