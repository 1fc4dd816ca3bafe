#pragma once

#include <cstddef>
#include <cstdint>

namespace KorvaneLoad {

// The deterministic byte stream every case sends: a pseudo-random table with a prime period, entered at an
// offset taken from the stream's seed. A lost, doubled, reordered or foreign byte fails the comparison.
class Pattern
{
public:
    static constexpr std::size_t MAX_CHUNK = 65536;

    explicit Pattern(uint64_t seed);

    // Up to `size` (at most MAX_CHUNK) bytes that come next, contiguous in memory; `Advance` moves on.
    const char* Next(std::size_t& size) const;
    void Advance(std::size_t size);
    // Compares received bytes with the bytes that come next, and moves on past them.
    bool Verify(const char* data, std::size_t size);

private:
    std::size_t m_position;
};

} // namespace KorvaneLoad
