#pragma once

#include <string>

namespace Korvane {
namespace Platform {

// The C locale's (English) message text of an errno value. False, with text untouched, when the system
// has no text of its own for the code (glibc's "Unknown error N").
bool GetSystemErrorText(int code, std::string& text);

} // namespace Platform
} // namespace Korvane
