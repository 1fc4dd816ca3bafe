/*
 * Creates a tunnel's outcoming connections, wires both sides together and replaces failed
 * connections. A block arriving on one side passes through that side's signal and its listeners to
 * the write connection of the other side. Switch swaps the connections under the tunnel state
 * lock, walks on through the destination list when needed, and ends in OpenConnections, which
 * builds fresh signals for both sides. Replaced connections are handed to the proactor thread for
 * release instead of being dropped where they are replaced.
 */
#include "engine/Tunnel.h"

#include "engine/tunnel/TunnelConnectionSignal.h"
#include "engine/tunnel/TunnelCore.h"
#include "engine/tunnel/TunnelTexts.h"
#include "engine/worker/WorkerImplementation.h"

#include "model/ModulesFactory.h"
#include "model/ResourceIdentifier.h"

#include <Korvane/Log.h>

namespace Korvane {

namespace {

typedef Tunnel::ConnectionOpeningExceptionImpl<DestinationConnectionOpeningException> DestinationFailure;

// The cause is cloned because the caught exception ends with its handler. A failure while
// formatting the message falls back to a fixed text, so the address and the cause still reach the
// caller.
DestinationFailure MakeDestinationFailure(uint64_t tunnelId, const SharedPtr<const EndpointAddress>& address,
                                          const ConnectionOpeningException& cause)
{
    std::wstring message;
    try {
        message = (boost::wformat(L"Opening new %4% connection for tunnel %1% to the %2% is failed with the error \"%3%\"") %
                   tunnelId % RedactedIdentifier(address->GetResourceIdentifier()) % cause.GetWhat() % L"outcoming ")
                      .str();
    } catch (...) {
        message = L"Unknown error";
    }
    return DestinationFailure(address, cause.Clone(), message);
}

void LogTryingNext(uint64_t tunnelId, const EndpointAddress& address, const ConnectionOpeningException& cause)
{
    AppendDebugFormatted(GetLog(),
                         "Opening new outcoming connection for tunnel %1% to the %2% is failed with the error \"%3%\", "
                         "will try next endpoint...",
                         tunnelId, DescribeAddress(address), Ansi(cause.GetWhat()));
}

SharedPtr<Connection> CreateRemote(const RuleEndpoint& endpoint, const SharedPtr<const EndpointAddress>& address)
{
    RequireAddress(address);
    return SharedPtr<Connection>(address->CreateRemoteConnection(endpoint, address));
}

// Opens a side with its signal; connections whose set-up is still to come join the set-up list.
void OpenSide(const SharedPtr<Connection>& read, const SharedPtr<Connection>& write,
              const SharedPtr<TunnelConnectionSignal>& signal, std::list<Connection*>& setupList, const char* side)
{
    Singletons::LogPolicy& log = GetLog();
    // A connection that completes its set-up inside Open stays off the list, and so does one whose
    // Open throws.
    const auto open = [&](Connection& connection, Connection::Mode mode, const char* stream) {
        connection.Open(signal, mode);
        if (!connection.IsSetupCompleted())
            setupList.push_back(&connection);
        log.AppendDebug(std::string(side) + " connection " + stream + " opened.");
    };
    // A combined side is one object: it is opened once for both directions and can enter the
    // set-up list once at most.
    if (read.Get() == write.Get()) {
        open(*read, Connection::MODE_READ_WRITE, "read/write stream");
        return;
    }
    open(*read, Connection::MODE_READ, "read stream");
    open(*write, Connection::MODE_WRITE, "write stream");
}

} // namespace

// Binds listeners made by the modules factory into one signal's chain; the tunnel keeps them alive.
class Tunnel::ListenerBinder
{
public:
    ListenerBinder(std::vector<SharedPtr<Listener>>& listeners, TunnelConnectionSignal& signal)
        : m_listeners(listeners), m_signal(signal)
    {
    }

    // The listener is stored before its slot is connected, because the slot holds a plain pointer
    // and needs an owner behind it. If connecting throws, the entry is taken back, so the list
    // holds just the listeners that have a slot.
    void Bind(SharedPtr<Listener> listener) const
    {
        m_listeners.push_back(listener);
        try {
            Listener* bound = listener.Get();
            m_signal.ConnectNewMessageBlock([bound](MessageBlock& block) { return bound->OnNewMessageBlock(block); });
        } catch (...) {
            m_listeners.pop_back();
            throw;
        }
    }

    void operator()(SharedPtr<Listener> listener) const { Bind(std::move(listener)); }

private:
    std::vector<SharedPtr<Listener>>& m_listeners;
    TunnelConnectionSignal& m_signal;
};

// failedAddress is set before each creation, so when one throws the caller can name the address
// that failed. If the write connection of a split endpoint fails, it names the write address, and
// the read connection just made goes with the pair.
Tunnel::ConnectionPair Tunnel::CreateDestinationConnections(const RuleEndpoint& destination,
                                                            SharedPtr<const EndpointAddress>& failedAddress) const
{
    ConnectionPair pair;
    if (destination.IsCombined()) {
        failedAddress = destination.GetCombinedAddress();
        pair.read = CreateRemote(destination, failedAddress);
        pair.write = pair.read;
        return pair;
    }
    failedAddress = destination.GetReadAddress();
    pair.read = CreateRemote(destination, failedAddress);
    failedAddress = destination.GetWriteAddress();
    pair.write = CreateRemote(destination, failedAddress);
    return pair;
}

// Starts at index `destination` and changes it only on success, to the index that worked. With
// three destinations and a start at 1, a failure at 1 is logged and 2 is tried; a failure at 2 is
// thrown, as 2 + 1 >= 3. Exceptions of other types end the search at once.
Tunnel::ConnectionPair Tunnel::CreateOutcomingConnections(unsigned& destination)
{
    const unsigned count = m_destinations->GetSize();
    for (unsigned i = destination;; ++i) {
        // Reached only when the start index is already past the end, as with an empty list: a
        // failure at the last entry throws in the handler below.
        if (i >= count)
            throw ConnectionOpeningException(
                (boost::wformat(L"Could not open new outcoming connection for %1% - destination list is empty") % GetId())
                    .str()
                    .c_str());
        SharedPtr<const EndpointAddress> failedAddress;
        try {
            ConnectionPair pair = CreateDestinationConnections((*m_destinations)[i], failedAddress);
            destination = i;
            return pair;
        } catch (const ConnectionOpeningException& e) {
            if (i + 1 >= count)
                throw MakeDestinationFailure(GetId(), failedAddress, e);
            LogTryingNext(GetId(), *failedAddress, e);
        }
    }
}

// Signals, set-up list and listeners are built in locals and swapped into the tunnel after both
// sides have opened. If wiring or opening throws, those members keep their former values.
void Tunnel::OpenConnections()
{
    ServerWorker::Implementation& worker = m_core->GetWorker();
    SharedPtr<TunnelConnectionSignal> incomingSignal(new TunnelConnectionSignal(m_core, *this));
    SharedPtr<TunnelConnectionSignal> outcomingSignal(new TunnelConnectionSignal(m_core, *this));
    std::list<Connection*> setupList;
    std::vector<SharedPtr<Listener>> listeners;
    try {
        const std::shared_ptr<TunnelCore> core = m_core;
        for (TunnelConnectionSignal* signal : {incomingSignal.Get(), outcomingSignal.Get()})
            signal->ConnectSetupCompleted([core](uint64_t id) { core->OnConnectionSetupCompleted(id); });
        for (TunnelConnectionSignal* signal : {incomingSignal.Get(), outcomingSignal.Get()})
            signal->ConnectConnectionClose([core](uint64_t id) { core->OnConnectionClose(id); });
        for (TunnelConnectionSignal* signal : {incomingSignal.Get(), outcomingSignal.Get()})
            signal->ConnectConnectionClosed([core](uint64_t id) { core->OnConnectionClosed(id); });

        // Connections are released on the proactor thread only, after the data slots are gone: plain
        // pointers are safe in the slots, and no connection holds a signal that holds it.
        Connection* incomingRead = m_incoming.read.Get();
        Connection* incomingWrite = m_incoming.write.Get();
        Connection* outcomingRead = m_outcoming.read.Get();
        Connection* outcomingWrite = m_outcoming.write.Get();
        // Blocks sent by the incoming write connection were read by the outcoming read connection,
        // so the report goes back to the connection they came from. The other direction mirrors
        // this.
        incomingSignal->ConnectMessageBlocksSent([outcomingRead](const MessageBlock* const* blocks, std::size_t count) {
            outcomingRead->OnMessageBlocksSent(blocks, count);
        });
        outcomingSignal->ConnectMessageBlocksSent([incomingRead](const MessageBlock* const* blocks, std::size_t count) {
            incomingRead->OnMessageBlocksSent(blocks, count);
        });

        Singletons::ModulesFactoryPolicy& factory = GetModulesFactory();
        // For each direction the post-listeners of the reading connection are bound first, then
        // the pre-listeners, and the slot that sends to the other side is connected last.
        const ListenerBinder incomingBinder(listeners, *incomingSignal);
        factory.CreatePostListeners(*incomingRead, incomingBinder);
        factory.CreatePreListeners(worker.server, *m_rule, *outcomingRead, *incomingWrite, incomingBinder);
        incomingSignal->ConnectNewMessageBlock([outcomingWrite](MessageBlock& b) { return outcomingWrite->SendToRemote(b); });
        const ListenerBinder outcomingBinder(listeners, *outcomingSignal);
        factory.CreatePostListeners(*outcomingRead, outcomingBinder);
        factory.CreatePreListeners(worker.server, *m_rule, *incomingRead, *outcomingWrite, outcomingBinder);
        outcomingSignal->ConnectNewMessageBlock([incomingWrite](MessageBlock& b) { return incomingWrite->SendToRemote(b); });

        // Opening comes after all the wiring, so each signal has its slots before a connection
        // receives it.
        OpenSide(m_incoming.read, m_incoming.write, incomingSignal, setupList, "Incoming");
        OpenSide(m_outcoming.read, m_outcoming.write, outcomingSignal, setupList, "Outcoming");
    } catch (...) {
        try {
            incomingSignal->DisconnectAll();
            outcomingSignal->DisconnectAll();
        } catch (...) {
            // The original error is the one to report.
        }
        throw;
    }
    {
        // The new list and the reset counter must appear together to a forwarded set-up
        // completion, which takes the same lock. The former signals and listeners end up in the
        // locals and are destroyed after the lock is released.
        std::unique_lock<std::mutex> lock = m_core->LockTunnelState();
        m_incomingSignal.Swap(incomingSignal);
        m_outcomingSignal.Swap(outcomingSignal);
        m_setupList.swap(setupList);
        // Adds to the count of earlier openings: two listed connections at first and two more
        // after a switch make four closures to wait for.
        m_core->AddConnections(static_cast<unsigned>(m_setupList.size()));
        m_listeners.swap(listeners);
        m_completed = 0;
    }
    LogCreated();
}

// The job body is empty on purpose: the captured pair carries the references, and they go when the
// proactor disposes of the job.
void Tunnel::PostRelease(ConnectionPair pair) const
{
    m_core->GetProactor().Post([pair = std::move(pair)] {});
}

// A null argument keeps the present incoming connection. Returns false when an outcoming
// connection failed and no destination is left to try, and true once the tunnel is opened again.
// Failure to connect to the last destination is thrown instead.
bool Tunnel::Switch(SharedPtr<Connection> newIncomingRead, SharedPtr<Connection> newIncomingWrite)
{
    Singletons::LogPolicy& log = GetLog();
    AppendDebugFormatted(log, "Switching tunnel %1%...", GetId());
    const bool isReadFailed = m_outcoming.read->IsSetupFailed();
    const bool isWriteFailed = m_outcoming.write->IsSetupFailed();
    try {
        // Must come before connections are replaced, because the data slots hold plain pointers to
        // them.
        m_outcomingSignal->DisconnectDataSlots();
        m_incomingSignal->DisconnectDataSlots();
    } catch (...) {
        // Fresh signals replace them below.
    }

    ConnectionPair incoming;
    ConnectionPair outcoming;
    {
        std::unique_lock<std::mutex> lock = m_core->LockTunnelState();
        // This copy keeps the old connections alive while the members are overwritten, so the last
        // reference cannot go on this thread. For a half that is not replaced it is just one more
        // reference.
        incoming = m_incoming;
        if (newIncomingRead)
            m_incoming.read = newIncomingRead;
        if (newIncomingWrite)
            m_incoming.write = newIncomingWrite;
        outcoming = m_outcoming;
    }
    PostRelease(std::move(incoming));
    // Worked on as a local and stored together with the new connections, so a throw on the way
    // leaves the tunnel's index unchanged.
    unsigned destination = m_destination;
    const unsigned count = m_destinations->GetSize();

    if (isReadFailed || isWriteFailed) {
        bool isReopened = false;
        bool isRecreationFailed = false;
        SharedPtr<const EndpointAddress> address;
        try {
            // The endpoint reference outlives the replacement of outcoming.read below, since
            // m_outcoming still holds the old connection.
            const RuleEndpoint& endpoint = outcoming.read->GetRuleEndpoint();
            if (isReadFailed && outcoming.read->GetRuleEndpointAddress()->IsReadyToRecreateRemoteConnection()) {
                AppendDebugFormatted(log, "Reopening outcoming first connection for tunnel %1%...", GetId());
                address = outcoming.read->GetRuleEndpointAddress();
                // Compared before the read connection is replaced; afterwards the two pointers
                // would differ even on a combined side.
                const bool isCombined = outcoming.read.Get() == outcoming.write.Get();
                outcoming.read = CreateRemote(endpoint, address);
                if (isCombined)
                    outcoming.write = outcoming.read;
                isReopened = true;
            }
            if (!endpoint.IsCombined() && isWriteFailed &&
                outcoming.write->GetRuleEndpointAddress()->IsReadyToRecreateRemoteConnection()) {
                AppendDebugFormatted(log, "Reopening outcoming second connection for tunnel %1%...", GetId());
                address = outcoming.write->GetRuleEndpointAddress();
                outcoming.write = CreateRemote(outcoming.write->GetRuleEndpoint(), address);
                isReopened = true;
            }
        } catch (const ConnectionOpeningException& e) {
            // With two destinations, a failure at index 0 goes on to index 1, while a failure at
            // index 1 is final and is thrown.
            if (destination + 1 >= count)
                throw MakeDestinationFailure(GetId(), address, e);
            LogTryingNext(GetId(), *address, e);
            isRecreationFailed = true;
        }
        // Both flags can be set: the read connection was made again and then the write one failed.
        // Such a half-renewed pair is given up as a whole.
        if (!isReopened || isRecreationFailed) {
            PostRelease(std::move(outcoming));
            outcoming = ConnectionPair();
            AppendDebugFormatted(log, "Trying next destination endpoint for tunnel %1%...", GetId());
            if (destination + 1 >= count) {
                AppendDebugFormatted(log, "No more destination endpoints for tunnel %1%.", GetId());
                return false;
            }
            // Passed by reference and moved to the index that worked: from destination 0 of three
            // the search starts at 1, and ends at 2 if 1 fails.
            unsigned next = destination + 1;
            outcoming = CreateOutcomingConnections(next);
            destination = next;
        }
    }
    {
        std::unique_lock<std::mutex> lock = m_core->LockTunnelState();
        // The copy carries the old pair past the assignment, and the lock is dropped before
        // posting so that it is not held during the call.
        ConnectionPair old = m_outcoming;
        m_outcoming = outcoming;
        m_destination = destination;
        lock.unlock();
        PostRelease(std::move(old));
    }
    AppendDebugFormatted(log, "Outcoming connection created for tunnel %1%.", GetId());
    OpenConnections();
    return true;
}

} // namespace Korvane
