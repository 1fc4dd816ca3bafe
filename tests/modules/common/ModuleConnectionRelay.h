#pragma once

#include "EngineTestSupport.h"

#include <Korvane/Connection.h>

#include <string>

namespace KorvaneTest {

// A module's connection in a tunnel whose other side is a test connection on a socket pair: what the
// module connection reads comes out at `peer`, what is written to `peer` the module connection writes.
class ModuleConnectionRelay
{
public:
    explicit ModuleConnectionRelay(Korvane::UniquePtr<Korvane::Connection> connection);
    ~ModuleConnectionRelay();

    FakeTunnel tunnel;
    Korvane::SharedPtr<const Korvane::EndpointAddress> address;
    Korvane::SharedPtr<RecordingSignal> moduleSignal;
    Korvane::SharedPtr<RecordingSignal> testSignal;
    Korvane::UniquePtr<Korvane::Connection> moduleConnection;
    std::unique_ptr<TestConnection> testConnection;
    int peer;
};

// Every byte value, then a counted pattern, so that a lost, doubled or reordered byte shows.
std::string MakeTestData(std::size_t size, unsigned seed);

} // namespace KorvaneTest
