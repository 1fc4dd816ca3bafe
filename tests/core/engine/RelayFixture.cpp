#include "RelayFixture.h"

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
    signalA->target = b.get();
    signalA->flowControl = b.get();
    signalB->target = a.get();
    signalB->flowControl = a.get();
    a->Open(signalA, Connection::MODE_READ_WRITE);
    b->Open(signalB, modeB);
}

Relay::~Relay()
{
    signalA->target = nullptr;
    signalB->target = nullptr;
    signalA->flowControl = nullptr;
    signalB->flowControl = nullptr;
    tunnel.RunOnProactor([this] {
        a.reset();
        b.reset();
    });
    if (client >= 0)
        ::close(client);
    if (server >= 0)
        ::close(server);
}

void Relay::Start()
{
    a->StartSetup();
    b->StartSetup();
    a->StartReadRemote();
    b->StartReadRemote();
}

} // namespace KorvaneTest
