#include "TcpTestSupport.h"

#include "CrossWire.h"
#include "EngineTestSupport.h"

#include <Korvane/Acceptor.h>

#include <gtest/gtest.h>

#include <boost/functional/hash.hpp>

#include <string>
#include <thread>

#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

// An accepted connection and an outgoing one relayed into each other the way a tunnel does, with plain
// sockets at both free ends.
class TcpRelay : public ::testing::Test
{
protected:
    TcpRelay()
        : input(TcpRuleEndpoint(L"127.0.0.1:0", true)),
          acceptor(AddressOf(input)->OpenForIncomingConnections(input, AddressOf(input))),
          client(ConnectToLoopback(LocalPort(acceptor->GetIoHandle().handle))),
          accepted(acceptor->Accept()),
          destination(TcpRuleEndpoint(L"127.0.0.1:" + std::to_wstring(server.Port()), false)),
          outgoing(AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination))),
          serverSide(server.Accept()),
          acceptedSignal(new RecordingSignal(tunnel)),
          outgoingSignal(new RecordingSignal(tunnel))
    {
        CrossWire(*accepted, acceptedSignal, *outgoing, outgoingSignal);
        for (Connection* connection : {accepted.Get(), outgoing.Get()})
            connection->StartSetup();
        for (Connection* connection : {accepted.Get(), outgoing.Get()})
            connection->StartReadRemote();
    }

    ~TcpRelay() override
    {
        Release(tunnel, *acceptedSignal, *outgoingSignal, accepted, outgoing);
        if (client >= 0)
            ::close(client);
        ::close(serverSide);
    }

    FakeTunnel tunnel;
    RuleEndpoint input;
    UniquePtr<Acceptor> acceptor;
    int client;
    UniquePtr<Connection> accepted;
    LoopbackListener server;
    RuleEndpoint destination;
    UniquePtr<Connection> outgoing;
    int serverSide;
    SharedPtr<RecordingSignal> acceptedSignal;
    SharedPtr<RecordingSignal> outgoingSignal;
};

TEST_F(TcpRelay, MebibytesBothWaysArriveIntact)
{
    EXPECT_EQ(acceptedSignal->setupCompleted, 1);
    EXPECT_EQ(outgoingSignal->setupCompleted, 1);
    const std::size_t size = 4 * 1024 * 1024 + 77;
    const std::string up = RandomBytes(size, 3);
    const std::string down = RandomBytes(size, 4);
    std::string receivedUp;
    std::string receivedDown;
    std::thread clientWriter([&] { WriteAll(client, up); });
    std::thread serverWriter([&] { WriteAll(serverSide, down); });
    std::thread serverReader([&] { receivedUp = ReadExactly(serverSide, size); });
    receivedDown = ReadExactly(client, size);
    clientWriter.join();
    serverWriter.join();
    serverReader.join();
    EXPECT_EQ(up.size(), receivedUp.size());
    EXPECT_EQ(down.size(), receivedDown.size());
    EXPECT_EQ(boost::hash_value(up), boost::hash_value(receivedUp));
    EXPECT_EQ(boost::hash_value(down), boost::hash_value(receivedDown));
}

TEST_F(TcpRelay, ClientThatHangsUpClosesTheAcceptedConnection)
{
    ::close(client);
    client = -1;
    EXPECT_TRUE(acceptedSignal->WaitForClose());
    EXPECT_EQ(outgoingSignal->closeEvents, 0);
}

} // namespace
