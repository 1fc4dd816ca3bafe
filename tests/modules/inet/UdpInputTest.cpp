/*
 * Drives a UDP acceptor by hand, the way an engine's accept loop would, and checks how datagrams
 * from different senders are sorted into connections. ServeEvent waits for the input's socket,
 * offers the datagram to the existing connections through TryToAttach and calls Accept only when
 * none took it. Each accepted connection becomes a Session, cross-wired to a socket pair whose
 * free end the test reads and writes through FarEnd. Sessions are kept in the order they were
 * accepted, and the fixture closes those that remain.
 */
#include "TcpTestSupport.h"
#include "UdpTestSupport.h"

#include "CrossWire.h"
#include "EngineTestSupport.h"
#include "IncomingUdpConnection.h"
#include "engine/EngineTimings.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Mods/Inet/UdpConnectionAcceptor.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// Milliseconds to wait before concluding that no datagram is coming. A passing check spends the
// whole time, so a larger value slows the tests.
const int kSilence = 200;

// One pseudo-connection of the input relayed the way a tunnel does into a datagram socket pair, whose free
// end the test reads and writes.
struct Session
{
    // The accepted connection may already hold datagrams that arrived before this point; they
    // reach the free end only once the two sides are wired and started here.
    Session(FakeTunnel& tunnel, UniquePtr<Connection> accepted)
        : udp(std::move(accepted)),
          pair(MakeSocketPair(SOCK_DGRAM)),
          far(new TestConnection(pair.first, udp->GetRuleEndpointAddress())),
          udpSignal(new RecordingSignal(tunnel)),
          farSignal(new RecordingSignal(tunnel))
    {
        CrossWire(*udp, udpSignal, *far, farSignal);
        for (Connection* connection : {udp.Get(), static_cast<Connection*>(far.Get())})
            connection->StartSetup();
        for (Connection* connection : {udp.Get(), static_cast<Connection*>(far.Get())})
            connection->StartReadRemote();
    }

    // Declaration order matters: far is built from pair.first and from the rule endpoint address
    // of udp, so both must be initialised before it.
    UniquePtr<Connection> udp;
    HandlePair pair;
    UniquePtr<TestConnection> far;
    SharedPtr<RecordingSignal> udpSignal;
    SharedPtr<RecordingSignal> farSignal;
};

class UdpInput : public ::testing::Test
{
protected:
    // Port 0 lets the system choose, so the real port has to be read back from the open acceptor's
    // socket. That is why port is declared after acceptor.
    UdpInput()
        : input(UdpRuleEndpoint(L"127.0.0.1:0", true)),
          acceptor(AddressOf(input)->OpenForIncomingConnections(input, AddressOf(input))),
          port(LocalPort(acceptor->GetIoHandle().handle))
    {
    }

    ~UdpInput() override
    {
        // The timings are shared beyond this fixture and the idle test shortens the unit to 2 ms,
        // so it is put back here for the tests that follow.
        GetEngineTimings().idleTimeoutUnit = std::chrono::milliseconds(1000);
        while (!sessions.empty())
            Close(0);
    }

    // Serves the next event of the input's socket the way the engine's accept handler does; true when it
    // made a new connection.
    bool ServeEvent()
    {
        // False has two meanings: nothing arrived within ten seconds, or TryToAttach dealt with
        // the datagram itself. Tests tell them apart by reading the far end or the socket
        // afterwards. Accept must come only after TryToAttach has returned false.
        if (!IsReadable(acceptor->GetIoHandle().handle, 10000) || acceptor->TryToAttach())
            return false;
        sessions.emplace_back(new Session(tunnel, acceptor->Accept()));
        return true;
    }

    // Destroys a session as its tunnel would.
    void Close(std::size_t index)
    {
        // This reference dies with the erase below, so everything that needs the session has to
        // happen before it.
        Session& session = *sessions[index];
        Release(tunnel, *session.udpSignal, *session.farSignal, session.udp, session.far);
        ::close(session.pair.second);
        // Later sessions move down by one, so after Close(0) the former session 1 is session 0.
        sessions.erase(sessions.begin() + index);
    }

    int FarEnd(std::size_t index) const { return sessions[index]->pair.second; }

    FakeTunnel tunnel;
    RuleEndpoint input;
    UniquePtr<Acceptor> acceptor;
    uint16_t port;
    std::vector<std::unique_ptr<Session>> sessions;
};

TEST_F(UdpInput, EachSenderHasItsOwnConnectionAndGetsOnlyItsOwnReplies)
{
    // typeid on the dereferenced acceptor gives the type of the object itself, not the Acceptor
    // base it is held by.
    EXPECT_EQ(typeid(*acceptor), typeid(Mods::Inet::UdpConnectionAcceptor<0>));
    LoopbackUdpSocket first;
    LoopbackUdpSocket second;
    first.SendTo(port, "first 1");
    ASSERT_TRUE(ServeEvent());
    second.SendTo(port, "second 1");
    ASSERT_TRUE(ServeEvent());
    first.SendTo(port, "first 2");
    // The sender already has session 0, so its second datagram is attached there and no third
    // session appears.
    EXPECT_FALSE(ServeEvent());
    ASSERT_EQ(sessions.size(), 2u);

    std::string datagram;
    ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
    EXPECT_EQ(datagram, "first 1");
    ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
    EXPECT_EQ(datagram, "first 2");
    ASSERT_TRUE(ReceiveDatagram(FarEnd(1), datagram));
    EXPECT_EQ(datagram, "second 1");
    // Shows that "first 2" was not also delivered to the other sender's session.
    EXPECT_FALSE(ReceiveDatagram(FarEnd(1), datagram, kSilence));

    WriteAll(FarEnd(0), "to first");
    WriteAll(FarEnd(1), "to second");
    ASSERT_TRUE(first.Receive(datagram));
    EXPECT_EQ(datagram, "to first");
    ASSERT_TRUE(second.Receive(datagram));
    EXPECT_EQ(datagram, "to second");
    EXPECT_FALSE(first.Receive(datagram, kSilence));
    EXPECT_FALSE(second.Receive(datagram, kSilence));

    // The remote address stays the wildcard even though the connection serves one sender; the
    // local one carries the port the system chose, not the configured 0.
    EXPECT_EQ(Text(sessions[0]->udp->GetRemoteAddress()->GetResourceIdentifier()), L"udp://*:*");
    EXPECT_EQ(Text(sessions[0]->udp->GetLocalAddress()->GetResourceIdentifier()),
              L"udp://127.0.0.1:" + std::to_wstring(port));
    EXPECT_EQ(Text(acceptor->GetLocalAddress()->GetResourceIdentifier()), L"udp://127.0.0.1:" + std::to_wstring(port));
}

TEST_F(UdpInput, DatagramsTravelWholeBothWays)
{
    LoopbackUdpSocket sender;
    for (const std::size_t size : {std::size_t(1), std::size_t(1500), std::size_t(60000)}) {
        SCOPED_TRACE(size);
        // The fill letter follows from the size: 1 gives 'b' and 'B', while 1500 and 60000 both
        // leave 18 and give 's' and 'S'. Those two are told apart by length.
        const std::string up(size, static_cast<char>('a' + size % 26));
        const std::string down(size, static_cast<char>('A' + size % 26));
        sender.SendTo(port, up);
        // The result is left unchecked because it differs by round: the first datagram makes the
        // session and the later ones attach to it. The session count below covers both cases.
        ServeEvent();
        ASSERT_EQ(sessions.size(), 1u);
        std::string datagram;
        ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
        EXPECT_EQ(datagram, up);
        WriteAll(FarEnd(0), down);
        ASSERT_TRUE(sender.Receive(datagram));
        EXPECT_EQ(datagram, down);
    }
}

TEST_F(UdpInput, EmptyDatagramIsTakenOffWithoutAConnection)
{
    LoopbackUdpSocket sender;
    // A zero-length UDP datagram is still a datagram: it makes the socket readable and stays
    // queued until it is read.
    sender.SendTo(port, std::string());
    EXPECT_FALSE(ServeEvent());
    EXPECT_TRUE(sessions.empty());
    // A time-out of 0 only looks. A datagram left in the queue would keep the socket readable and
    // wake the accept loop again and again.
    EXPECT_FALSE(IsReadable(acceptor->GetIoHandle().handle, 0));

    sender.SendTo(port, "first");
    ASSERT_TRUE(ServeEvent());
    // With a session open, an empty datagram is swallowed too: the far end gets "second" straight
    // after "first".
    sender.SendTo(port, std::string());
    EXPECT_FALSE(ServeEvent());
    sender.SendTo(port, "second");
    EXPECT_FALSE(ServeEvent());
    std::string datagram;
    ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
    EXPECT_EQ(datagram, "first");
    ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
    EXPECT_EQ(datagram, "second");
}

// A sender does not wait for its tunnel: what it sends while the tunnel is still being opened follows the
// first datagram, in order, up to the waiting limit; past it datagrams are dropped as by a full socket.
TEST_F(UdpInput, DatagramsBeforeTheSetupFollowTheFirstInOrderUpToTheLimit)
{
    const std::size_t size = 60000;
    // Integer division gives the number of whole datagrams that fit; a limit of 200000, for
    // instance, would give 3.
    const std::size_t fitting = Mods::Inet::IncomingUdpConnection::WAITING_LIMIT / size;
    LoopbackUdpSocket sender;
    sender.SendTo(port, std::string(size, 'a'));
    ASSERT_TRUE(IsReadable(acceptor->GetIoHandle().handle, 10000));
    ASSERT_FALSE(acceptor->TryToAttach());
    // The steps of ServeEvent are written out here because it would build the Session at once, and
    // the set-up must not start before the datagrams below have been sent.
    UniquePtr<Connection> accepted = acceptor->Accept();
    // Together with the first datagram this sends fitting + 1, numbered 0 to fitting. The last one
    // goes over the limit, yet TryToAttach still returns true for it, since it was taken off the
    // socket.
    for (std::size_t index = 1; index <= fitting; ++index) {
        sender.SendTo(port, std::string(size, static_cast<char>('a' + index)));
        ASSERT_TRUE(IsReadable(acceptor->GetIoHandle().handle, 10000));
        EXPECT_TRUE(acceptor->TryToAttach());
    }
    sessions.emplace_back(new Session(tunnel, std::move(accepted)));
    std::string datagram;
    for (std::size_t index = 0; index < fitting; ++index) {
        ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram)) << index;
        EXPECT_EQ(datagram, std::string(size, static_cast<char>('a' + index)));
    }
    // The datagram numbered fitting was dropped, so nothing follows the last one that fitted.
    EXPECT_FALSE(ReceiveDatagram(FarEnd(0), datagram, kSilence));

    sender.SendTo(port, "after the set-up");
    EXPECT_FALSE(ServeEvent());
    ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
    EXPECT_EQ(datagram, "after the set-up");
}

TEST_F(UdpInput, IdleConnectionClosesAndTheSendersNextDatagramOpensANewOne)
{
    // Set before the connection exists, so that its whole life runs with the short unit.
    GetEngineTimings().idleTimeoutUnit = std::chrono::milliseconds(2);
    LoopbackUdpSocket sender;
    sender.SendTo(port, "before");
    ASSERT_TRUE(ServeEvent());
    EXPECT_TRUE(sessions[0]->udpSignal->WaitForClose());
    // The closed session has to go first; FarEnd(0) below then means the new connection.
    Close(0);

    sender.SendTo(port, "after");
    ASSERT_TRUE(ServeEvent());
    std::string datagram;
    ASSERT_TRUE(ReceiveDatagram(FarEnd(0), datagram));
    EXPECT_EQ(datagram, "after");
}

TEST(UdpConnectionAcceptor, RefusesAnyAddressWithAnyPortAndAPortInUse)
{
    const RuleEndpoint taken = UdpRuleEndpoint(L"127.0.0.1:0", true);
    // Has to stay open through the loop, because the second case asks for the port it holds.
    UniquePtr<Acceptor> first = AddressOf(taken)->OpenForIncomingConnections(taken, AddressOf(taken));
    const struct
    {
        std::wstring identifier;
        std::wstring failure;
    } cases[] = {
        {L"*:*", L"Failed to open UDP listener: The requested address is not valid in its context"},
        {L"127.0.0.1:" + std::to_wstring(LocalPort(first->GetIoHandle().handle)),
         L"Failed to open UDP listener: Address already in use (98)"},
    };
    for (const auto& row : cases) {
        const RuleEndpoint input = UdpRuleEndpoint(row.identifier, true);
        EXPECT_EQ(FailureText([&] { AddressOf(input)->OpenForIncomingConnections(input, AddressOf(input)); }),
                  row.failure);
    }
}

} // namespace
