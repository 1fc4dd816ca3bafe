#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Common/Clonable.h>
#include <Korvane/Mods/Serial/Export.h>

#include <string>

class ACE_DEV_Addr;

namespace Korvane {
namespace Mods {
namespace Serial {

// A serial line and its settings. The line is a name such as COM1 (/dev/ttyS0), ttyUSB0 (/dev/ttyUSB0)
// or a device path such as /dev/ttyS0. Identifier: the line URL-encoded, then the parameters
// "baudrate", "databits", "stopbits", "parity" and "flowcontrol" (keys in any case, the first occurrence
// counts). A line serves one client: it is opened as a connection and never listens.
class KORMODSERIAL_API SerialEndpointAddress : public Common::Clonable<SerialEndpointAddress, EndpointAddress>
{
public:
    enum Parity
    {
        PARITY_NONE = 0,
        PARITY_ODD = 1,
        PARITY_EVEN = 2,
        PARITY_MARK = 3,
        PARITY_SPACE = 4
    };

    enum FlowControl
    {
        FLOW_CONTROL_NONE = 0,
        FLOW_CONTROL_XON_XOFF = 1,
        FLOW_CONTROL_RTS_CTS = 2,
        FLOW_CONTROL_DSR_DTR = 3
    };

    // An empty line with 9600 baud, 8 data bits, 1 stop bit, no parity and no flow control.
    SerialEndpointAddress();
    // The defaults changed by the identifier's parameters; throws InvalidLinkException.
    explicit SerialEndpointAddress(const BasicString<wchar_t>& identifier);
    SerialEndpointAddress(const SerialEndpointAddress& other);
    ~SerialEndpointAddress() override;
    SerialEndpointAddress& operator=(const SerialEndpointAddress& other);
    void Swap(SerialEndpointAddress& other);

    // The line as configured (not the device path it opens).
    const ACE_DEV_Addr& GetAceDevAddr() const;
    const wchar_t* GetLine() const;
    int GetBaudRate() const;
    unsigned char GetDataBits() const;
    unsigned char GetStopBits() const;
    Parity GetParity() const;
    FlowControl GetFlowControl() const;
    // "serial://" and the line.
    std::wstring GetHumanReadable() const;

    static BasicString<wchar_t> CreateResourceIdentifier(const std::wstring& line, int baudRate,
                                                         unsigned char dataBits, unsigned char stopBits, Parity parity,
                                                         FlowControl flowControl);

    // Empty for an empty line.
    const BasicString<wchar_t>& GetResourceIdentifier() const override;
    bool IsHasMultiClientsType() const override;
    // Throws EndpointHasNotMultiClientsTypeException: a line cannot listen.
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    // Opens the line anew; throws ConnectionOpeningException when the device is missing, in use or
    // refuses the settings.
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress> self) const override;

    class Implementation;

private:
    Implementation* m_implementation;
};

} // namespace Serial
} // namespace Mods
} // namespace Korvane
