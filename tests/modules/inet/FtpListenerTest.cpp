/*
 * Feeds FTP control lines to the active and passive listeners and checks which bytes they pass on,
 * hold back or rewrite, and which data rules they create and delete. ControlTunnel supplies the
 * two connections, FakeServer stands in for the rule server and records what it is asked, and Feed
 * collects the bytes let through. The data rule lifetime is a global setting: tests that count
 * deletions set it before feeding and set it to zero afterwards. Deletions that may happen in the
 * background are awaited by polling.
 */
#include "ftp/FtpListenerForActiveMode.h"
#include "ftp/FtpListenerForPassiveMode.h"

#include "EngineTestSupport.h"

#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Rules.h>

#include <gtest/gtest.h>

#include <ace/INET_Addr.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Korvane;
using namespace Korvane::Mods::Inet;

namespace {

// Cuts each wide character down to a char, which is enough for the ASCII addresses, UUIDs and
// messages compared here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Records the rules it is given and answers as the test says; the port is the one its inputs "open".
class FakeServer : public DataRuleServer
{
public:
    // ADDS and REFUSES both record the rule and differ in the value returned. FAILS_TO_ADD throws
    // before anything is recorded. FAILS_TO_LOOK_UP takes the rule and throws when the opened port
    // is asked for, so the listener is left with a rule it has to delete.
    enum Answer
    {
        ADDS,
        REFUSES,
        FAILS_TO_ADD,
        FAILS_TO_LOOK_UP
    };

    explicit FakeServer(Answer answer = ADDS) : m_answer(answer) {}

    bool UpdateRule(const TunnelRule& rule) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answer == FAILS_TO_ADD)
            throw LogicalException(L"no rules today");
        // Recorded before the answer is given, so Rules() counts the rules offered, refused ones
        // included.
        m_rules.push_back(rule);
        return m_answer != REFUSES;
    }

    UniquePtr<EndpointAddress> GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                           const BasicString<wchar_t>& endpointUuid) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answer == FAILS_TO_LOOK_UP)
            throw LogicalException(L"Rule has not any opened endpoints.");
        EXPECT_FALSE(m_rules.empty());
        // The lookup must name the rule offered last and that rule's first input, which ties each
        // rewritten port to its own data rule.
        EXPECT_EQ(Narrow(ruleUuid.GetCStr()), Narrow(m_rules.back().GetUuid().GetCStr()));
        EXPECT_EQ(Narrow(endpointUuid.GetCStr()), Narrow(m_rules.back().GetInputs()[0].GetUuid().GetCStr()));
        return UniquePtr<EndpointAddress>(new TcpEndpointAddress(ACE_INET_Addr("127.0.0.5:50001")));
    }

    bool DeleteRule(const BasicString<wchar_t>& ruleUuid) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Kept in the order of the calls; the test of the cap relies on that to see that the
        // oldest rules go first.
        m_deleted.push_back(Narrow(ruleUuid.GetCStr()));
        return true;
    }

    // Returns a copy made under the lock, so a test can walk through it while the listener's side
    // goes on calling the server.
    std::vector<TunnelRule> Rules() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rules;
    }

    std::vector<std::string> Deleted() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deleted;
    }

private:
    const Answer m_answer;
    mutable std::mutex m_mutex;
    std::vector<TunnelRule> m_rules;
    std::vector<std::string> m_deleted;
};

// The connection's own rule endpoint must exist before the connection base refers to it.
struct RuleEndpointHolder
{
    RuleEndpoint endpoint;
};

// A connection of a tunnel with the addresses of its two ends; it never opens.
class FakeConnection : private RuleEndpointHolder, public Connection
{
public:
    // The parameter has the same name as the holder's member and is moved from in the first
    // initializer. The later ones therefore say this->endpoint, which is the filled member and
    // lives as long as the connection that refers to it.
    FakeConnection(RuleEndpoint endpoint, const char* local, const char* remote)
        : RuleEndpointHolder{std::move(endpoint)},
          Connection(this->endpoint, this->endpoint.IsCombined() ? this->endpoint.GetCombinedAddress()
                                                                 : this->endpoint.GetReadAddress()),
          m_local(local),
          m_remote(remote)
    {
    }

    UniquePtr<EndpointAddress> GetLocalAddress() override
    {
        return UniquePtr<EndpointAddress>(new TcpEndpointAddress(m_local));
    }
    UniquePtr<EndpointAddress> GetRemoteAddress() override
    {
        return UniquePtr<EndpointAddress>(new TcpEndpointAddress(m_remote));
    }
    // There is no handle behind the connection; the tests use its two addresses and its rule
    // endpoint.
    IoHandleInfo GetIoHandle() override { return IoHandleInfo{-1, IoHandleInfo::TYPE_SOCKET}; }

private:
    ACE_INET_Addr m_local;
    ACE_INET_Addr m_remote;
};

// Builds a combined endpoint, one address for both directions, the kind that the listeners accept.
// The identifier may carry options such as the certificate, which the data rules must take over.
RuleEndpoint TcpEndpoint(const wchar_t* identifier, bool isAcceptor)
{
    return RuleEndpoint(UniquePtr<EndpointAddress>(new TcpEndpointAddress(identifier, nullptr)), isAcceptor);
}

// Both sides of an FTP control tunnel on loopback-like addresses: the client 192.168.1.2 reaches the
// forwarder's input at 127.0.0.6:2121 (certificate "c"); the forwarder reaches the server 127.0.0.3:21
// (certificate "d") from 127.0.0.5. The active listener sits on the server's side, the passive one on the
// client's side.
struct ControlTunnel
{
    FakeConnection client{TcpEndpoint(L"127.0.0.6:2121?certificate=c", true), "127.0.0.6:2121", "192.168.1.2:50000"};
    FakeConnection server{TcpEndpoint(L"127.0.0.3:21?certificate=d", false), "127.0.0.5:40000", "127.0.0.3:21"};

    // The order of the connections decides the data rule: its input is modelled on the first one
    // and its destination on the second. Passive() hands them over the other way round.
    std::unique_ptr<FtpListener> Active(std::shared_ptr<DataRuleServer> rules)
    {
        return std::unique_ptr<FtpListener>(new FtpListenerForActiveMode(std::move(rules), server, client));
    }
    std::unique_ptr<FtpListener> Passive(std::shared_ptr<DataRuleServer> rules)
    {
        return std::unique_ptr<FtpListener>(new FtpListenerForPassiveMode(std::move(rules), client, server));
    }
};

// What the listener lets through, block by block: the blocks it held back count as nothing.
std::string Feed(FtpListener& listener, const std::vector<std::string>& blocks,
                 std::vector<DataTransferCommand>* commands = nullptr)
{
    std::string passed;
    for (const std::string& text : blocks) {
        KorvaneTest::TextBlock block(text);
        // The block's text is read after the call, because the listener may replace it. When a
        // block completes a held line, the bytes held earlier come out with it, as part of its new
        // text.
        const DataTransferCommand command = listener.OnNewMessageBlock(block);
        if (commands != nullptr)
            commands->push_back(command);
        if (command == DATA_TRANSFER_COMMAND_SEND)
            passed += block.Text();
    }
    return passed;
}

// Fills the middle with spaces up to exactly `size` bytes: "PORT", 70 and a tail of 17 bytes give
// 49 spaces. `size` must not be less than head and tail together, as the subtraction is unsigned.
std::string Padded(const std::string& head, std::size_t size, const std::string& tail)
{
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

const std::string REWRITTEN_PORT = "PORT 127,0,0,5,195,81\r\n";  // 50001 = 195 x 256 + 81
// The rewritten answer has one fixed form: it ends without a full stop and has its usual capitals,
// even if the server's line had the full stop or was in lower case.
const std::string REWRITTEN_227 = "227 Entering Passive Mode (127,0,0,6,195,81)\r\n";

struct BlockCase
{
    const char* name;
    bool isPassive;
    FakeServer::Answer answer;
    std::vector<std::string> blocks;
    std::string passed;      // every byte let through, in order
    // Refused rules count too, since FakeServer records them before it answers.
    int rules;               // data rules offered to the server
    std::string destination; // host:port of the data rule's destination, when one was added
    // Counted while the listener still exists, so rules deleted by its destruction are not
    // included.
    int deleted;             // rules deleted at once
    std::string logText;     // a line that must have been written, when not empty
};

class FtpListenerBlocks : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(FtpListenerBlocks, PassOnRewriteOrHoldAsExpected)
{
    const BlockCase& c = GetParam();
    KorvaneTest::LogCapture log;
    // An hour is far longer than the test runs, so no rule expires and a deletion seen below is
    // the listener's direct reaction to a failure.
    Testing::SetFtpDataRuleLifetime(std::chrono::hours(1));
    ControlTunnel tunnel;
    const auto server = std::make_shared<FakeServer>(c.answer);
    std::string passed;
    {
        std::unique_ptr<FtpListener> listener = c.isPassive ? tunnel.Passive(server) : tunnel.Active(server);
        passed = Feed(*listener, c.blocks);
        // Has to stay inside the scope: destroying the listener deletes the rules that are still
        // waiting, which would raise the count.
        EXPECT_EQ(server->Deleted().size(), std::size_t(c.deleted));
    }
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(0));
    EXPECT_EQ(passed, c.passed);
    std::vector<TunnelRule> rules = server->Rules();
    // An assertion and not an expectation, because rules[0] is read next.
    ASSERT_EQ(rules.size(), std::size_t(c.rules));
    if (!c.destination.empty()) {
        const auto& destination = CastCombinedAddress<TcpEndpointAddress>(rules[0].GetDestinations()[0]);
        EXPECT_EQ(Narrow(destination.GetHostName()) + ":" + std::to_string(destination.GetPort()), c.destination);
    }
    if (!c.logText.empty()) {
        // Exactly one such line; a repeated message fails as well.
        EXPECT_EQ(log.Count(c.logText), 1u) << c.logText;
    }
}

// The last two groups are the port, high byte first: 4 x 256 + 1 = 1025.
const std::string PORT_TO_CLIENT = "PORT 192,168,1,2,4,1\r\n";
const std::string PASSIVE_ANSWER = "227 Entering Passive Mode (10,1,2,3,4,1).\r\n";

// The numbers behind the less obvious rows: a line of 70 bytes is examined and one of 71 is not.
// "PORT 1," and 40 bytes make 47, still held; 30 more make 77, so all are released. A port group
// of 65536 gives port 65535, while 300 wraps: 300 x 256 + 1 = 76801, less 65536 is 11265. The PORT
// prefix must be in capitals. A host other than the client's, or the same one written as 002, gets
// no rule and the line goes on as it came. The first field becomes the test's name, so it must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Table, FtpListenerBlocks,
    ::testing::Values(
        BlockCase{"WholePort", false, FakeServer::ADDS, {PORT_TO_CLIENT}, REWRITTEN_PORT, 1, "192.168.1.2:1025", 0,
                  "FTP-command has been changed from \"PORT 192,168,1,2,4,1\" to \"PORT 127,0,0,5,195,81\"."},
        BlockCase{"PortInThreeBlocks", false, FakeServer::ADDS, {"PO", "RT 192,168,1,", "2,4,1\r\n"}, REWRITTEN_PORT, 1,
                  "192.168.1.2:1025", 0, ""},
        BlockCase{"LineEndInItsOwnBlock", false, FakeServer::ADDS, {"PORT 192,168,1,2,4,1", "\r", "\n"}, REWRITTEN_PORT,
                  1, "192.168.1.2:1025", 0, ""},
        BlockCase{"NoLineEndIsHeld", false, FakeServer::ADDS, {"PORT 192,168,1,2,4,1"}, "", 0, "", 0, ""},
        BlockCase{"LowerCasePrefixPasses", false, FakeServer::ADDS, {"port 192,168,1,2,4,1\r\n"},
                  "port 192,168,1,2,4,1\r\n", 0, "", 0, ""},
        BlockCase{"SpacesAfterPrefix", false, FakeServer::ADDS, {"PORT   192,168,1,2,4,1\r\n"}, REWRITTEN_PORT, 1,
                  "192.168.1.2:1025", 0, ""},
        BlockCase{"OtherCommandPasses", false, FakeServer::ADDS, {"USER anonymous\r\n"}, "USER anonymous\r\n", 0, "", 0,
                  ""},
        BlockCase{"EmptyBlockPasses", false, FakeServer::ADDS, {""}, "", 0, "", 0, ""},
        BlockCase{"BlockOf71BytesIsNotExamined", false, FakeServer::ADDS,
                  {Padded("PORT", 71, "192,168,1,2,4,1\r\n")}, Padded("PORT", 71, "192,168,1,2,4,1\r\n"), 0, "", 0, ""},
        BlockCase{"BlockOf70BytesIsExamined", false, FakeServer::ADDS, {Padded("PORT", 70, "192,168,1,2,4,1\r\n")},
                  REWRITTEN_PORT, 1, "192.168.1.2:1025", 0, ""},
        BlockCase{"LongBlockGoesBehindHeldBytes", false, FakeServer::ADDS, {"PORT 192,1", std::string(80, 'x')},
                  "PORT 192,1" + std::string(80, 'x'), 0, "", 0, ""},
        BlockCase{"MoreThan70HeldIsGivenUp", false, FakeServer::ADDS,
                  {"PORT 1,", std::string(40, '2'), std::string(30, '3')},
                  "PORT 1," + std::string(40, '2') + std::string(30, '3'), 0, "", 0,
                  "File Transfer Protocol error: failed to parse \"PORT 1,"},
        BlockCase{"BrokenPrefixReleasesHeldBytes", false, FakeServer::ADDS, {"PO", "ST /form\r\n"}, "POST /form\r\n", 0,
                  "", 0, ""},
        BlockCase{"WholeLineNotMatchingGoesOnAtOnce", false, FakeServer::ADDS, {"PORT 192,168,1,2,4\r\n"},
                  "PORT 192,168,1,2,4\r\n", 0, "", 0, ""},
        BlockCase{"GroupAbove65535GivesPort65535", false, FakeServer::ADDS, {"PORT 192,168,1,2,65536,1\r\n"},
                  REWRITTEN_PORT, 1, "192.168.1.2:65535", 0, ""},
        BlockCase{"HighGroupWrapsAround", false, FakeServer::ADDS, {"PORT 192,168,1,2,300,1\r\n"}, REWRITTEN_PORT, 1,
                  "192.168.1.2:11265", 0, ""},
        BlockCase{"RefusedRuleForwardsEveryHeldByte", false, FakeServer::REFUSES, {"PORT 192,168,", "1,2,4,1\r\n"},
                  PORT_TO_CLIENT, 1, "", 1, ""},
        BlockCase{"FailingUpdateForwardsTheCommand", false, FakeServer::FAILS_TO_ADD, {"PORT 192,168,", "1,2,4,1\r\n"},
                  PORT_TO_CLIENT, 0, "", 0, "Failed to change FTP-command (no rules today)."},
        BlockCase{"FailingPortLookupDeletesTheRule", false, FakeServer::FAILS_TO_LOOK_UP, {PORT_TO_CLIENT},
                  PORT_TO_CLIENT, 1, "", 1, "Failed to change FTP-command (Rule has not any opened endpoints.)."},
        BlockCase{"BounceToAnotherHostIsRefused", false, FakeServer::ADDS, {"PORT 10,0,0,9,0,25\r\n"},
                  "PORT 10,0,0,9,0,25\r\n", 0, "", 0,
                  "FTP data-connection to \"10.0.0.9:25\" has been refused: the FTP client is \"192.168.1.2\""},
        BlockCase{"BounceSpelledOtherwiseIsRefused", false, FakeServer::ADDS, {"PORT 192,168,1,002,4,1\r\n"},
                  "PORT 192,168,1,002,4,1\r\n", 0, "", 0, ""},
        BlockCase{"WholePassiveAnswer", true, FakeServer::ADDS, {PASSIVE_ANSWER}, REWRITTEN_227, 1, "127.0.0.3:1025", 0,
                  "Preparing for FTP data-connection forwarding (original endpoint \"10.1.2.3:1025\", passive mode)."},
        BlockCase{"PassiveAnswerWithoutFullStop", true, FakeServer::ADDS,
                  {"227 Entering Passive Mode (10,1,2,3,4,1)\r\n"}, REWRITTEN_227, 1, "127.0.0.3:1025", 0, ""},
        BlockCase{"PassiveAnswerInLowerCaseAfterPrefix", true, FakeServer::ADDS,
                  {"227 entering passive mode (10,1,2,3,4,1)\r\n"}, REWRITTEN_227, 1, "127.0.0.3:1025", 0, ""},
        BlockCase{"PassiveAnswerInThreeBlocks", true, FakeServer::ADDS,
                  {"22", "7 Entering Passive Mode (10,1,", "2,3,4,1).\r\n"}, REWRITTEN_227, 1, "127.0.0.3:1025", 0, ""},
        BlockCase{"PassiveAnswerWithOtherText", true, FakeServer::ADDS, {"227 Passive (10,1,2,3,4,1)\r\n"},
                  "227 Passive (10,1,2,3,4,1)\r\n", 0, "", 0, ""},
        BlockCase{"PortIsNotAPassiveAnswer", true, FakeServer::ADDS, {PORT_TO_CLIENT}, PORT_TO_CLIENT, 0, "", 0, ""}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(FtpListener, HoldsABlockUntilTheCommandIsComplete)
{
    ControlTunnel tunnel;
    std::unique_ptr<FtpListener> listener = tunnel.Active(std::make_shared<FakeServer>());
    std::vector<DataTransferCommand> commands;
    // Two blocks are held and the third completes the command. The fourth is a whole command by
    // itself and shows that nothing of the first remains held.
    Feed(*listener, {"PO", "RT 192,168,1,", "2,4,1\r\n", "PORT 192,168,1,2,4,2\r\n"}, &commands);
    EXPECT_EQ(commands, (std::vector<DataTransferCommand>{DATA_TRANSFER_COMMAND_SKIP, DATA_TRANSFER_COMMAND_SKIP,
                                                           DATA_TRANSFER_COMMAND_SEND, DATA_TRANSFER_COMMAND_SEND}));
}

// The input listens on the control connection's local IP at a port the system chooses, with the
// certificate of the listener's rule endpoint; the destination is a copy of the opposite rule endpoint
// with the announced address; one connection only.
TunnelRule OnlyDataRule(bool isPassive, const std::string& command)
{
    ControlTunnel tunnel;
    const auto server = std::make_shared<FakeServer>();
    std::unique_ptr<FtpListener> listener = isPassive ? tunnel.Passive(server) : tunnel.Active(server);
    Feed(*listener, {command});
    const std::vector<TunnelRule> rules = server->Rules();
    EXPECT_EQ(rules.size(), 1u);
    // An empty rule is returned when none was made, so the callers' size assertions fail before an
    // element is read. The returned copy stays usable after the listener and the server are gone.
    return rules.empty() ? TunnelRule() : rules[0];
}

TEST(FtpListener, DataRuleAcceptsOnceOnTheLocalAddressAndLeadsToTheAnnouncedOne)
{
    TunnelRule rule = OnlyDataRule(false, PORT_TO_CLIENT);
    // One announcement is good for one data connection, so the rule must not accept a second.
    EXPECT_EQ(rule.GetAcceptedConnectionsLimit(), 1ul);
    ASSERT_EQ(rule.GetInputs().GetSize(), 1u);
    ASSERT_EQ(rule.GetDestinations().GetSize(), 1u);
    RuleEndpoint& input = rule.GetInputs()[0];
    RuleEndpoint& destination = rule.GetDestinations()[0];
    EXPECT_TRUE(input.IsCombined() && input.IsCombinedAcceptor());
    EXPECT_TRUE(destination.IsCombined() && !destination.IsCombinedAcceptor());
    const TcpEndpointAddress& inputAddress = CastCombinedAddress<TcpEndpointAddress>(input);
    EXPECT_EQ(Narrow(inputAddress.GetHostName()), "127.0.0.5");
    // Port 0 lets the system choose; the real port is known only after the rule is added, which is
    // why the listener has to look it up before it can rewrite the command.
    EXPECT_EQ(inputAddress.GetPort(), 0);
    EXPECT_EQ(Narrow(inputAddress.GetCertificate().GetCStr()), "d");
    // The peer is the remote host of the control connection without its port, as the data
    // connection comes from a different port.
    EXPECT_EQ(inputAddress.GetExpectedPeer(), "127.0.0.3") << "only the server connects";
    const TcpEndpointAddress& destinationAddress = CastCombinedAddress<TcpEndpointAddress>(destination);
    EXPECT_EQ(Narrow(destinationAddress.GetHostName()), "192.168.1.2");
    EXPECT_EQ(destinationAddress.GetPort(), 1025);
    // Host and port come from the command, but the certificate is still that of the client's rule
    // endpoint. The input above has "d" from the server's side, so a mix-up of the two sides
    // shows.
    EXPECT_EQ(Narrow(destinationAddress.GetCertificate().GetCStr()), "c");
    // The port lookup names an endpoint by its UUID, so the copied destination must not share the
    // input's.
    EXPECT_NE(Narrow(input.GetUuid().GetCStr()), Narrow(destination.GetUuid().GetCStr()));
}

// The mirror image of the active rule: now the client opens the data connection, so the input
// takes host and certificate "c" from the client's side and the destination has the server's "d".
TEST(FtpListener, PassiveDataRuleListensOnTheClientSide)
{
    TunnelRule rule = OnlyDataRule(true, PASSIVE_ANSWER);
    ASSERT_EQ(rule.GetInputs().GetSize(), 1u);
    ASSERT_EQ(rule.GetDestinations().GetSize(), 1u);
    const TcpEndpointAddress& input = CastCombinedAddress<TcpEndpointAddress>(rule.GetInputs()[0]);
    EXPECT_EQ(Narrow(input.GetHostName()), "127.0.0.6");
    EXPECT_EQ(Narrow(input.GetCertificate().GetCStr()), "c");
    EXPECT_EQ(input.GetExpectedPeer(), "192.168.1.2") << "only the client connects";
    const TcpEndpointAddress& destination = CastCombinedAddress<TcpEndpointAddress>(rule.GetDestinations()[0]);
    EXPECT_EQ(Narrow(destination.GetCertificate().GetCStr()), "d");
}

TEST(FtpListener, OnlyCombinedTcpEndpointsAreServed)
{
    const char* const expected = "FTP forwarder works only with combined inet endpoints";
    // The acceptable side of each pair, so a refusal can come only from the other connection.
    FakeConnection tcp(TcpEndpoint(L"127.0.0.1:21", false), "127.0.0.1:1", "127.0.0.1:21");
    // Combined, but not TCP.
    FakeConnection udp(
        RuleEndpoint(UniquePtr<EndpointAddress>(new UdpEndpointAddress(L"127.0.0.1:21", nullptr)), false),
        "127.0.0.1:1", "127.0.0.1:21");
    // TCP, but with separate addresses for reading and writing.
    FakeConnection split(RuleEndpoint(UniquePtr<EndpointAddress>(new TcpEndpointAddress(L"127.0.0.1:21", nullptr)),
                                      UniquePtr<EndpointAddress>(new TcpEndpointAddress(L"127.0.0.1:22", nullptr)),
                                      Endpoint::ACCEPTOR_NONE),
                         "127.0.0.1:1", "127.0.0.1:21");
    const auto server = std::make_shared<FakeServer>();
    // Construction has to throw, and with the expected text; a constructor that returns is
    // reported together with the side that was wrongly accepted.
    const auto expectRefused = [&](const std::function<void()>& construct, const char* side) {
        try {
            construct();
            ADD_FAILURE() << side << " side accepted";
        } catch (const LogicalException& e) {
            EXPECT_EQ(Narrow(e.GetWhat()), expected);
        }
    };
    for (FakeConnection* other : {&udp, &split}) {
        // The active listener gets the unsuitable connection first, the passive one gets it
        // second, so both places are checked for both kinds.
        expectRefused([&] { FtpListenerForActiveMode listener(server, *other, tcp); }, "current");
        expectRefused([&] { FtpListenerForPassiveMode listener(server, tcp, *other); }, "opposite");
    }
}

// Clients must not be able to pile up listening sockets with announcements nobody uses.
TEST(FtpListener, UnusedDataRulesAreDeletedAfterTheirLifetime)
{
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(50));
    ControlTunnel tunnel;
    const auto server = std::make_shared<FakeServer>();
    std::unique_ptr<FtpListener> listener = tunnel.Active(server);
    Feed(*listener, {PORT_TO_CLIENT});
    // Setting the lifetime to zero here must not cancel the deletion of the rule already
    // announced, which is still awaited below.
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(0));
    ASSERT_EQ(server->Rules().size(), 1u);
    const std::string uuid = Narrow(server->Rules()[0].GetUuid().GetCStr());
    // Polls for a list with exactly this UUID, so the deletion of some other rule, or two
    // deletions, would not match.
    EXPECT_TRUE(KorvaneTest::WaitUntil([&] { return server->Deleted() == std::vector<std::string>{uuid}; }));
}

TEST(FtpListener, DataRulesGoWithTheirControlConnection)
{
    Testing::SetFtpDataRuleLifetime(std::chrono::hours(1));
    ControlTunnel tunnel;
    const auto server = std::make_shared<FakeServer>();
    const auto otherServer = std::make_shared<FakeServer>();
    std::unique_ptr<FtpListener> listener = tunnel.Active(server);
    std::unique_ptr<FtpListener> otherListener = tunnel.Passive(otherServer);
    // Two announcements wait on the first connection and one on the second, so the test sees that
    // a closing connection takes both of its own rules and leaves the other's.
    Feed(*listener, {PORT_TO_CLIENT, "PORT 192,168,1,2,4,2\r\n"});
    Feed(*otherListener, {PASSIVE_ANSWER});
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(0));
    // With an hour to live, neither rule may be gone before the listener is; the change of the
    // setting just above must not touch them either.
    EXPECT_TRUE(server->Deleted().empty());
    listener.reset();
    std::vector<std::string> expected;
    for (const TunnelRule& rule : server->Rules())
        expected.push_back(Narrow(rule.GetUuid().GetCStr()));
    // Both lists are sorted, so the order in which the rules are deleted does not matter here.
    std::sort(expected.begin(), expected.end());
    // Polling allows the deletions to arrive after the listener's destructor has returned.
    EXPECT_TRUE(KorvaneTest::WaitUntil([&] {
        std::vector<std::string> deleted = server->Deleted();
        std::sort(deleted.begin(), deleted.end());
        return deleted == expected;
    }));
    EXPECT_TRUE(otherServer->Deleted().empty()) << "another control connection keeps its rules";
}

// Pipelining clients and servers that answer in one segment put several lines into one block: each
// complete line is looked at, and every other byte goes on unchanged and in order.
TEST(FtpListener, EveryLineOfABlockIsLookedAt)
{
    // The expected output shows what counts as a command: it must begin a line and end with a
    // carriage return and a line feed. In the "SITE X" row the second block begins with PORT but
    // continues an unfinished line, so the listener has to remember across blocks whether it is at
    // the start of a line.
    const struct
    {
        const char* name;
        bool isPassive;
        std::vector<std::string> blocks;
        std::string passed;
        std::size_t rules;
    } rows[] = {
        {"a command and a line behind it", false, {PORT_TO_CLIENT + "NOOP\r\n"}, REWRITTEN_PORT + "NOOP\r\n", 1},
        {"a command between two lines", false, {"NOOP\r\n" + PORT_TO_CLIENT + "LIST\r\n"},
         "NOOP\r\n" + REWRITTEN_PORT + "LIST\r\n", 1},
        {"two commands", false, {PORT_TO_CLIENT + PORT_TO_CLIENT}, REWRITTEN_PORT + REWRITTEN_PORT, 2},
        {"a held command completed by a block with more lines", false,
         {"NOOP\r\nPORT 192,168,", "1,2,4,1\r\nLIST\r\n"}, "NOOP\r\n" + REWRITTEN_PORT + "LIST\r\n", 1},
        {"the prefix inside a line is no command", false, {"SITE X", PORT_TO_CLIENT}, "SITE X" + PORT_TO_CLIENT, 0},
        {"a line without its carriage return goes on", false, {"PORT 192,168,1,2,4,1\nNOOP\r\n"},
         "PORT 192,168,1,2,4,1\nNOOP\r\n", 0},
        {"an answer and a line behind it", true, {PASSIVE_ANSWER + "200 x\r\n"}, REWRITTEN_227 + "200 x\r\n", 1},
        {"an answer behind a line", true, {"150 y\r\n" + PASSIVE_ANSWER}, "150 y\r\n" + REWRITTEN_227, 1},
    };
    Testing::SetFtpDataRuleLifetime(std::chrono::hours(1));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new tunnel, server and listener for each row, so that held bytes or an unfinished line
        // cannot leak into the next one.
        ControlTunnel tunnel;
        const auto server = std::make_shared<FakeServer>();
        std::unique_ptr<FtpListener> listener = row.isPassive ? tunnel.Passive(server) : tunnel.Active(server);
        EXPECT_EQ(Feed(*listener, row.blocks), row.passed);
        // Two identical commands must still give two rules, as each needs a data connection of its
        // own.
        EXPECT_EQ(server->Rules().size(), row.rules);
    }
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(0));
}

// Wherever the stream is cut, the bytes that go on are the same.
TEST(FtpListener, ALineSplitAtAnyOffsetIsRewrittenTheSame)
{
    // The stream has 6 + 22 + 6 = 34 bytes, so there are 33 cuts. They fall inside the prefix and
    // the numbers, on the borders between lines and, at 5, 27 and 33, between a carriage return
    // and its line feed.
    const std::string stream = "NOOP\r\n" + PORT_TO_CLIENT + "LIST\r\n";
    const std::string expected = "NOOP\r\n" + REWRITTEN_PORT + "LIST\r\n";
    Testing::SetFtpDataRuleLifetime(std::chrono::hours(1));
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        ControlTunnel tunnel;
        const auto server = std::make_shared<FakeServer>();
        std::unique_ptr<FtpListener> listener = tunnel.Active(server);
        EXPECT_EQ(Feed(*listener, {stream.substr(0, cut), stream.substr(cut)}), expected);
        // One rule for each cut: a command completed by the second block must not be announced
        // twice.
        EXPECT_EQ(server->Rules().size(), 1u);
    }
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(0));
}

// A flood of pipelined commands: each is rewritten, but no more than the limit of data rules waits at
// once; the oldest go first, with one warning for the control connection.
TEST(FtpListener, PipelinedCommandsAreEachRewrittenAndTheirWaitingRulesCapped)
{
    const std::size_t commands = 10000;
    std::string stream;
    for (std::size_t i = 0; i < commands; ++i)
        stream += PORT_TO_CLIENT;
    std::vector<std::string> blocks;
    // At 22 bytes a command the stream is 220000 bytes and makes 14 blocks. 16384 is no multiple
    // of 22: the first block ends 16 bytes into its 745th command, so commands are also held
    // across blocks. Blocks this long are still examined line by line; the limit of 70 bytes
    // applies to a line.
    for (std::size_t at = 0; at < stream.size(); at += 16384)
        blocks.push_back(stream.substr(at, 16384));
    KorvaneTest::LogCapture log;
    // With an hour to live, rules are deleted here because of the cap and not because of their
    // age.
    Testing::SetFtpDataRuleLifetime(std::chrono::hours(1));
    ControlTunnel tunnel;
    const auto server = std::make_shared<FakeServer>();
    std::unique_ptr<FtpListener> listener = tunnel.Active(server);
    const std::string passed = Feed(*listener, blocks);
    Testing::SetFtpDataRuleLifetime(std::chrono::milliseconds(0));

    std::string expected;
    for (std::size_t i = 0; i < commands; ++i)
        expected += REWRITTEN_PORT;
    // Compared with == inside EXPECT_TRUE, so a failure does not print two strings of about 230000
    // bytes.
    EXPECT_TRUE(passed == expected);
    const std::vector<TunnelRule> rules = server->Rules();
    ASSERT_EQ(rules.size(), commands);
    const std::vector<std::string> deleted = server->Deleted();
    // Read while the listener still exists, so the rules still waiting are not in the list. With
    // the limit of 16 named in the log line, 10000 commands leave 9984 deletions.
    ASSERT_EQ(deleted.size(), commands - FtpListener::DATA_RULES_LIMIT);
    // The server lists rules in the order they were offered, so equal positions in both lists mean
    // that the oldest waiting rule was dropped each time.
    for (std::size_t i = 0; i < deleted.size(); ++i)
        ASSERT_EQ(deleted[i], Narrow(rules[i].GetUuid().GetCStr())) << "the oldest first";
    // The cap is exceeded thousands of times, yet the warning may appear just once for this
    // listener.
    EXPECT_EQ(log.Count("announced more than 16 data connections at once"), 1u);
}

} // namespace
