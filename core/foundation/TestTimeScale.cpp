/*
 * Reads a time factor from the environment once and keeps it for the life of the process.
 */
#include <Korvane/TestTimeScale.h>

#include <cstdlib>
#include <string>

namespace Korvane {
namespace Helpers {

unsigned GetTestTimeScale()
{
    static const unsigned scale = [] {
        const char* text = std::getenv("KORVANE_TEST_TIME_SCALE");
        if (text == nullptr)
            return 1u;
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        // Accepts whole decimal numbers from 1 to 100000; "10x", "0" and an empty value give 1.
        return (end != text && *end == '\0' && value >= 1 && value <= 100000) ? static_cast<unsigned>(value) : 1u;
    }();
    return scale;
}

} // namespace Helpers
} // namespace Korvane
