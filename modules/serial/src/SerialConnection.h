#pragma once

#include <Korvane/Connection.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include <ace/TTY_IO.h>

namespace Korvane {
namespace Mods {
namespace Serial {

// One open serial line: the tty, held exclusively and set to raw mode with the address's settings. The
// engine reads and writes it without blocking, so closing a tunnel never waits on a read.
class SerialConnection : public Connection
{
public:
    // Throws ConnectionOpeningException when the device is missing, in use or refuses the settings; the
    // device is closed by then.
    SerialConnection(const RuleEndpoint& endpoint, SharedPtr<const EndpointAddress> self,
                     const SerialEndpointAddress& address);
    ~SerialConnection() override;

    UniquePtr<EndpointAddress> GetLocalAddress() override;
    UniquePtr<EndpointAddress> GetRemoteAddress() override;
    IoHandleInfo GetIoHandle() override;

private:
    void OpenDevice(const SerialEndpointAddress& address);
    void ApplySettings(const SerialEndpointAddress& address);

    ACE_TTY_IO m_device;
};

} // namespace Serial
} // namespace Mods
} // namespace Korvane
