/*
 * Produces and checks the test bytes from one shared table. A Pattern is only a position in it, so
 * sender and receiver with equal seeds agree without exchanging data.
 */
#include "Pattern.h"

#include <cstring>
#include <vector>

namespace KorvaneLoad {

namespace {

const std::size_t PERIOD = 65521;

// One period followed by a copy of its start, so that any chunk up to MAX_CHUNK is contiguous.
const std::vector<char>& Table()
{
    static const std::vector<char> table = [] {
        std::vector<char> bytes(PERIOD + Pattern::MAX_CHUNK);
        // Must not be zero, since the shifts and XORs below would then yield only zeros.
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i < PERIOD; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            bytes[i] = static_cast<char>(state >> 32);
        }
        // The last position, 65520, plus a full chunk of 65536 ends at 131056, within the 131057
        // bytes.
        for (std::size_t i = PERIOD; i < bytes.size(); ++i)
            bytes[i] = bytes[i - PERIOD];
        return bytes;
    }();
    return table;
}

} // namespace

// Seed 1 starts at 49009, seed 2 at 32497.
Pattern::Pattern(uint64_t seed) : m_position((seed * 2654435761ull) % PERIOD) {}

const char* Pattern::Next(std::size_t& size) const
{
    if (size > MAX_CHUNK)
        size = MAX_CHUNK;
    return Table().data() + m_position;
}

void Pattern::Advance(std::size_t size)
{
    m_position = (m_position + size) % PERIOD;
}

bool Pattern::Verify(const char* data, std::size_t size)
{
    // 100000 bytes are compared as 65536 and then 34464.
    while (size > 0) {
        std::size_t chunk = size;
        const char* expected = Next(chunk);
        if (std::memcmp(data, expected, chunk) != 0)
            return false;
        Advance(chunk);
        data += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace KorvaneLoad
