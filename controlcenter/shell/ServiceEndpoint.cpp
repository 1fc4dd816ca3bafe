/*
 * Reads the endpoint text from the machine settings, with the local default also standing in for
 * an empty value.
 */
#include "ServiceEndpoint.h"

#include <Korvane/Platform/Registry.h>

namespace KorvaneShell {

std::string GetServiceEndpoint()
{
    const std::string fallback = "http://localhost:2901";
    const std::string value = Korvane::Platform::ReadRegistryValue("SOFTWARE\\Korvane\\Service", "InstanceEndpoint", fallback);
    return value.empty() ? fallback : value;
}

} // namespace KorvaneShell
