/*
 * Checks in memory, with no device, that SetParityAndFlowControl writes exactly the bits of the
 * chosen parity and flow control and leaves the others alone. The two tables are crossed with a
 * clean and a dirty start, 5 * 4 * 2 = 40 cases, and each case compares whole flag words.
 */
#include "SerialTermios.h"

#include <gtest/gtest.h>

using namespace Korvane::Mods::Serial;

namespace {

const tcflag_t PARITY_BITS = PARENB | PARODD | CMSPAR;

} // namespace

// Every combination, starting from settings that hold every bit the function owns, so that a bit left
// over from an earlier user of the line shows.
TEST(SerialTermios, SetsExactlyTheChosenParityAndFlowControl)
{
    struct ParityRow
    {
        SerialEndpointAddress::Parity parity;
        tcflag_t cflag;
    } parities[] = {
        {SerialEndpointAddress::PARITY_NONE, 0},
        {SerialEndpointAddress::PARITY_ODD, PARENB | PARODD},
        {SerialEndpointAddress::PARITY_EVEN, PARENB},
        {SerialEndpointAddress::PARITY_MARK, PARENB | CMSPAR | PARODD},
        {SerialEndpointAddress::PARITY_SPACE, PARENB | CMSPAR},
    };
    // DSR/DTR sets no flag here, so its row equals that of no flow control.
    struct FlowRow
    {
        SerialEndpointAddress::FlowControl flowControl;
        tcflag_t cflag;
        tcflag_t iflag;
    } flows[] = {
        {SerialEndpointAddress::FLOW_CONTROL_NONE, 0, 0},
        {SerialEndpointAddress::FLOW_CONTROL_XON_XOFF, 0, IXON | IXOFF},
        {SerialEndpointAddress::FLOW_CONTROL_RTS_CTS, CRTSCTS, 0},
        {SerialEndpointAddress::FLOW_CONTROL_DSR_DTR, 0, 0},
    };
    for (const ParityRow& parity : parities) {
        for (const FlowRow& flow : flows) {
            for (bool isDirty : {false, true}) {
                termios settings{};
                // CS7, CSTOPB, CLOCAL and IGNBRK are not the function's to change and must survive
                // every case.
                settings.c_cflag = CS7 | CSTOPB | CLOCAL | (isDirty ? PARITY_BITS | CRTSCTS : 0);
                settings.c_iflag = IGNBRK | (isDirty ? INPCK | PARMRK | IGNPAR | IXON | IXOFF | IXANY : 0);
                SetParityAndFlowControl(settings, parity.parity, flow.flowControl);
                // Mark with RTS/CTS, for example, must give CS7, CSTOPB and CLOCAL plus PARENB,
                // CMSPAR, PARODD and CRTSCTS, from either start.
                EXPECT_EQ(settings.c_cflag, CS7 | CSTOPB | CLOCAL | parity.cflag | flow.cflag)
                    << parity.parity << " " << flow.flowControl << " " << isDirty;
                EXPECT_EQ(settings.c_iflag, IGNBRK | flow.iflag) << parity.parity << " " << flow.flowControl;
            }
        }
    }
}
