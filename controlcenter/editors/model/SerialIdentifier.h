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

// A serial line's settings as the editors' fields hold them.
struct SerialFields
{
    std::wstring line = L"COM1";
    std::wstring baudRate = L"9600";
    std::wstring dataBits = L"8";
    std::wstring stopBits = L"1";
    std::wstring parity = L"none";
    std::wstring flowControl = L"XON/XOFF";
};
bool operator==(const SerialFields& left, const SerialFields& right);

// The address's settings into the fields; a parity or flow control outside the tables keeps the field's text.
void ReadSerialFields(const Korvane::Mods::Serial::SerialEndpointAddress& address, SerialFields& fields);

} // namespace Editors

// A serial line's identifier from the dialog's texts. The line is trimmed; the numbers are clamped to
// the ranges the numeric validators allow (a text that is not a number gives 9600 baud, 8 data bits,
// 1 stop bit), so nothing throws and no value wraps.
std::wstring CreateSerialResourceIdentifier(const std::wstring& line, const std::wstring& baudRate,
                                            const std::wstring& dataBits, const std::wstring& stopBits,
                                            const std::wstring& parity, const std::wstring& flowControl);
std::wstring CreateSerialResourceIdentifier(const Editors::SerialFields& fields);
