#include "SerialConnection.h"

#include "SerialDevicePath.h"
#include "SerialTermios.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Common/SystemErrorText.h>

#include <ace/DEV_Addr.h>
#include <ace/DEV_Connector.h>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvane {
namespace Mods {
namespace Serial {

namespace {

ACE_TTY_IO::Serial_Params MakeSerialParams(const SerialEndpointAddress& address)
{
    const SerialEndpointAddress::FlowControl flowControl = address.GetFlowControl();
    ACE_TTY_IO::Serial_Params params;
    params.baudrate = address.GetBaudRate();
    params.databits = address.GetDataBits();
    params.stopbits = address.GetStopBits();
    // ACE's POSIX settings know only none, odd and even parity: every parity is set in one place
    // afterwards, together with the flow-control bits.
    params.paritymode = nullptr;
    params.xonlim = 0;
    params.xofflim = 0;
    params.readmincharacters = 0;
    // A read waits for the first byte and returns what has arrived: a time-out would read as a close.
    params.readtimeoutmsec = -1;
    params.modem = false;
    params.rcvenb = true;
    // Parity errors are not marked in the data: PARMRK doubles every 0xFF byte.
    params.inpckenb = false;
    // ACE turns on hardware flow control for any RTS mode, so RTS stays off unless it is the handshake.
    params.ctsenb = flowControl == SerialEndpointAddress::FLOW_CONTROL_RTS_CTS;
    params.rtsenb = params.ctsenb ? 2 : 0;
    params.xinenb = flowControl == SerialEndpointAddress::FLOW_CONTROL_XON_XOFF;
    params.xoutenb = params.xinenb;
    params.dsrenb = flowControl == SerialEndpointAddress::FLOW_CONTROL_DSR_DTR;
    params.dtrdisable = !params.dsrenb;
    return params;
}

void WarnOfMissingDsrDtrFlowControl()
{
    static std::once_flag warned;
    std::call_once(warned, [] {
        GetLog().AppendWarn("Serial lines have no DSR/DTR flow control here: such lines run without flow control, "
                            "with DTR on");
    });
}

ConnectionOpeningException OpeningFailure(const wchar_t* format, int error)
{
    return ConnectionOpeningException(Common::FormatSystemError(format, error).c_str());
}

} // namespace

SerialConnection::SerialConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self,
                                   const SerialEndpointAddress& address)
    : Connection(endpoint, self)
{
    try {
        OpenDevice(address);
        ApplySettings(address);
    } catch (...) {
        m_device.close();
        throw;
    }
    if (address.GetFlowControl() == SerialEndpointAddress::FLOW_CONTROL_DSR_DTR)
        WarnOfMissingDsrDtrFlowControl();
}

SerialConnection::~SerialConnection()
{
    m_device.close();
}

// Opened without blocking, since a line without carrier could block the open for good, and without
// becoming the controlling terminal, which would bring SIGHUP. The lock keeps the line to one user, as
// a COM port is.
void SerialConnection::OpenDevice(const SerialEndpointAddress& address)
{
    const wchar_t* const failure = L"Could not open serial line: \"%1% (%2%)\".";
    std::string path;
    int error = ResolveSerialDevice(address.GetAceDevAddr().get_path_name(), path);
    if (error != 0)
        throw OpeningFailure(failure, error);
    ACE_DEV_Connector connector;
    if (connector.connect(m_device, ACE_DEV_Addr(path.c_str()), nullptr, ACE_Addr::sap_any, 0,
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) == -1)
        throw OpeningFailure(failure, errno);
    struct stat status;
    if (::fstat(m_device.get_handle(), &status) != 0)
        throw OpeningFailure(failure, errno);
    if (!S_ISCHR(status.st_mode) || !::isatty(m_device.get_handle()))
        throw OpeningFailure(failure, ENOTTY);
    if (::flock(m_device.get_handle(), LOCK_EX | LOCK_NB) != 0)
        throw OpeningFailure(failure, errno == EWOULDBLOCK ? EBUSY : errno);
}

void SerialConnection::ApplySettings(const SerialEndpointAddress& address)
{
    const wchar_t* const failure = L"Could not set serial device parameters: \"%1% (%2%)\".";
    ACE_TTY_IO::Serial_Params params = MakeSerialParams(address);
    // ACE refuses unknown rates and data bits without setting errno.
    errno = EINVAL;
    if (m_device.control(ACE_TTY_IO::SETPARAMS, &params) == -1)
        throw OpeningFailure(failure, errno);

    const int handle = m_device.get_handle();
    termios settings;
    if (::tcgetattr(handle, &settings) != 0)
        throw OpeningFailure(failure, errno);
    SetParityAndFlowControl(settings, address.GetParity(), address.GetFlowControl());
    if (::tcsetattr(handle, TCSANOW, &settings) != 0 || ::tcgetattr(handle, &settings) != 0)
        throw OpeningFailure(failure, errno);
    // A driver without sticky parity drops the flag instead of failing.
    const bool isStickyParity = address.GetParity() == SerialEndpointAddress::PARITY_MARK ||
                                address.GetParity() == SerialEndpointAddress::PARITY_SPACE;
    if (isStickyParity && (settings.c_cflag & CMSPAR) == 0)
        throw OpeningFailure(failure, EINVAL);
}

UniquePtr<EndpointAddress> SerialConnection::GetLocalAddress()
{
    return UniquePtr<EndpointAddress>();
}

UniquePtr<EndpointAddress> SerialConnection::GetRemoteAddress()
{
    return UniquePtr<EndpointAddress>();
}

IoHandleInfo SerialConnection::GetIoHandle()
{
    return IoHandleInfo{m_device.get_handle(), IoHandleInfo::TYPE_OTHER};
}

} // namespace Serial
} // namespace Mods
} // namespace Korvane
