#pragma once

#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include <string>

namespace Editors {

// The choices' texts in their order; the index is the value.
extern const wchar_t* const kParityTexts[5];
extern const wchar_t* const kFlowControlTexts[4];

// Exact, case-sensitive: a text not in the table gives 0 (none).
Korvane::Mods::Serial::SerialEndpointAddress::Parity ParityFromText(const std::wstring& text);
Korvane::Mods::Serial::SerialEndpointAddress::FlowControl FlowControlFromText(const std::wstring& text);

} // namespace Editors

// A serial line's identifier from the dialog's texts. The line is trimmed; the numbers are clamped to
// the ranges the numeric validators allow (a text that is not a number gives 9600 baud, 8 data bits,
// 1 stop bit), so nothing throws and no value wraps.
std::wstring CreateSerialResourceIdentifier(const std::wstring& line, const std::wstring& baudRate,
                                            const std::wstring& dataBits, const std::wstring& stopBits,
                                            const std::wstring& parity, const std::wstring& flowControl);
