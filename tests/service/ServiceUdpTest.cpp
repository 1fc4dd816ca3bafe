#include "LoopbackServers.h"
#include "ServiceProcess.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace KorvaneTest;

namespace {

// The largest payload of an IPv4 datagram.
const std::size_t kLargestDatagram = 65507;
// A pseudo-connection's idle time is a minute; a generous margin on top.
const std::chrono::seconds kIdleWatchdog(120);

int BoundUdpSocket()
{
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return handle;
}

int LocalUdpPort(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Held for the rest of the test program, bound and connected to itself: a datagram from anywhere else
// finds no socket and comes back as port unreachable, and no other program can take the port meanwhile.
int UnreachableUdpPort()
{
    const int handle = BoundUdpSocket();
    const int port = LocalUdpPort(handle);
    const sockaddr_in self = LoopbackAddress(port);
    connect(handle, reinterpret_cast<const sockaddr*>(&self), sizeof(self));
    return port;
}

// A client socket connected to the service's input: it sees datagrams from that address only.
int UdpClient(int port)
{
    const int handle = BoundUdpSocket();
    const sockaddr_in address = LoopbackAddress(port);
    connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const timeval timeout{10, 0};
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    return handle;
}

// The next datagram, or "(nothing)" after the socket's time-out.
std::string Receive(int handle)
{
    std::vector<char> buffer(70000);
    const ssize_t size = recv(handle, buffer.data(), buffer.size(), 0);
    return size < 0 ? std::string("(nothing)") : std::string(buffer.data(), static_cast<std::size_t>(size));
}

std::string Exchange(int client, const std::string& datagram)
{
    send(client, datagram.data(), datagram.size(), 0);
    return Receive(client);
}

// Asks the echo server for an empty datagram ahead of the echo.
const std::string kEmptyReplyFirst = "empty reply first";

// Echoes every datagram to its sender and notes the sender's port and any empty datagram.
class UdpEchoServer
{
public:
    UdpEchoServer() : m_handle(BoundUdpSocket()), m_port(LocalUdpPort(m_handle)), m_thread([this] { Serve(); }) {}

    ~UdpEchoServer()
    {
        m_isStopping = true;
        m_thread.join();
        close(m_handle);
    }

    int Port() const { return m_port; }

    std::set<int> Senders()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_senders;
    }

    bool HasSeenAnEmptyDatagram() const { return m_hasSeenAnEmptyDatagram; }

private:
    void Serve()
    {
        std::vector<char> buffer(70000);
        while (!m_isStopping) {
            pollfd event{m_handle, POLLIN, 0};
            if (poll(&event, 1, 50) <= 0)
                continue;
            sockaddr_in sender{};
            socklen_t length = sizeof(sender);
            const ssize_t size =
                recvfrom(m_handle, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
            if (size < 0)
                continue;
            if (size == 0)
                m_hasSeenAnEmptyDatagram = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_senders.insert(ntohs(sender.sin_port));
            }
            const auto target = reinterpret_cast<sockaddr*>(&sender);
            if (std::string(buffer.data(), static_cast<std::size_t>(size)) == kEmptyReplyFirst)
                sendto(m_handle, "", 0, 0, target, length);
            sendto(m_handle, buffer.data(), static_cast<std::size_t>(size), 0, target, length);
        }
    }

    const int m_handle;
    const int m_port;
    std::atomic<bool> m_isStopping{false};
    std::atomic<bool> m_hasSeenAnEmptyDatagram{false};
    std::mutex m_mutex;
    std::set<int> m_senders;
    std::thread m_thread;
};

std::size_t CountText(const std::string& file, const std::string& text)
{
    const std::string content = ReadFile(file);
    std::size_t count = 0;
    for (std::size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1))
        ++count;
    return count;
}

// A korvane-service with one UDP rule from a loopback input to a loopback destination port.
class ServiceUdp : public ::testing::Test
{
protected:
    void StartService(int destinationPort)
    {
        input = FreePort();
        const std::string rules = temp.Child("rules.xml");
        std::ofstream(rules) << "<?xml version=\"1.0\"?><RuleSet Version=\"2.1\">"
                             << Rule("0001", true, "udp://127.0.0.1:" + std::to_string(input) + "?adapter=loopback",
                                     {"udp://127.0.0.1:" + std::to_string(destinationPort)})
                             << "</RuleSet>";
        log = temp.Child("out.txt");
        service.reset(new ServiceProcess({"--data-dir", temp.GetPath(), "--rules", rules}, log));
        ASSERT_TRUE(WaitForText(log, "Server successfully started.")) << ReadFile(log);
    }

    std::size_t CreatedTunnels() const { return CountText(log, "Created tunnel \"Forward 0001\""); }

    bool WaitForCount(const std::string& text, std::size_t count) const
    {
        for (int i = 0; i < 500 && CountText(log, text) < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return CountText(log, text) == count;
    }

    TempFolder temp;
    int input = 0;
    std::string log;
    std::unique_ptr<ServiceProcess> service;
};

// Per-sender pseudo-connections: concurrent senders each get their own replies only, through an outgoing
// socket of their own, with every size up to the largest datagram carried whole both ways. An empty
// datagram opens no tunnel and reaches no destination; an empty reply is no end of the stream. SIGTERM
// ends the service cleanly with every pseudo-connection open.
TEST_F(ServiceUdp, ConcurrentSendersGetOnlyTheirOwnWholeReplies)
{
    UdpEchoServer echo;
    ASSERT_NO_FATAL_FAILURE(StartService(echo.Port()));
    const int first = UdpClient(input);
    const int second = UdpClient(input);
    const auto converse = [](int client, char tag) {
        for (std::size_t size : {std::size_t(1), std::size_t(1500), std::size_t(60000), kLargestDatagram}) {
            std::string datagram(size, tag);
            for (std::size_t i = 0; i < size; i += 97)
                datagram[i] = static_cast<char>(i / 97);
            const std::string reply = Exchange(client, datagram);
            EXPECT_TRUE(reply == datagram) << tag << ": " << size << " bytes sent, " << reply.size() << " back";
        }
        for (int round = 0; round < 50; ++round) {
            const std::string datagram = std::string(1, tag) + std::to_string(round);
            EXPECT_EQ(Exchange(client, datagram), datagram);
        }
    };
    std::thread firstSender(converse, first, 'a');
    std::thread secondSender(converse, second, 'b');
    firstSender.join();
    secondSender.join();
    EXPECT_EQ(CreatedTunnels(), 2u) << ReadFile(log);
    EXPECT_EQ(echo.Senders().size(), 2u);

    // Datagrams on one socket are taken in order: once the next one is answered, the empty one is gone.
    const int third = UdpClient(input);
    send(third, "", 0, 0);
    EXPECT_EQ(Exchange(first, "after the empty one"), "after the empty one");
    EXPECT_EQ(CreatedTunnels(), 2u) << ReadFile(log);
    EXPECT_EQ(Exchange(third, "third"), "third");
    EXPECT_EQ(CreatedTunnels(), 3u);
    EXPECT_FALSE(echo.HasSeenAnEmptyDatagram());

    // Whether the empty reply itself is passed on is not the point: the tunnel must stay open behind it.
    std::string reply = Exchange(third, kEmptyReplyFirst);
    if (reply.empty())
        reply = Receive(third);
    EXPECT_EQ(reply, kEmptyReplyFirst);
    EXPECT_EQ(Exchange(third, "still open"), "still open");
    EXPECT_EQ(CountText(log, "Closed tunnel"), 0u) << ReadFile(log);

    // The input closes with its pseudo-connections still open.
    service->Signal(SIGTERM);
    EXPECT_EQ(service->WaitForExit(5.0), 0) << ReadFile(log);
    EXPECT_EQ(CountText(log, "Closed tunnel"), 3u) << ReadFile(log);
    for (int client : {first, second, third})
        close(client);
}

// A new sender sends on without waiting for its tunnel to open: every datagram of the burst arrives, in
// order, and the replies come back in order.
TEST_F(ServiceUdp, BurstFromNewSendersArrivesInOrder)
{
    UdpEchoServer echo;
    ASSERT_NO_FATAL_FAILURE(StartService(echo.Port()));
    for (int sender = 0; sender < 5; ++sender) {
        SCOPED_TRACE(sender);
        const int client = UdpClient(input);
        for (int index = 0; index < 20; ++index) {
            const std::string datagram = "datagram " + std::to_string(index);
            send(client, datagram.data(), datagram.size(), 0);
        }
        for (int index = 0; index < 20; ++index)
            ASSERT_EQ(Receive(client), "datagram " + std::to_string(index));
        close(client);
    }
}

// The destination port answers "unreachable": the read error closes the tunnel, and the sender's next
// datagram opens a new one.
TEST_F(ServiceUdp, ClosedDestinationPortClosesTheTunnel)
{
    ASSERT_NO_FATAL_FAILURE(StartService(UnreachableUdpPort()));
    const int client = UdpClient(input);
    send(client, "hello", 5, 0);
    ASSERT_TRUE(WaitForCount("Closed tunnel", 1)) << ReadFile(log);
    send(client, "again", 5, 0);
    EXPECT_TRUE(WaitForCount("Closed tunnel", 2)) << ReadFile(log);
    EXPECT_EQ(CreatedTunnels(), 2u) << ReadFile(log);
    close(client);
}

// Sixty seconds without a datagram from the sender close its pseudo-connection, however many replies the
// destination sends meanwhile; the next datagram opens a new one and comes first through it.
TEST_F(ServiceUdp, IdleSenderIsClosedAfterSixtySecondsDespiteReplies)
{
    const int destination = BoundUdpSocket();
    ASSERT_NO_FATAL_FAILURE(StartService(LocalUdpPort(destination)));
    const int client = UdpClient(input);
    send(client, "first", 5, 0);
    sockaddr_in outgoing{};
    socklen_t length = sizeof(outgoing);
    char buffer[64];
    pollfd event{destination, POLLIN, 0};
    ASSERT_EQ(poll(&event, 1, 10000), 1);
    ASSERT_EQ(recvfrom(destination, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&outgoing), &length), 5);
    const auto lastDatagram = std::chrono::steady_clock::now();

    int ticks = 0;
    while (CountText(log, "Closed tunnel") == 0 && std::chrono::steady_clock::now() < lastDatagram + kIdleWatchdog) {
        sendto(destination, "tick", 4, 0, reinterpret_cast<sockaddr*>(&outgoing), length);
        pollfd reply{client, POLLIN, 0};
        if (poll(&reply, 1, 2000) == 1 && Receive(client) == "tick")
            ++ticks;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_EQ(CountText(log, "Closed tunnel"), 1u) << ReadFile(log);
    EXPECT_GE(std::chrono::steady_clock::now() - lastDatagram, std::chrono::seconds(50)) << "closed too early";
    EXPECT_GT(ticks, 0) << "the replies reached the sender";

    send(client, "second", 6, 0);
    sockaddr_in nextOutgoing{};
    length = sizeof(nextOutgoing);
    ASSERT_EQ(poll(&event, 1, 10000), 1);
    const ssize_t size =
        recvfrom(destination, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&nextOutgoing), &length);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(size, 0))), "second");
    EXPECT_NE(nextOutgoing.sin_port, outgoing.sin_port) << "a new tunnel has an outgoing socket of its own";
    EXPECT_EQ(CreatedTunnels(), 2u);
    close(client);
    close(destination);
}

} // namespace
