/*
 * Provides what the engine tests share: a tunnel with its own proactor thread, a connection on a
 * given descriptor, a signal that counts its events, and helpers for descriptor pairs and blocking
 * I/O. A block that a connection reads reaches RecordingSignal, which counts it and passes it to a
 * target connection if one is set. Events arrive on other threads, so tests wait with WaitForClose
 * or WaitUntil. Pair helpers throw on failure and leave both descriptors to the caller.
 */
#include "EngineTestSupport.h"

#include <Korvane/Log.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace KorvaneTest {

using namespace Korvane;

// The fake opens nothing: this and CreateRemoteConnection return null pointers, so tests build
// their connections directly.
UniquePtr<Acceptor> FakeAddress::OpenForIncomingConnections(const RuleEndpoint&,
                                                            SharedPtr<const EndpointAddress>) const
{
    return UniquePtr<Acceptor>();
}

UniquePtr<Connection> FakeAddress::CreateRemoteConnection(const RuleEndpoint&,
                                                          SharedPtr<const EndpointAddress>) const
{
    return UniquePtr<Connection>();
}

UniquePtr<EndpointAddress> FakeAddress::Clone() const
{
    return UniquePtr<EndpointAddress>(new FakeAddress);
}

// The proactor thread starts here, so posted work can run as soon as the tunnel exists.
FakeTunnel::FakeTunnel() : m_buffer(std::make_shared<TunnelBuffer>()), m_thread([this] { m_proactor.Run(); }) {}

FakeTunnel::~FakeTunnel()
{
    // Every data path holds the registry until it is deleted: wait for the scheduled deletions.
    WaitUntil([this] { return m_buffer.use_count() == 1; });
    // Stop has to come before join, because the thread stays in Run until the proactor is stopped.
    m_proactor.Stop();
    m_thread.join();
}

// Blocks the caller until the function has run, so the function may capture the caller's locals by
// reference. Called on the proactor thread itself it would wait for ever, since that thread could
// not run the posted work.
void FakeTunnel::RunOnProactor(const std::function<void()>& function)
{
    std::mutex mutex;
    std::condition_variable done;
    bool isDone = false;
    m_proactor.Post([&] {
        function();
        std::lock_guard<std::mutex> lock(mutex);
        isDone = true;
        // Notifying under the lock keeps the waiting thread from returning, and destroying the
        // condition variable on its stack, before this call is over.
        done.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return isDone; });
}

RuleEndpoint TestConnection::s_ruleEndpoint;

TestConnection::TestConnection(int handle, SharedPtr<const EndpointAddress> address)
    : Connection(s_ruleEndpoint, address), m_handle(handle)
{
}

TestConnection::~TestConnection()
{
    // The connection owns its handle. A negative one, as in a connection without a handle, is not
    // closed.
    if (m_handle >= 0)
        ::close(m_handle);
}

UniquePtr<EndpointAddress> TestConnection::GetLocalAddress()
{
    return UniquePtr<EndpointAddress>();
}

UniquePtr<EndpointAddress> TestConnection::GetRemoteAddress()
{
    return UniquePtr<EndpointAddress>();
}

IoHandleInfo TestConnection::GetIoHandle()
{
    return IoHandleInfo{m_handle, IoHandleInfo::TYPE_SOCKET};
}

DataTransferCommand RecordingSignal::OnNewMessageBlock(MessageBlock& block)
{
    // The callback runs after counting and before the target is loaded, so it sees this block's
    // number, starting at 1, and a target it sets already applies to this block.
    const int count = ++blocks;
    if (onBlock)
        onBlock(count);
    if (Connection* connection = target.load())
        return connection->SendToRemote(block);
    return DATA_TRANSFER_COMMAND_SEND;
}

void RecordingSignal::OnMessageBlocksSent(const MessageBlock* const* blocks, std::size_t count)
{
    sentBlocks += int(count);
    if (Connection* connection = flowControl.load())
        connection->OnMessageBlocksSent(blocks, count);
}

void RecordingSignal::OnConnectionClose(uint64_t)
{
    // The counter changes under the mutex, so a waiter cannot miss the notification between
    // testing the counter and going to sleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++closeEvents;
    m_closed.notify_all();
}

// Returns at once if a close was already counted, and false if none comes within ten seconds.
bool RecordingSignal::WaitForClose() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_closed.wait_for(lock, std::chrono::seconds(10), [this] { return closeEvents > 0; });
}

// Tests the condition up to 1000 times, 10 ms apart, and so gives up after about ten seconds. The
// condition runs on the calling thread, so what it reads must be readable from there.
bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

HandlePair MakeSocketPair(int type)
{
    int handles[2];
    if (::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, handles) != 0)
        throw std::runtime_error("socketpair");
    return HandlePair{handles[0], handles[1]};
}

HandlePair MakeLoopbackTcpPair()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which lets the kernel choose a free one at bind. getsockname then
    // writes the chosen port into the same structure, which connect uses below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("listen");
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The backlog completes the handshake, so this blocking connect returns before accept is
    // called and one thread is enough for both ends.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("connect");
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    return HandlePair{server, client};
}

HandlePair MakePseudoTerminal()
{
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    // Raw mode turns off echo, line buffering and character translation, which would otherwise
    // alter random bytes or hold them back.
    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(slave, TCSANOW, &settings);
    return HandlePair{master, slave};
}

// A write may take only part of the data, so the loop goes on from the first unwritten byte. It
// blocks while the peer's buffers are full, so large transfers need a reader on another thread.
void WriteAll(int handle, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(handle, data.data() + done, data.size() - done);
        if (written <= 0)
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        done += static_cast<std::size_t>(written);
    }
}

// End of file or an error ends the loop early and the result is cut to what arrived, so callers
// notice a loss by comparing size or content.
std::string ReadExactly(int handle, std::size_t size)
{
    std::string data(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(handle, &data[done], size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    data.resize(done);
    return data;
}

std::string RandomBytes(std::size_t size, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes in each run and
    // a failure can be repeated. The cast keeps the low byte of each number.
    std::mt19937 generator(seed);
    std::string data(size, '\0');
    for (char& byte : data)
        byte = static_cast<char>(generator());
    return data;
}

} // namespace KorvaneTest
