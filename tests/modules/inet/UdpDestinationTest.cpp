/*
 * Relays datagrams between a loopback server and a socket pair through an outgoing UDP connection.
 * The fixture cross-wires that connection with a TestConnection on pair.first, so what a test
 * writes to pair.second comes out at the server and the server's replies come back there. Both
 * connections are set up before either starts reading, and they are released before the test's end
 * of the pair is closed.
 */
#include "TcpTestSupport.h"
#include "UdpTestSupport.h"

#include "CrossWire.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/socket.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

UniquePtr<Connection> Connect(const RuleEndpoint& destination)
{
    return AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination));
}

// A connection to a UDP destination relayed the way a tunnel does into a datagram socket pair.
class UdpDestination : public ::testing::Test
{
protected:
    // Port 0 stands for the fixture's own server; another value sends the datagrams to that port
    // instead.
    explicit UdpDestination(uint16_t port = 0)
        : destination(UdpRuleEndpoint(L"127.0.0.1:" + std::to_wstring(port == 0 ? server.Port() : port), false)),
          outgoing(Connect(destination)),
          pair(MakeSocketPair(SOCK_DGRAM)),
          far(new TestConnection(pair.first, AddressOf(destination))),
          outgoingSignal(new RecordingSignal(tunnel)),
          farSignal(new RecordingSignal(tunnel))
    {
        CrossWire(*outgoing, outgoingSignal, *far, farSignal);
        for (Connection* connection : {outgoing.Get(), static_cast<Connection*>(far.Get())})
            connection->StartSetup();
        for (Connection* connection : {outgoing.Get(), static_cast<Connection*>(far.Get())})
            connection->StartReadRemote();
    }

    ~UdpDestination() override
    {
        // pair.first was handed to far, so only pair.second is left for the fixture to close.
        Release(tunnel, *outgoingSignal, *farSignal, outgoing, far);
        ::close(pair.second);
    }

    FakeTunnel tunnel;
    // Must stay above destination: members are initialised in declaration order, and destination's
    // identifier contains this socket's port.
    LoopbackUdpSocket server;
    RuleEndpoint destination;
    UniquePtr<Connection> outgoing;
    HandlePair pair;
    UniquePtr<TestConnection> far;
    SharedPtr<RecordingSignal> outgoingSignal;
    SharedPtr<RecordingSignal> farSignal;
};

TEST_F(UdpDestination, DatagramsTravelWholeBothWays)
{
    EXPECT_EQ(outgoingSignal->setupCompleted, 1);
    EXPECT_EQ(Text(outgoing->GetRemoteAddress()->GetResourceIdentifier()),
              L"udp://127.0.0.1:" + std::to_wstring(server.Port()));
    for (const std::size_t size : {std::size_t(1500), std::size_t(60000)}) {
        SCOPED_TRACE(size);
        const std::string request(size, 'q');
        // The answer is one byte longer than the request (1501 and 60001 bytes), so a stale or cut
        // datagram cannot pass for it.
        const std::string answer(size + 1, 'r');
        WriteAll(pair.second, request);
        std::string datagram;
        ASSERT_TRUE(server.Receive(datagram));
        EXPECT_EQ(datagram, request);
        // Reply uses the sender port stored by the Receive above, so it cannot come first.
        server.Reply(answer);
        ASSERT_TRUE(ReceiveDatagram(pair.second, datagram));
        EXPECT_EQ(datagram, answer);
    }
}

class ClosedUdpDestination : public UdpDestination
{
protected:
    ClosedUdpDestination() : UdpDestination(UnusedLoopbackPort()) {}
};

TEST_F(ClosedUdpDestination, UnreachablePortClosesTheConnection)
{
    // UDP has no handshake, so a closed port can show itself only after a datagram has been sent
    // to it.
    WriteAll(pair.second, "anyone there?");
    EXPECT_TRUE(outgoingSignal->WaitForClose());
}

TEST(OutcomingUdpConnection, RefusesAnUnspecifiedHost)
{
    // "*" names no host to send to, so creating the connection already throws.
    const RuleEndpoint destination = UdpRuleEndpoint(L"*:53", false);
    EXPECT_EQ(FailureText([&] { Connect(destination); }),
              L"Failed to open UDP endpoint: Cannot assign requested address (99)");
}

} // namespace
