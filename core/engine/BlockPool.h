#pragma once

#include <ace/Malloc_Allocator.h>

#include <cstddef>
#include <mutex>

namespace Korvane {

// A cache of equal chunks with a fixed capacity, filled on first use: a chunk is allocated when no free
// one is cached and kept after release. So a connection reserves its capacity without paying for it
// while idle. malloc of a size larger than the chunk, or beyond the capacity, gives null.
class BlockPool : public ACE_New_Allocator
{
public:
    BlockPool(std::size_t chunkSize, std::size_t capacity);
    ~BlockPool() override;

    void* malloc(std::size_t size) override;
    void* calloc(std::size_t size, char initialValue = '\0') override;
    void* calloc(std::size_t count, std::size_t size, char initialValue = '\0') override;
    void free(void* chunk) override;

    bool CanAllocate() const;
    std::size_t GetChunkSize() const { return m_chunkSize; }

private:
    const std::size_t m_chunkSize;
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::size_t m_allocated;
    // Free chunks linked through their first bytes, so that neither a release nor an allocation of a
    // cached chunk needs memory of its own.
    void* m_free;
};

} // namespace Korvane
