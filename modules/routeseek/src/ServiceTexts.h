#pragma once

#include <cstdint>
#include <string>

namespace Korvane {
namespace Mods {
namespace Routeseek {

// The version the service is told.
extern const char kServiceVersion[];

// Form encoding: a blank becomes "+"; letters, digits, "-", "." and "_" stay; any other code up to 255
// becomes "%XX", and a code above 255 its UTF-8 bytes as "%XX" each.
std::string EncodeFormValue(const std::wstring& text);
// "host:port".
std::wstring EndpointText(const std::wstring& host, uint16_t port);
// Outside text made fit for a log line or a message: trimmed of white space, control characters blanked.
std::wstring CleanOutsideText(const std::wstring& text);
std::string Narrow(const std::wstring& text);

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
