#include <Korvane/Uuid.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cctype>
#include <stdexcept>

namespace Korvane {
namespace Helpers {

BasicString<wchar_t> GenerateUuid()
{
    std::string text;
    try {
        // One generator per call: it draws from getrandom and keeps no state worth sharing between threads.
        boost::uuids::random_generator_pure generate;
        text = boost::uuids::to_string(generate());
    } catch (const std::exception&) {
        text.clear();
    }
    if (text.empty())
        throw std::runtime_error("Could not generate new UUID");
    std::wstring upper;
    upper.reserve(text.size());
    for (char c : text)
        upper += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
    return BasicString<wchar_t>(upper.c_str());
}

} // namespace Helpers
} // namespace Korvane
