#pragma once

#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Serial {

// The names of the settings in identifiers; "none" for a value outside the list.
const wchar_t* GetParityName(SerialEndpointAddress::Parity parity);
const wchar_t* GetFlowControlName(SerialEndpointAddress::FlowControl flowControl);

// Exact lookups of a name; false when the name is not in the list.
bool FindParity(const std::wstring& name, SerialEndpointAddress::Parity& parity);
bool FindFlowControl(const std::wstring& name, SerialEndpointAddress::FlowControl& flowControl);

} // namespace Serial
} // namespace Mods
} // namespace Korvane
