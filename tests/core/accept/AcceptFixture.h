#pragma once

#include "../worker/WorkerTestSupport.h"
#include "LoopbackEcho.h"

#include <Korvane/Rules.h>
#include <Korvane/SslCertificatesStorage.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace KorvaneTest {

extern const std::chrono::seconds kWatchdog;

// A null uuid makes a new one.
Korvane::RuleEndpoint Tcp(int port, bool isAcceptor, const Korvane::BasicString<wchar_t>* uuid = nullptr);

// Through the real network module, from a loopback port the system chooses to the destinations in order.
// The server is stopped and the clients closed at the end.
class AcceptFixture : public ::testing::Test
{
protected:
    AcceptFixture();
    ~AcceptFixture() override;

    // One input on a port the system chooses.
    Korvane::TunnelRule MakeRule(const std::vector<int>& destinations, unsigned long limit = 0);
    // Starts the server with these rules only.
    void Start(const std::vector<Korvane::TunnelRule>& rules);
    void Start(const Korvane::TunnelRule& rule) { Start(std::vector<Korvane::TunnelRule>{rule}); }
    // The port the rule's first input really listens on.
    static int PortOf(const Korvane::TunnelRule& rule);
    // A connected client, closed with the fixture, or -1.
    int Client(int port);
    static bool BecomesInactive(const Korvane::TunnelRule& rule);
    // For fixtures whose members must outlive the server.
    static void StopServer();

    FakeServices services;
    Korvane::SslCertificatesStorage storage;
    LoopbackEcho echo;
    std::vector<int> clients;
};

} // namespace KorvaneTest
