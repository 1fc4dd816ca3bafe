/*
 * Translates parity and flow control between enum values and identifier names; an enum value
 * serves directly as the index into its name table, so both directions share one list.
 */
#include "SerialSettingNames.h"

namespace Korvane {
namespace Mods {
namespace Serial {

namespace {

// The order must follow the enums in SerialEndpointAddress: PARITY_MARK is 3, so "mark" stands at
// index 3.
const wchar_t* const PARITY_NAMES[] = {L"none", L"odd", L"even", L"mark", L"space"};
const wchar_t* const FLOW_CONTROL_NAMES[] = {L"none", L"xon/xoff", L"rts/cts", L"dsr/dtr"};

template <std::size_t Count>
const wchar_t* GetName(const wchar_t* const (&names)[Count], int value)
{
    // A value outside the table, such as 7 cast to Parity, falls back to index 0, "none".
    return value >= 0 && static_cast<std::size_t>(value) < Count ? names[value] : names[0];
}

template <std::size_t Count>
int FindName(const wchar_t* const (&names)[Count], const std::wstring& name)
{
    for (std::size_t index = 0; index < Count; ++index) {
        if (name == names[index])
            return static_cast<int>(index);
    }
    return -1;
}

} // namespace

const wchar_t* GetParityName(SerialEndpointAddress::Parity parity)
{
    return GetName(PARITY_NAMES, parity);
}

const wchar_t* GetFlowControlName(SerialEndpointAddress::FlowControl flowControl)
{
    return GetName(FLOW_CONTROL_NAMES, flowControl);
}

bool FindParity(const std::wstring& name, SerialEndpointAddress::Parity& parity)
{
    const int index = FindName(PARITY_NAMES, name);
    // Written only on a match, so the caller's default survives an unknown name.
    if (index >= 0)
        parity = static_cast<SerialEndpointAddress::Parity>(index);
    return index >= 0;
}

bool FindFlowControl(const std::wstring& name, SerialEndpointAddress::FlowControl& flowControl)
{
    const int index = FindName(FLOW_CONTROL_NAMES, name);
    if (index >= 0)
        flowControl = static_cast<SerialEndpointAddress::FlowControl>(index);
    return index >= 0;
}

} // namespace Serial
} // namespace Mods
} // namespace Korvane
