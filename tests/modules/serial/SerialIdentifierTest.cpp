/*
 * Checks how the text of a serial address is read, completed with defaults and written back as an
 * identifier. ParseOutcome folds a parsed address and a refused text into one string, so a single
 * table can hold good and bad input. The other tests use the address's getters, its identifier
 * builder, copying and swapping, and the last one shows that such an address refuses to listen.
 */
#include <Korvane/Acceptor.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Serial/ModuleExports.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include <ace/DEV_Addr.h>

#include <gtest/gtest.h>

#include <string>

using namespace Korvane;
using Korvane::Mods::Serial::SerialEndpointAddress;

namespace {

// What the factory makes of the text: the identifier written back, or the failure text.
std::wstring ParseOutcome(const std::wstring& text)
{
    // Only InvalidLinkException becomes text; another exception leaves the function and fails the
    // test.
    try {
        return CreateEndpointAddress(nullptr, text.c_str())->GetResourceIdentifier().GetCStr();
    } catch (const InvalidLinkException& failure) {
        return std::wstring(L"failure: ") + failure.GetWhat();
    }
}

std::wstring Identifier(const std::wstring& line, const std::wstring& settings)
{
    return L"serial://" + line + settings;
}

// All five settings are written back even when the text names none of them, so a bare COM1 gains
// this whole tail.
const std::wstring DEFAULTS = L"?baudrate=9600&databits=8&stopbits=1&parity=none&flowcontrol=none";

} // namespace

TEST(SerialIdentifier, ParsesAndWritesBack)
{
    // Setting names and the words for parity and flow control match in either case and come back
    // in lower case, while the line name keeps its case. Of a repeated name the first value
    // counts: parity=even&parity=odd gives even. A data bits value of 264 comes back as 8, which
    // is 264 - 256, while 70000 is refused. Nothing is trimmed, so odd with an encoded space
    // behind it is not odd.
    struct Row
    {
        std::wstring text;
        // Either a full identifier or a failure text. A text with no line name before its settings
        // is a format error; a setting without an equals sign has a failure text of its own.
        std::wstring outcome;
    } rows[] = {
        {L"COM1", Identifier(L"COM1", DEFAULTS)},
        {L"COM3?BaudRate=115200&parity=EVEN&flowcontrol=RTS%2FCTS",
         L"serial://COM3?baudrate=115200&databits=8&stopbits=1&parity=even&flowcontrol=rts%2Fcts"},
        {L"COM3?parity=even&parity=odd", L"serial://COM3?baudrate=9600&databits=8&stopbits=1&parity=even&flowcontrol=none"},
        {L"COM3?databits=264&STOPBITS=2", L"serial://COM3?baudrate=9600&databits=8&stopbits=2&parity=none&flowcontrol=none"},
        {L"ttyUSB0?parity=Mark&flowcontrol=xon/xoff",
         L"serial://ttyUSB0?baudrate=9600&databits=8&stopbits=1&parity=mark&flowcontrol=xon%2Fxoff"},
        {L"x?parity=space&flowcontrol=dsr%2fdtr",
         L"serial://x?baudrate=9600&databits=8&stopbits=1&parity=space&flowcontrol=dsr%2Fdtr"},
        {L"%2Fdev%2Fpts%2F3?baudrate=57600", L"serial://%2Fdev%2Fpts%2F3?baudrate=57600&databits=8&stopbits=1&parity=none&flowcontrol=none"},
        {L"my+line", Identifier(L"my+line", DEFAULTS)},
        {L"COM3?parity=odd%20", L"failure: Could not resolve parity parameter value"},
        {L"COM3?parity=\u0130", L"failure: Could not resolve parity parameter value"},
        {L"COM3?flowcontrol=hardware", L"failure: Could not resolve flow control parameter value"},
        {L"COM3?databits=70000", L"failure: Could not get typed parameter value"},
        {L"COM3?baudrate=fast", L"failure: Could not get typed parameter value"},
        {L"COM3?baudrate", L"failure: Wrong parameter format"},
        {L"", L"failure: Format is invalid"},
        {L"?baudrate=9600", L"failure: Format is invalid"},
        {L"&baudrate=9600", L"failure: Format is invalid"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseOutcome(row.text), row.outcome) << row.text;
}

TEST(SerialIdentifier, GivesTheSettings)
{
    // Each value differs from its default, so a getter that ignored the text would show.
    const SerialEndpointAddress address(L"%2Fdev%2Fpts%2F3?baudrate=115200&databits=7&stopbits=2&parity=odd&flowcontrol=rts%2Fcts");
    EXPECT_STREQ(address.GetLine(), L"/dev/pts/3");
    // ACE gets the decoded path in narrow characters, not the encoded text.
    EXPECT_STREQ(address.GetAceDevAddr().get_path_name(), "/dev/pts/3");
    EXPECT_EQ(address.GetBaudRate(), 115200);
    EXPECT_EQ(address.GetDataBits(), 7);
    EXPECT_EQ(address.GetStopBits(), 2);
    EXPECT_EQ(address.GetParity(), SerialEndpointAddress::PARITY_ODD);
    EXPECT_EQ(address.GetFlowControl(), SerialEndpointAddress::FLOW_CONTROL_RTS_CTS);
    EXPECT_EQ(address.GetHumanReadable(), L"serial:///dev/pts/3");

    // Without a text the line and the identifier are empty, yet the settings already hold the
    // defaults.
    const SerialEndpointAddress defaults;
    EXPECT_STREQ(defaults.GetLine(), L"");
    EXPECT_STREQ(defaults.GetResourceIdentifier().GetCStr(), L"");
    EXPECT_EQ(defaults.GetBaudRate(), 9600);
    EXPECT_EQ(defaults.GetDataBits(), 8);
    EXPECT_EQ(defaults.GetStopBits(), 1);
    EXPECT_EQ(defaults.GetParity(), SerialEndpointAddress::PARITY_NONE);
    EXPECT_EQ(defaults.GetFlowControl(), SerialEndpointAddress::FLOW_CONTROL_NONE);
}

TEST(SerialIdentifier, BuildsIdentifiersWithNamesForEveryValue)
{
    EXPECT_STREQ(SerialEndpointAddress::CreateResourceIdentifier(L"COM1", 9600, 8, 1, SerialEndpointAddress::PARITY_NONE,
                                                                 SerialEndpointAddress::FLOW_CONTROL_NONE)
                     .GetCStr(),
                 (L"serial://COM1" + DEFAULTS).c_str());
    // Parity 9 and flow control 7 stand for no named setting and are written as none. The line
    // goes in plain and is encoded on the way: /dev/ttyS0 becomes %2Fdev%2FttyS0.
    EXPECT_STREQ(SerialEndpointAddress::CreateResourceIdentifier(L"/dev/ttyS0", 19200, 5, 2,
                                                                 SerialEndpointAddress::Parity(9),
                                                                 SerialEndpointAddress::FlowControl(7))
                     .GetCStr(),
                 L"serial://%2Fdev%2FttyS0?baudrate=19200&databits=5&stopbits=2&parity=none&flowcontrol=none");
}

TEST(SerialIdentifier, CopiesAssignsAndSwaps)
{
    SerialEndpointAddress first(L"COM1?parity=odd");
    SerialEndpointAddress second(L"COM2?baudrate=300");
    SerialEndpointAddress copy(first);
    EXPECT_STREQ(copy.GetResourceIdentifier().GetCStr(), first.GetResourceIdentifier().GetCStr());
    // Assignment has to replace the line and its settings together: the 300 baud belongs to COM2.
    copy = second;
    EXPECT_STREQ(copy.GetLine(), L"COM2");
    EXPECT_EQ(copy.GetBaudRate(), 300);
    // copy holds COM2 by now, so the swap must hand that to first and bring COM1 back.
    copy.Swap(first);
    EXPECT_STREQ(copy.GetLine(), L"COM1");
    EXPECT_STREQ(first.GetLine(), L"COM2");
    // The clone is held through the base type; equal identifiers show that it kept the line and
    // every setting.
    UniquePtr<EndpointAddress> clone = copy.Clone();
    EXPECT_STREQ(clone->GetResourceIdentifier().GetCStr(), copy.GetResourceIdentifier().GetCStr());
}

TEST(SerialIdentifier, ALineCannotListen)
{
    SharedPtr<const EndpointAddress> address(CreateEndpointAddress(nullptr, L"COM1"));
    EXPECT_FALSE(address->IsHasMultiClientsType());
    EXPECT_FALSE(address->IsReadyToRecreateLocalConnection());
    EXPECT_FALSE(address->IsReadyToRecreateRemoteConnection());
    EXPECT_NE(dynamic_cast<const SerialEndpointAddress*>(address.Get()), nullptr);
    RuleEndpoint endpoint;
    try {
        address->OpenForIncomingConnections(endpoint, address);
        // Reached only when nothing was thrown.
        FAIL() << "a serial line listened";
    } catch (const EndpointHasNotMultiClientsTypeException& failure) {
        EXPECT_STREQ(failure.GetWhat(), L"Could not create acceptor for serial line.");
    }
}
