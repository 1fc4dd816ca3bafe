#pragma once

#include <string>

namespace KorvaneShell {

// The local service's control endpoint, read afresh on every call from the machine settings
// (section "SOFTWARE\Korvane\Service", value "InstanceEndpoint", taken verbatim); "http://localhost:2901"
// when the file, the section or the value is missing or the value is empty.
std::string GetServiceEndpoint();

} // namespace KorvaneShell
