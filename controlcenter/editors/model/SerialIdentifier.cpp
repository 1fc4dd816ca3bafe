/*
 * Converts serial line settings between an address, the texts of the editor fields and a resource
 * identifier. Reading turns numbers into decimal text and enum values into table entries; building
 * goes the other way, with fallbacks and clamping so that odd text still gives usable numbers. The
 * two text tables serve both directions, so their order has to match the enums.
 */
#include "SerialIdentifier.h"

#include "InputChecks.h"
#include "TextTrimming.h"

#include <algorithm>
#include <iterator>

using Korvane::Mods::Serial::SerialEndpointAddress;

namespace Editors {

const wchar_t* const kParityTexts[5] = {L"none", L"odd", L"even", L"mark", L"space"};
const wchar_t* const kFlowControlTexts[4] = {L"none", L"XON/XOFF", L"RTS/CTS", L"DSR/DTR"};

namespace {

template <std::size_t N>
int IndexOf(const wchar_t* const (&texts)[N], const std::wstring& text)
{
    const auto found =
        std::find_if(std::begin(texts), std::end(texts), [&](const wchar_t* entry) { return text == entry; });
    // The position found becomes the enum value, so inserting or reordering table entries changes
    // what existing texts mean.
    return found == std::end(texts) ? 0 : static_cast<int>(found - std::begin(texts));
}

uint32_t ClampedNumber(const std::wstring& text, const NumericRange& range, uint32_t fallback)
{
    const std::wstring trimmed = TrimBlanks(text);
    // Empty or blank text lands here too, as do signs and decimal points: "-5" gives the fallback,
    // not the minimum.
    if (!IsDigitsOnly(trimmed))
        return fallback;
    uint64_t value = 0;
    for (const wchar_t digit : trimmed) {
        value = value * 10 + uint64_t(digit - L'0');
        // Returning at the first excess means value is at most range.maximum before each
        // multiplication, so a long digit string cannot wrap it.
        if (value > range.maximum)
            return range.maximum;
    }
    // A number that is too small is raised to the minimum; the fallback is only for text that is
    // not a number.
    return std::max<uint32_t>(static_cast<uint32_t>(value), range.minimum);
}

} // namespace

SerialEndpointAddress::Parity ParityFromText(const std::wstring& text)
{
    return static_cast<SerialEndpointAddress::Parity>(IndexOf(kParityTexts, text));
}

SerialEndpointAddress::FlowControl FlowControlFromText(const std::wstring& text)
{
    return static_cast<SerialEndpointAddress::FlowControl>(IndexOf(kFlowControlTexts, text));
}

bool operator==(const SerialFields& left, const SerialFields& right)
{
    // Compares the texts, not their meaning: "09600" and "9600" differ here although both build
    // the same identifier.
    return left.line == right.line && left.baudRate == right.baudRate && left.dataBits == right.dataBits &&
           left.stopBits == right.stopBits && left.parity == right.parity && left.flowControl == right.flowControl;
}

void ReadSerialFields(const SerialEndpointAddress& address, SerialFields& fields)
{
    fields.line = address.GetLine();
    fields.baudRate = std::to_wstring(address.GetBaudRate());
    fields.dataBits = std::to_wstring(address.GetDataBits());
    fields.stopBits = std::to_wstring(address.GetStopBits());
    // The cast to an unsigned type makes a negative value huge, so this one test guards both ends
    // of the table.
    if (static_cast<std::size_t>(address.GetParity()) < std::size(kParityTexts))
        fields.parity = kParityTexts[address.GetParity()];
    if (static_cast<std::size_t>(address.GetFlowControl()) < std::size(kFlowControlTexts))
        fields.flowControl = kFlowControlTexts[address.GetFlowControl()];
}

} // namespace Editors

std::wstring CreateSerialResourceIdentifier(const std::wstring& line, const std::wstring& baudRate,
                                            const std::wstring& dataBits, const std::wstring& stopBits,
                                            const std::wstring& parity, const std::wstring& flowControl)
{
    using namespace Editors;
    const uint32_t speed = ClampedNumber(baudRate, kSerialSpeedRange, 9600);
    const uint32_t data = ClampedNumber(dataBits, kSerialDataBitsRange, 8);
    const uint32_t stop = ClampedNumber(stopBits, kSerialStopBitsRange, 1);
    // The narrowing to unsigned char relies on the clamping above: a range reaching beyond 255
    // would let data or stop bits be cut silently.
    return SerialEndpointAddress::CreateResourceIdentifier(TrimBlanks(line), static_cast<int>(speed),
                                                           static_cast<unsigned char>(data),
                                                           static_cast<unsigned char>(stop), ParityFromText(parity),
                                                           FlowControlFromText(flowControl))
        .GetCStr();
}

std::wstring CreateSerialResourceIdentifier(const Editors::SerialFields& fields)
{
    return CreateSerialResourceIdentifier(fields.line, fields.baudRate, fields.dataBits, fields.stopBits, fields.parity,
                                          fields.flowControl);
}
