#include "AcceptFixture.h"
#include "Descriptors.h"

#include "../engine/EngineTestSupport.h"

#include "engine/EngineTimings.h"

#include <Korvane/Server.h>

#include <ScopedEnvironment.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace {

using namespace Korvane;
namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

// Echoes every TCP byte and every UDP datagram back, on threads of its own. A stream the client
// half-closes is echoed to its end and then half-closed back.
class EchoPeers
{
public:
    EchoPeers()
        : m_acceptor(m_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
          m_datagrams(m_io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    {
        Accept();
        ReceiveDatagram();
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] { m_io.run(); });
    }
    ~EchoPeers()
    {
        m_io.stop();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    int TcpPort() const { return m_acceptor.local_endpoint().port(); }
    int UdpPort() const { return m_datagrams.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session>
    {
        explicit Session(tcp::socket socket) : socket(std::move(socket)) {}
        void Read()
        {
            socket.async_read_some(asio::buffer(buffer), [self = shared_from_this()](boost::system::error_code error,
                                                                                     std::size_t size) {
                if (error == asio::error::eof)
                    self->socket.shutdown(tcp::socket::shutdown_send, error);
                if (error)
                    return;
                asio::async_write(self->socket, asio::buffer(self->buffer, size),
                                  [self](boost::system::error_code error, std::size_t) {
                                      if (!error)
                                          self->Read();
                                  });
            });
        }
        tcp::socket socket;
        std::array<char, 16384> buffer;
    };

    void Accept()
    {
        m_acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
            if (!error)
                std::make_shared<Session>(std::move(socket))->Read();
            Accept();
        });
    }
    void ReceiveDatagram()
    {
        m_datagrams.async_receive_from(asio::buffer(m_datagram), m_sender,
                                       [this](boost::system::error_code error, std::size_t size) {
                                           if (!error)
                                               m_datagrams.send_to(asio::buffer(m_datagram, size), m_sender, 0, error);
                                           ReceiveDatagram();
                                       });
    }

    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    udp::socket m_datagrams;
    std::array<char, 65536> m_datagram;
    udp::endpoint m_sender;
    std::vector<std::thread> m_threads;
};

// What one client does with its tunnel.
enum class Script
{
    EXCHANGE_THEN_CLOSE,
    EXCHANGE_THEN_HALF_CLOSE,
    HALF_CLOSE_IN_FLIGHT,
    RESET_IN_FLIGHT,
};

const std::size_t kChunkSizes[] = {1, 1023, 1024, 1025, 4096, 20000, 32768};

// Sends every byte within a few seconds; false when the tunnel went.
bool SendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

// Appends up to `size` bytes; false at the end of the stream, a reset or a silence of ten seconds.
bool Receive(int socket, std::string& received, std::size_t size)
{
    char buffer[16384];
    while (size > 0) {
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, 10000) != 1)
            return false;
        const ssize_t got = ::recv(socket, buffer, std::min(size, sizeof(buffer)), 0);
        if (got <= 0)
            return false;
        received.append(buffer, std::size_t(got));
        size -= std::size_t(got);
    }
    return true;
}

// True at an orderly end of the stream; false at a reset, bytes or a silence of ten seconds.
bool EndsCleanly(int socket)
{
    std::string rest;
    pollfd readable{socket, POLLIN, 0};
    return ::poll(&readable, 1, 10000) == 1 && ::recv(socket, &rest[0], 0, 0) == 0 && !Receive(socket, rest, 1) &&
           rest.empty();
}

struct TunnelClient
{
    int socket = -1;
    unsigned seed = 0;
    Script script = Script::EXCHANGE_THEN_CLOSE;
    // Outcome.
    std::string sent;
    std::string received;
    bool isCut = false;
    bool isEndClean = true;
};

// Runs the client's script on its blocking socket; the socket is closed at the end.
void RunScript(TunnelClient& client, int rounds)
{
    const std::string data = RandomBytes(200000, client.seed);
    std::size_t offset = 0;
    const auto exchange = [&](std::size_t size) {
        const bool isSent = SendAll(client.socket, data.data() + offset, size);
        if (isSent)
            client.sent.append(data, offset, size);
        offset += size;
        return isSent && Receive(client.socket, client.received, size);
    };
    const std::size_t count = sizeof(kChunkSizes) / sizeof(kChunkSizes[0]);
    switch (client.script) {
    case Script::EXCHANGE_THEN_CLOSE:
    case Script::EXCHANGE_THEN_HALF_CLOSE:
        for (int round = 0; round < rounds && !client.isCut; ++round)
            client.isCut = !exchange(kChunkSizes[(client.seed + round) % count]);
        if (!client.isCut && client.script == Script::EXCHANGE_THEN_HALF_CLOSE) {
            ::shutdown(client.socket, SHUT_WR);
            client.isEndClean = EndsCleanly(client.socket);
        }
        break;
    case Script::HALF_CLOSE_IN_FLIGHT:
        if (SendAll(client.socket, data.data(), 20000))
            client.sent.assign(data, 0, 20000);
        ::shutdown(client.socket, SHUT_WR);
        Receive(client.socket, client.received, client.sent.size());
        break;
    case Script::RESET_IN_FLIGHT: {
        if (SendAll(client.socket, data.data(), 20000))
            client.sent.assign(data, 0, 20000);
        const linger reset{1, 0};
        ::setsockopt(client.socket, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        break;
    }
    }
    ::close(client.socket);
    client.socket = -1;
}

// A datagram sender of the UDP rule.
struct Sender
{
    Sender()
    {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    ~Sender() { ::close(socket); }
    // The datagram's echo, or what came instead.
    std::string Echo(int port, const std::string& datagram) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(uint16_t(port));
        ::sendto(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, 10000) != 1)
            return "<silence>";
        char buffer[2048];
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        return got < 0 ? "<error>" : std::string(buffer, std::size_t(got));
    }
    int socket;
};

TunnelRule UdpRule(int destination)
{
    TunnelRule rule;
    rule.GetInputs().Append(RuleEndpoint(BasicString<wchar_t>(L"udp://127.0.0.1:0"), true));
    rule.GetDestinations().Append(RuleEndpoint(
        BasicString<wchar_t>((L"udp://127.0.0.1:" + std::to_wstring(destination)).c_str()), false));
    return rule;
}

class ProactorStress : public AcceptFixture
{
protected:
    ProactorStress() { GetEngineTimings().idleTimeoutUnit = std::chrono::milliseconds(5); }
    ~ProactorStress() override
    {
        StopServer();
        GetEngineTimings().idleTimeoutUnit = std::chrono::milliseconds(1000);
    }

    // Connected clients of a rule, their scripts in turn.
    std::vector<TunnelClient> Connect(int port, int count, unsigned firstSeed)
    {
        std::vector<TunnelClient> made(count);
        for (int i = 0; i < count; ++i) {
            made[i].socket = KorvaneTest::Connect(port);
            made[i].seed = firstSeed + unsigned(i);
            made[i].script = Script(i % 4);
        }
        return made;
    }

    SoftDescriptorLimit descriptors{std::min<rlim_t>(SoftDescriptorLimit::Current().rlim_max, 8192)};
    ScopedEnvironment threads{"KORVANE_DATA_THREADS", "4"};
    EchoPeers peers;
};

// A few hundred tunnels over four proactors, every byte checked, while clients close, half-close and
// reset, datagram senders time out idle and come back, and rules are updated and deleted under traffic.
TEST_F(ProactorStress, EveryByteArrivesWhileTunnelsEndInEveryWayAndRulesChange)
{
    LogCapture log;
    const TunnelRule stable = MakeRule({peers.TcpPort()});
    TunnelRule churned = MakeRule({peers.TcpPort()});
    const TunnelRule deleted = MakeRule({peers.TcpPort()});
    const TunnelRule datagrams = UdpRule(peers.UdpPort());
    Start({stable, churned, deleted, datagrams});
    EXPECT_TRUE(WaitUntil([&log] { return log.Count("Started proactor events thread.") == 4; }));

    std::vector<TunnelClient> clients = Connect(PortOf(stable), 240, 0);
    std::vector<TunnelClient> churnedClients = Connect(PortOf(churned), 40, 1000);
    std::vector<TunnelClient> deletedClients = Connect(PortOf(deleted), 40, 2000);
    for (const std::vector<TunnelClient>* group : {&clients, &churnedClients, &deletedClients})
        for (const TunnelClient& client : *group)
            ASSERT_GE(client.socket, 0);
    ASSERT_TRUE(WaitUntil([] { return Server().GetTunnelsNumber() >= 320; })) << Server().GetTunnelsNumber();

    // Datagram senders: an echo each, an idle time-out of 60 shortened seconds, and an echo again through
    // a new tunnel.
    std::atomic<int> wrongEchoes{0};
    std::thread udp([&] {
        const int port = PortOf(datagrams);
        std::vector<std::unique_ptr<Sender>> senders;
        for (int i = 0; i < 32; ++i)
            senders.emplace_back(new Sender);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 32; ++i) {
                const std::string datagram = RandomBytes(1 + (i * 37) % 1400, unsigned(3000 + 100 * round + i));
                if (senders[i]->Echo(port, datagram) != datagram)
                    ++wrongEchoes;
            }
            if (round == 0)
                log.WaitFor("by idle timeout");
            std::this_thread::sleep_for(60 * GetEngineTimings().idleTimeoutUnit * 2);
        }
    });

    // Rules change under traffic: each update closes one tunnel of the rule and opens its input again, and
    // the new port serves at once; the deleted rule's tunnels outlive it.
    std::vector<TunnelClient> lateClients;
    int updates = 0;
    std::thread changes([&] {
        for (; updates < 8; ++updates) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(Server().UpdateRule(churned));
            std::vector<TunnelClient> late = Connect(PortOf(churned), 4, 4000 + 10 * updates);
            for (TunnelClient& client : late) {
                client.script = Script::EXCHANGE_THEN_CLOSE;
                RunScript(client, 3);
                lateClients.push_back(client);
            }
            if (updates == 2)
                EXPECT_TRUE(Server().DeleteRule(deleted.GetUuid()));
        }
    });

    std::vector<TunnelClient*> all;
    for (std::vector<TunnelClient>* group : {&clients, &churnedClients, &deletedClients})
        for (TunnelClient& client : *group)
            all.push_back(&client);
    std::vector<std::thread> runners;
    std::atomic<std::size_t> next{0};
    for (int i = 0; i < 8; ++i)
        runners.emplace_back([&] {
            for (std::size_t index; (index = next++) < all.size();)
                RunScript(*all[index], 6);
        });
    for (std::thread& runner : runners)
        runner.join();
    changes.join();
    udp.join();

    // Every byte that came back is the one sent, in order; only the changed rule's tunnels may be cut, by
    // at most one per update, and a tunnel of a deleted rule never is.
    const auto check = [](const std::vector<TunnelClient>& group, const char* name, bool mayBeCut) -> int {
        int cut = 0;
        for (const TunnelClient& client : group) {
            SCOPED_TRACE(std::string(name) + " client " + std::to_string(client.seed));
            EXPECT_LE(client.received.size(), client.sent.size());
            EXPECT_EQ(0, client.sent.compare(0, client.received.size(), client.received)) << "bytes changed";
            const bool isWhole = client.script == Script::EXCHANGE_THEN_CLOSE ||
                                 client.script == Script::EXCHANGE_THEN_HALF_CLOSE;
            if (isWhole && (client.isCut || !client.isEndClean)) {
                ++cut;
                EXPECT_TRUE(mayBeCut) << "a tunnel no change touched was cut";
            } else if (isWhole) {
                EXPECT_EQ(client.sent.size(), client.received.size());
            }
        }
        return cut;
    };
    check(clients, "stable", false);
    check(deletedClients, "deleted rule", false);
    EXPECT_LE(check(churnedClients, "changed rule", true) + check(lateClients, "late", true), updates);
    EXPECT_EQ(0, wrongEchoes.load());
    EXPECT_GE(log.Count("by idle timeout"), 32u);

    // Every tunnel ends: the closed ones with their clients, the datagram ones by their idle time-out.
    EXPECT_TRUE(WaitUntil([] { return Server().GetTunnelsNumber() == 0; })) << Server().GetTunnelsNumber();
}

} // namespace
} // namespace KorvaneTest
