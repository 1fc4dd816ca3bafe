#include "TcpTestSupport.h"

#include <Korvane/Acceptor.h>
#include <Korvane/Connection.h>
#include <Korvane/EndpointAddress.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

bool HasNoDelay(int handle)
{
    int value = 0;
    socklen_t size = sizeof value;
    return ::getsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 && value != 0;
}

// Nagle's delay would hold the second segment of every message above one block back for the peer's delayed
// acknowledgement: the module's own sockets go without it, whether it connects (straight or to the first
// proxy of a cascade) or accepts.
TEST(TcpNoDelay, EverySocketTheModuleConnectsOrAcceptsSendsAtOnce)
{
    LoopbackListener target;
    const std::wstring port = std::to_wstring(target.Port());
    for (const std::wstring identifier : {L"127.0.0.1:" + port, L"127.0.0.1:1?proxy=http://127.0.0.1:" + port}) {
        SCOPED_TRACE(std::string(identifier.begin(), identifier.end()));
        const RuleEndpoint destination = TcpRuleEndpoint(identifier, false);
        UniquePtr<Connection> connection =
            AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination));
        EXPECT_TRUE(HasNoDelay(connection->GetIoHandle().handle));
        ::close(target.Accept());
    }

    const RuleEndpoint input = TcpRuleEndpoint(L"127.0.0.1:0", true);
    UniquePtr<Acceptor> acceptor = AddressOf(input)->OpenForIncomingConnections(input, AddressOf(input));
    const int client = ConnectToLoopback(LocalPort(acceptor->GetIoHandle().handle));
    UniquePtr<Connection> accepted = acceptor->Accept();
    EXPECT_TRUE(HasNoDelay(accepted->GetIoHandle().handle));
    ::close(client);
}

} // namespace
