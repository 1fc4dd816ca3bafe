/*
 * Builds and recognises the text that marks a router mapping as this program's and names its
 * owner. The marker at the start and the id at the end are tested separately, so the LAN address
 * between them is not parsed.
 */
#include "MappingDescription.h"

#include <algorithm>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

const char kMarker[] = "Korvane ";

char ToAsciiLower(char unit)
{
    return (unit >= 'A' && unit <= 'Z') ? static_cast<char>(unit - 'A' + 'a') : unit;
}

} // namespace

std::string MakeMappingDescription(const std::string& lanAddress, const std::string& id)
{
    return kMarker + lanAddress + ":" + id;
}

bool IsOurDescription(const std::string& description)
{
    // A description shorter than the marker, or empty, compares unequal; sizeof counts the closing
    // null, hence the minus one.
    return description.compare(0, sizeof(kMarker) - 1, kMarker) == 0;
}

bool IsOwnedBy(const std::string& description, const std::string& id)
{
    // The colon belongs to the match: id "ab" must not own a description ending in ":cab".
    const std::string suffix = ":" + id;
    return IsOurDescription(description) && description.size() >= suffix.size() &&
           EqualsIgnoringCase(description.substr(description.size() - suffix.size()), suffix);
}

bool EqualsIgnoringCase(const std::string& left, const std::string& right)
{
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return ToAsciiLower(a) == ToAsciiLower(b);
           });
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
