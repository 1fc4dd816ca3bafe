/*
 * Edits only the termios structure in memory; SerialConnection reads it from the line before the
 * call and writes it back after.
 */
#include "SerialTermios.h"

namespace Korvane {
namespace Mods {
namespace Serial {

void SetParityAndFlowControl(termios& settings, SerialEndpointAddress::Parity parity,
                             SerialEndpointAddress::FlowControl flowControl)
{
    // Cleared first, because the switch and the flow-control branches below only add bits.
    settings.c_cflag &= ~(PARENB | PARODD | CMSPAR | CRTSCTS);
    settings.c_iflag &= ~(INPCK | PARMRK | IGNPAR | IXON | IXOFF | IXANY);
    switch (parity) {
    case SerialEndpointAddress::PARITY_ODD:
        settings.c_cflag |= PARENB | PARODD;
        break;
    case SerialEndpointAddress::PARITY_EVEN:
        settings.c_cflag |= PARENB;
        break;
    // With CMSPAR the parity bit is constant: PARODD makes it 1 for mark, and without PARODD it is
    // 0 for space.
    case SerialEndpointAddress::PARITY_MARK:
        settings.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SerialEndpointAddress::PARITY_SPACE:
        settings.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (flowControl == SerialEndpointAddress::FLOW_CONTROL_XON_XOFF)
        settings.c_iflag |= IXON | IXOFF;
    else if (flowControl == SerialEndpointAddress::FLOW_CONTROL_RTS_CTS)
        settings.c_cflag |= CRTSCTS;
}

} // namespace Serial
} // namespace Mods
} // namespace Korvane
