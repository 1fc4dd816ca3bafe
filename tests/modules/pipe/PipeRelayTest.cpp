#include "ModuleConnectionRelay.h"
#include "PipeTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>

#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

class PipeRelay : public PipeTest
{
};

// Sends the data one way while the other end reads it back, so that neither side's buffers fill up.
std::string Transfer(int from, int to, const std::string& data)
{
    std::thread writer([&] { WriteAll(from, data); });
    std::string received = ReadExactly(to, data.size());
    writer.join();
    return received;
}

} // namespace

TEST_F(PipeRelay, InputServesSeveralClientsAtOnce)
{
    UniquePtr<Acceptor> acceptor = Listen(L"relay/input");
    std::vector<int> clients;
    std::vector<std::unique_ptr<ModuleConnectionRelay>> relays;
    for (int index = 0; index < 3; ++index) {
        clients.push_back(ConnectRaw(folder + "/p_relay%2Finput"));
        UniquePtr<Connection> accepted = acceptor->Accept();
        EXPECT_FALSE(accepted->GetLocalAddress());
        EXPECT_FALSE(accepted->GetRemoteAddress());
        relays.emplace_back(new ModuleConnectionRelay(std::move(accepted)));
    }
    // All three are open at the same time; each keeps its own data, both ways.
    for (int index = 0; index < 3; ++index) {
        const std::string up = MakeTestData(200000, index);
        const std::string down = MakeTestData(150000, index + 10);
        EXPECT_TRUE(Transfer(clients[index], relays[index]->peer, up) == up) << index;
        EXPECT_TRUE(Transfer(relays[index]->peer, clients[index], down) == down) << index;
    }
    for (int client : clients)
        ::close(client);
}

TEST_F(PipeRelay, DestinationConnectsAndRelaysBothWays)
{
    UniquePtr<Acceptor> acceptor = Listen(L"destination");
    ModuleConnectionRelay relay(Connect(L"Destination"));
    EXPECT_EQ(relay.moduleConnection->GetIoHandle().type, IoHandleInfo::TYPE_SOCKET);
    UniquePtr<Connection> server = acceptor->Accept();
    const int serverHandle = server->GetIoHandle().handle;

    const std::string out = MakeTestData(100000, 1);
    const std::string back = MakeTestData(100000, 2);
    EXPECT_TRUE(Transfer(relay.peer, serverHandle, out) == out);
    EXPECT_TRUE(Transfer(serverHandle, relay.peer, back) == back);

    // The listening side closing is a remote close of the destination.
    server.Reset();
    EXPECT_TRUE(relay.moduleSignal->WaitForClose());
}
