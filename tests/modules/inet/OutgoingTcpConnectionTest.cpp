/*
 * Drives outgoing TCP connections against real loopback sockets and checks the addresses they
 * report and the exact text of a failed connect. Two tests go through the endpoint's address
 * object; the last one calls ConnectTcpSocket directly so that it can pass a short time-out.
 */
#include "TcpTestSupport.h"

#include "TcpConnect.h"

#include <Korvane/Connection.h>
#include <Korvane/EndpointAddress.h>

#include <ace/INET_Addr.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <unistd.h>

using namespace Korvane;
using namespace KorvaneTest;

namespace {

std::wstring Loopback(uint16_t port)
{
    return L"127.0.0.1:" + std::to_wstring(port);
}

UniquePtr<Connection> CreateConnection(const RuleEndpoint& destination)
{
    return AddressOf(destination)->CreateRemoteConnection(destination, AddressOf(destination));
}

TEST(OutgoingTcpConnection, ConnectsAndReportsBothEndsOfItsSocket)
{
    LoopbackListener listener;
    const RuleEndpoint destination = TcpRuleEndpoint(Loopback(listener.Port()), false);
    UniquePtr<Connection> connection = CreateConnection(destination);
    // The kernel finishes the handshake into the listener's queue, so connecting first and
    // accepting afterwards works on one thread.
    const int peer = listener.Accept();

    EXPECT_EQ(Text(connection->GetRemoteAddress()->GetResourceIdentifier()), L"tcp://" + Loopback(listener.Port()));
    // The peer sees the connection's local port as its remote port, which gives an independent
    // value to compare with.
    EXPECT_EQ(Text(connection->GetLocalAddress()->GetResourceIdentifier()), L"tcp://" + Loopback(RemotePort(peer)));
    const IoHandleInfo handle = connection->GetIoHandle();
    EXPECT_EQ(handle.type, IoHandleInfo::TYPE_SOCKET);
    EXPECT_EQ(LocalPort(handle.handle), RemotePort(peer));
    EXPECT_FALSE(connection->IsOneWay());
    ::close(peer);
}

// Linux connects an unspecified destination to the local machine; a rule never means that.
TEST(OutgoingTcpConnection, FailuresGiveTheConnectText)
{
    LoopbackListener localService;
    // The wildcard rows use a port that does have a listener: if the unspecified address reached
    // the connect call, Linux would connect and the row would fail.
    const std::wstring port = std::to_wstring(localService.Port());
    const std::wstring unassignable = L"Failed to open connection: Cannot assign requested address (99)";
    const struct
    {
        std::wstring identifier;
        std::wstring text;
    } cases[] = {
        {Loopback(UnusedLoopbackPort()), L"Failed to open connection: Connection refused (111)"},
        {L"*:" + port, unassignable},
        {L"0.0.0.0:" + port, unassignable},
        {L":" + port, unassignable},
        {L"*:" + port + L"?adapter=all", unassignable},
    };
    for (const auto& row : cases) {
        const RuleEndpoint destination = TcpRuleEndpoint(row.identifier, false);
        EXPECT_EQ(FailureText([&] { CreateConnection(destination); }), row.text)
            << std::string(row.identifier.begin(), row.identifier.end());
    }
}

// A listener whose accept queue is full drops new handshakes, so the connect waits for an answer that never
// comes: the closest loopback gets to an unreachable host.
TEST(OutgoingTcpConnection, ConnectGivesUpAfterTheTimeOut)
{
    // With a backlog of 0 Linux still queues one finished connection. The client below takes that
    // place and is never accepted, so the queue stays full.
    LoopbackListener saturated(0);
    const int queued = ConnectToLoopback(saturated.Port());
    const ACE_INET_Addr target(saturated.Port(), "127.0.0.1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureText([&] { Mods::Inet::ConnectTcpSocket(target, 1); }),
              L"Failed to open connection: Connection timed out (110)");
    // The lower bound shows that the error came from waiting out the one second and not from an
    // early failure.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ::close(queued);
}

} // namespace
