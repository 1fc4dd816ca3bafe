#pragma once

#include <Korvane/Mods/Serial/SerialEndpointAddress.h>

#include <termios.h>

namespace Korvane {
namespace Mods {
namespace Serial {

// Sets the parity and flow-control bits of a line's settings to exactly the chosen ones, whatever they
// were before: mark and space parity as sticky parity (CMSPAR), hardware flow control only for rts/cts,
// and never input parity checks or marks (PARMRK would double every 0xFF data byte). DSR/DTR flow control
// has no termios form; it leaves the line without flow control.
void SetParityAndFlowControl(termios& settings, SerialEndpointAddress::Parity parity,
                             SerialEndpointAddress::FlowControl flowControl);

} // namespace Serial
} // namespace Mods
} // namespace Korvane
