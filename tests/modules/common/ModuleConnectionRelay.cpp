/*
 * Joins a module's connection to a test connection through a fake tunnel and builds the bytes that
 * are sent across it. The two are cross-wired first, then both are set up, and reading starts
 * last, when each side has its counterpart.
 */
#include "ModuleConnectionRelay.h"

#include "CrossWire.h"

#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

using namespace Korvane;

ModuleConnectionRelay::ModuleConnectionRelay(UniquePtr<Connection> connection)
    : address(new FakeAddress),
      moduleSignal(new RecordingSignal(tunnel)),
      testSignal(new RecordingSignal(tunnel)),
      moduleConnection(std::move(connection)),
      peer(-1)
{
    const HandlePair pair = MakeSocketPair(SOCK_STREAM);
    peer = pair.first;
    // The second handle goes to the test connection; the destructor closes the first one itself.
    testConnection.reset(new TestConnection(pair.second, address));
    CrossWire(*moduleConnection, moduleSignal, *testConnection, testSignal);
    moduleConnection->StartSetup();
    testConnection->StartSetup();
    moduleConnection->StartReadRemote();
    testConnection->StartReadRemote();
}

ModuleConnectionRelay::~ModuleConnectionRelay()
{
    Release(tunnel, *moduleSignal, *testSignal, moduleConnection, testConnection);
    ::close(peer);
}

std::string MakeTestData(std::size_t size, unsigned seed)
{
    std::string data;
    data.reserve(size + 256);
    for (int value = 0; value < 256; ++value)
        data += static_cast<char>(value);
    // The pattern repeats after 251 bytes, a prime, so blocks of 4096 bytes start at different
    // points of it. A size below 256 still gives the 256 leading bytes.
    for (std::size_t index = 0; data.size() < size; ++index)
        data += static_cast<char>((index * 31 + seed) % 251);
    return data;
}

} // namespace KorvaneTest
