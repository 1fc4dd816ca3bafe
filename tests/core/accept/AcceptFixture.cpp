/*
 * Builds rules on loopback ports, runs the global server with them and keeps the client sockets
 * for the accept tests. A rule listens on port 0, so a test calls Start first, then PortOf to
 * learn the real port, then Client to connect.
 */
#include "AcceptFixture.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/RuleSet.h>
#include <Korvane/Server.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <Korvane/Platform/Paths.h>

#include <unistd.h>

#include <thread>

namespace KorvaneTest {

using namespace Korvane;

const std::chrono::seconds kWatchdog(20);

namespace {

const unsigned char kKey[] = {1};

} // namespace

RuleEndpoint Tcp(int port, bool isAcceptor, const BasicString<wchar_t>* uuid)
{
    return RuleEndpoint(BasicString<wchar_t>((L"tcp://127.0.0.1:" + std::to_wstring(port)).c_str()), isAcceptor, uuid);
}

AcceptFixture::AcceptFixture() : storage(L"/nonexistent/korvane-certificates", kKey, 1)
{
    Testing::UseOnlyModuleFolder(Platform::GetExecutableFolder());
}

AcceptFixture::~AcceptFixture()
{
    // The server stops while the clients are still open. A derived fixture's members are already
    // gone here, so one whose members the server uses must call StopServer in its own destructor.
    StopServer();
    for (int client : clients)
        ::close(client);
}

TunnelRule AcceptFixture::MakeRule(const std::vector<int>& destinations, unsigned long limit)
{
    TunnelRule rule;
    rule.GetInputs().Append(Tcp(0, true));
    for (int port : destinations)
        rule.GetDestinations().Append(Tcp(port, false));
    rule.SetAcceptedConnectionsLimit(limit);
    return rule;
}

void AcceptFixture::Start(const std::vector<TunnelRule>& rules)
{
    RuleSet set;
    for (const TunnelRule& rule : rules)
        set.Append(rule);
    Server().Start(set, storage);
}

int AcceptFixture::PortOf(const TunnelRule& rule)
{
    const std::wstring identifier =
        Server().GetRealOpenedEndpointAddress(rule.GetUuid(), rule.GetInputs()[0].GetUuid())
            ->GetResourceIdentifier()
            .GetCStr();
    return std::stoi(identifier.substr(identifier.rfind(L':') + 1));
}

int AcceptFixture::Client(int port)
{
    const int client = Connect(port);
    if (client >= 0)
        clients.push_back(client);
    return client;
}

bool AcceptFixture::BecomesInactive(const TunnelRule& rule)
{
    // Polls for about 5 s at most, 500 rounds of 10 ms, since the rule is deleted some time after
    // its last connection is accepted.
    for (int i = 0; i < 500 && Server().IsRuleEnabled(rule.GetUuid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !Server().IsRuleEnabled(rule.GetUuid());
}

void AcceptFixture::StopServer()
{
    if (Server().IsStarted()) {
        EXPECT_TRUE(FinishesWithin(kWatchdog, [] { Server().Stop(); }));
    }
}

} // namespace KorvaneTest
