/*
 * Runs the serial module against a real terminal device that needs no hardware. The fixture opens
 * a pseudo-terminal pair, and Open turns the slave's path and a settings tail into an address and
 * then a connection. The tests push bytes through it from the master, read the slave's termios to
 * see what the module set, or use OpeningFailure to compare the text of a refused opening. The
 * fixture keeps its own slave descriptor, which lets it read and change the settings around each
 * opening.
 */
#include "ModuleConnectionRelay.h"

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Serial/ModuleExports.h>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// A pseudo-terminal pair: the module opens the slave by its path, the test talks to the master.
class SerialLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[128];
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;
        // Raw mode keeps the terminal from echoing, translating line ends or acting on control
        // characters.
        termios settings{};
        ::tcgetattr(master, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(master, TCSANOW, &settings);
    }

    void TearDown() override
    {
        if (master >= 0)
            ::close(master);
        ::close(slave);
    }

    UniquePtr<Connection> Open(const std::wstring& settings = L"")
    {
        return Open(slavePath, settings);
    }

    UniquePtr<Connection> Open(const std::string& line, const std::wstring& settings)
    {
        // Each char is widened on its own, which is enough for the ASCII paths used here.
        SharedPtr<const EndpointAddress> address(
            CreateEndpointAddress(nullptr, (std::wstring(line.begin(), line.end()) + settings).c_str()));
        return address->CreateRemoteConnection(ruleEndpoint, address);
    }

    // Empty when the opening succeeds; the connection is then dropped at once, which frees the
    // line.
    std::wstring OpeningFailure(const std::string& line, const std::wstring& settings = L"")
    {
        try {
            Open(line, settings);
        } catch (const ConnectionOpeningException& failure) {
            return failure.GetWhat();
        }
        return L"";
    }

    int master = -1;
    int slave = -1;
    std::string slavePath;
    RuleEndpoint ruleEndpoint;
};

// The encoded form of a device path in an identifier.
std::wstring Encoded(const std::string& path)
{
    std::wstring encoded;
    for (char unit : path)
        encoded += unit == '/' ? std::wstring(L"%2F") : std::wstring(1, static_cast<wchar_t>(unit));
    return encoded;
}

std::string Transfer(int from, int to, const std::string& data)
{
    // Writing gets its own thread because the buffers on the way may hold less than the whole
    // data: without a reader at work the writer would block. The thread uses data by reference, so
    // it is joined before the return.
    std::thread writer([&] { WriteAll(from, data); });
    std::string received = ReadExactly(to, data.size());
    writer.join();
    return received;
}

} // namespace

TEST_F(SerialLine, RelaysEveryByteValueBothWays)
{
    ModuleConnectionRelay relay(Open(L"?baudrate=115200&parity=odd"));
    EXPECT_EQ(relay.moduleConnection->GetIoHandle().type, IoHandleInfo::TYPE_OTHER);
    EXPECT_FALSE(relay.moduleConnection->GetLocalAddress());
    EXPECT_FALSE(relay.moduleConnection->GetRemoteAddress());
    const std::string in = MakeTestData(50000, 3);
    const std::string out = MakeTestData(50000, 4);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print 50000 bytes.
    EXPECT_TRUE(Transfer(master, relay.peer, in) == in);
    EXPECT_TRUE(Transfer(relay.peer, master, out) == out);
}

TEST_F(SerialLine, FarEndClosingIsARemoteClose)
{
    ModuleConnectionRelay relay(Open());
    ::close(master);
    // Keeps TearDown from closing a number that may by then belong to another descriptor.
    master = -1;
    EXPECT_TRUE(relay.moduleSignal->WaitForClose());
}

// What a pty keeps of the settings (it forces CS8 and drops PARENB, but keeps the rest).
TEST_F(SerialLine, SetsTheRequestedTerminalSettings)
{
    // Each row lists bits that must all be set and bits that must all be clear. PARENB is in
    // neither mask because the pty drops it, so mark and space are told apart by PARODD, which
    // only mark sets.
    struct Row
    {
        const wchar_t* settings;
        speed_t speed;
        tcflag_t cflagSet;
        tcflag_t cflagClear;
        tcflag_t iflagSet;
        tcflag_t iflagClear;
    } rows[] = {
        {L"", B9600, CLOCAL | CREAD, CSTOPB | PARODD | CMSPAR | CRTSCTS, 0, IXON | IXOFF | PARMRK | INPCK},
        {L"?baudrate=115200&stopbits=2&parity=odd", B115200, CSTOPB | PARODD, CMSPAR | CRTSCTS, 0,
         PARMRK | INPCK},
        {L"?parity=even&flowcontrol=xon%2Fxoff", B9600, 0, PARODD | CMSPAR | CRTSCTS, IXON | IXOFF, PARMRK},
        {L"?parity=mark&flowcontrol=rts%2Fcts", B9600, CMSPAR | PARODD | CRTSCTS, 0, 0, IXON | IXOFF},
        {L"?parity=space&flowcontrol=dsr%2Fdtr", B9600, CMSPAR, PARODD | CRTSCTS, 0, IXON | IXOFF},
        // Settings of an earlier user do not stay.
        {L"?baudrate=4800", B4800, 0, CSTOPB | PARODD | CMSPAR | CRTSCTS, 0, IXON | IXOFF | PARMRK | INPCK},
    };
    // Written back before each row, so that a bit the module fails to clear shows, and no row
    // starts from the result of the one before.
    termios dirty{};
    ::tcgetattr(slave, &dirty);
    dirty.c_cflag |= CSTOPB | PARODD | CMSPAR | CRTSCTS;
    dirty.c_iflag |= IXON | IXOFF | PARMRK | INPCK;
    for (const Row& row : rows) {
        ::tcsetattr(slave, TCSANOW, &dirty);
        // Stays open while the settings are read. The fixture's descriptor and the module's refer
        // to the same terminal and so share one termios.
        UniquePtr<Connection> connection = Open(row.settings);
        termios settings{};
        ASSERT_EQ(::tcgetattr(slave, &settings), 0);
        EXPECT_EQ(::cfgetospeed(&settings), row.speed) << row.settings;
        EXPECT_EQ(settings.c_cflag & row.cflagSet, row.cflagSet) << row.settings;
        EXPECT_EQ(settings.c_cflag & row.cflagClear, 0u) << row.settings;
        EXPECT_EQ(settings.c_iflag & row.iflagSet, row.iflagSet) << row.settings;
        EXPECT_EQ(settings.c_iflag & row.iflagClear, 0u) << row.settings;
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u) << row.settings;
        // With VMIN 1 and VTIME 0 a read waits for at least one byte, and no timer ends it.
        EXPECT_EQ(settings.c_cc[VMIN], 1) << row.settings;
        EXPECT_EQ(settings.c_cc[VTIME], 0) << row.settings;
    }
}

TEST_F(SerialLine, ALineServesOneUserAtATime)
{
    UniquePtr<Connection> first = Open();
    // The fixture's own slave descriptor does not make the line busy, as the first opening
    // succeeded; the first connection does.
    EXPECT_EQ(OpeningFailure(slavePath), L"Could not open serial line: \"Device or resource busy (16)\".");
    first.Reset();
    EXPECT_NO_THROW(Open());
}

TEST_F(SerialLine, RefusesNamesOutsideTheDeviceFolderAndBadDevices)
{
    const std::wstring invalid = L"Could not open serial line: \"Invalid argument (22)\".";
    const std::wstring missing = L"Could not open serial line: \"No such file or directory (2)\".";
    // A relative name may hold no folder and a full path must stay below /dev, so dev/ttyS0 and
    // /dev/../etc/passwd are both invalid. Well-formed names without a device give the system's
    // error 2, and /dev/null, which exists but is no terminal, gives 25.
    struct Row
    {
        std::string line;
        std::wstring failure;
    } rows[] = {
        {"..", invalid},
        {".", invalid},
        {"../etc/passwd", invalid},
        {"dev/ttyS0", invalid},
        {"/tmp", invalid},
        {"/dev/../etc/passwd", invalid},
        {"/dev/korvane-missing-line", missing},
        {"korvane-missing-line", missing},
        {"/dev/null", L"Could not open serial line: \"Inappropriate ioctl for device (25)\"."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(OpeningFailure("", Encoded(row.line)), row.failure) << row.line;
    // A plain name opens below /dev (the pty multiplexer is a tty that anyone may open).
    EXPECT_NO_THROW(Open("ptmx", L""));
}

TEST_F(SerialLine, RefusesSettingsTheLineCannotTake)
{
    // All three values parse as numbers and are refused only at opening: 12345 is no standard
    // speed, and termios has codes for 5 to 8 data bits and 1 or 2 stop bits.
    const std::wstring refused = L"Could not set serial device parameters: \"Invalid argument (22)\".";
    EXPECT_EQ(OpeningFailure(slavePath, L"?baudrate=12345"), refused);
    EXPECT_EQ(OpeningFailure(slavePath, L"?databits=4"), refused);
    EXPECT_EQ(OpeningFailure(slavePath, L"?stopbits=3"), refused);
    // The refused opening gave the line back.
    EXPECT_NO_THROW(Open());
}
