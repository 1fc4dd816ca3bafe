/*
 * Joins two connections on construction, sets them up and starts their reads in Start, and
 * releases them before closing the test's own descriptors.
 */
#include "RelayFixture.h"

#include "CrossWire.h"

#include <unistd.h>

namespace KorvaneTest {

using namespace Korvane;

Relay::Relay(HandlePair clientPair, HandlePair serverPair, Connection::Mode modeB)
    : address(new FakeAddress),
      signalA(new RecordingSignal(tunnel)),
      signalB(new RecordingSignal(tunnel)),
      a(new TestConnection(clientPair.second, address)),
      b(new TestConnection(serverPair.second, address)),
      client(clientPair.first),
      server(serverPair.first)
{
    CrossWire(*a, signalA, *b, signalB, modeB);
}

Relay::~Relay()
{
    Release(tunnel, *signalA, *signalB, a, b);
    // A negative descriptor is skipped, so a test that has closed an end itself can set it to -1.
    if (client >= 0)
        ::close(client);
    if (server >= 0)
        ::close(server);
}

void Relay::Start()
{
    // Both sides are set up before either reads, since a block read on one is written to the
    // other.
    a->StartSetup();
    b->StartSetup();
    a->StartReadRemote();
    b->StartReadRemote();
}

} // namespace KorvaneTest
