#include "SerialIdentifier.h"

#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include <gtest/gtest.h>

using namespace Editors;
using Korvane::Mods::Serial::SerialEndpointAddress;

TEST(SerialChoicesTest, TextsMapExactlyToTheirValues)
{
    struct Row
    {
        std::wstring text;
        int parity;
        int flowControl;
    } rows[] = {
        {L"none", 0, 0},     {L"odd", 1, 0},        {L"even", 2, 0},   {L"mark", 3, 0},
        {L"space", 4, 0},    {L"Space", 0, 0},      {L"XON/XOFF", 0, 1}, {L"RTS/CTS", 0, 2},
        {L"DSR/DTR", 0, 3},  {L"xon/xoff", 0, 0},   {L"", 0, 0},       {L"odd ", 0, 0},
    };
    // Each text goes through both functions, so "odd" must give 1 as parity but 0 as flow control.
    // Other case, a trailing space or unknown text gives 0.
    for (const Row& row : rows) {
        EXPECT_EQ(ParityFromText(row.text), row.parity) << row.text;
        EXPECT_EQ(FlowControlFromText(row.text), row.flowControl) << row.text;
    }
}

TEST(SerialIdentifierTest, BuildsTheModulesIdentifierAndReadsBack)
{
    // Blanks around the line name are dropped, and the slash in RTS/CTS is escaped as %2F.
    const std::wstring identifier =
        CreateSerialResourceIdentifier(L" ttyUSB0 ", L"115200", L"7", L"2", L"even", L"RTS/CTS");
    EXPECT_EQ(identifier,
              L"serial://ttyUSB0?baudrate=115200&databits=7&stopbits=2&parity=even&flowcontrol=rts%2Fcts");
    const SerialEndpointAddress address(identifier.substr(std::wstring(L"serial://").size()).c_str());
    EXPECT_STREQ(address.GetLine(), L"ttyUSB0");
    EXPECT_EQ(address.GetBaudRate(), 115200);
    EXPECT_EQ(address.GetDataBits(), 7);
    EXPECT_EQ(address.GetStopBits(), 2);
    EXPECT_EQ(address.GetParity(), SerialEndpointAddress::PARITY_EVEN);
    EXPECT_EQ(address.GetFlowControl(), SerialEndpointAddress::FLOW_CONTROL_RTS_CTS);
}

// The dialogs let only values in range through; the builder still neither throws nor wraps.
TEST(SerialIdentifierTest, OutOfRangeValuesAreClampedAndNonNumbersGetDefaults)
{
    struct Row
    {
        std::wstring speed, dataBits, stopBits;
        std::wstring parameters;
    } rows[] = {
        {L"99999999999", L"300", L"3", L"baudrate=4000000&databits=8&stopbits=2"},
        {L"0", L"0", L"0", L"baudrate=1&databits=5&stopbits=1"},
        {L"fast", L"", L"-1", L"baudrate=9600&databits=8&stopbits=1"},
    };
    // Numbers go to the nearest limit, so 300 data bits become 8 and 0 become 5, while "fast"
    // gives 9600. "Space" with a capital is no known parity and ends as none.
    for (const Row& row : rows) {
        const std::wstring identifier =
            CreateSerialResourceIdentifier(L"COM1", row.speed, row.dataBits, row.stopBits, L"Space", L"none");
        EXPECT_EQ(identifier, L"serial://COM1?" + row.parameters + L"&parity=none&flowcontrol=none") << row.speed;
    }
}
