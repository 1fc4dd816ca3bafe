#pragma once

#include "EngineTestSupport.h"

#include <memory>

namespace KorvaneTest {

// A tunnel in miniature: connection A on one descriptor pair, connection B on another, each side's
// blocks written by the other. The test talks to the free ends: `client` (A's peer), `server` (B's).
class Relay
{
public:
    Relay(HandlePair clientPair, HandlePair serverPair, Korvane::Connection::Mode modeB = Korvane::Connection::MODE_READ_WRITE);
    ~Relay();

    void Start();

    FakeTunnel tunnel;
    Korvane::SharedPtr<const Korvane::EndpointAddress> address;
    Korvane::SharedPtr<RecordingSignal> signalA;
    Korvane::SharedPtr<RecordingSignal> signalB;
    std::unique_ptr<TestConnection> a;
    std::unique_ptr<TestConnection> b;
    int client;
    int server;
};

} // namespace KorvaneTest
