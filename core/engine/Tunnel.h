#pragma once

#include "engine/io/ProactorSet.h"
#include "engine/tunnel/ConnectionOpeningFailure.h"
#include "engine/worker/ServerWorker.h"

#include <Korvane/Collection.h>
#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Export.h>
#include <Korvane/Listener.h>
#include <Korvane/Pointers.h>
#include <Korvane/Rules.h>
#include <Korvane/Sync.h>

#include <list>
#include <memory>
#include <vector>

namespace Korvane {

class TunnelBuffer;
class TunnelConnectionSignal;
class TunnelCore;

// One live tunnel: the incoming side of a rule joined to the first destination that opens, data relayed
// both ways through one signal per direction. Held by shared pointers; the worker's tunnel table owns
// the registered ones. A tunnel is bound to one of the worker's proactors for its whole life, and every
// connection, timer and listener of it runs on that proactor's thread; its connections are always
// released there, never while a completion of theirs may be running. The data path reaches the
// proactor and the allocator registry through it; test doubles of the data path provide those two
// themselves.
class KORVANE_API Tunnel : public Instance
{
public:
    template <typename Base>
    using ConnectionOpeningExceptionImpl = ConnectionOpeningFailure<Base>;

    // Opens the first destination that can be opened and every connection with the new signals. Without
    // a proactor the worker assigns the least busy one.
    Tunnel(ServerWorker& worker, bool isStatic, const ServerWorker::RuleInfo& rule, SharedPtr<Connection> incomingRead,
           SharedPtr<Connection> incomingWrite, Io::ProactorSet::Lease proactor = nullptr);
    virtual ~Tunnel();
    Tunnel(const Tunnel&) = delete;
    Tunnel& operator=(const Tunnel&) = delete;

    virtual Io::Proactor& GetProactor() const;
    // Held by whatever must stay on the tunnel's proactor; empty for test doubles.
    Io::ProactorSet::Lease GetProactorLease() const;
    virtual std::shared_ptr<TunnelBuffer> GetBuffer() const;

    uint64_t GetId() const { return GetInstanceId(); }
    ServerWorker& GetWorker() const { return *m_worker; }
    bool IsStatic() const { return m_isStatic; }
    const SharedPtr<TunnelRule>& GetRule() const { return m_rule; }
    unsigned GetDestinationIndex() const { return m_destination; }
    SharedPtr<Connection> GetIncomingRead() const;
    SharedPtr<Connection> GetIncomingWrite() const;

    void StartSetup();
    bool IsSetupFailed() const;
    void SetForceClosingMode();
    // Re-creates failed destination connections or moves on to the next destination, replacing the
    // incoming connections that are given, and opens everything again. False when no destination is left.
    bool Switch(SharedPtr<Connection> newIncomingRead, SharedPtr<Connection> newIncomingWrite);

    // From the signals, through the core.
    void OnConnectionSetupCompleted(uint64_t connectionId);

protected:
    Tunnel();

private:
    class ListenerBinder;
    struct ConnectionPair
    {
        SharedPtr<Connection> read;
        SharedPtr<Connection> write;
    };

    ConnectionPair CreateOutcomingConnections(unsigned& destination);
    ConnectionPair CreateDestinationConnections(const RuleEndpoint& destination,
                                                SharedPtr<const EndpointAddress>& failedAddress) const;
    void OpenConnections();
    void StartRead();
    void LogCreated() const;
    void ReleaseOnProactor(bool isCreated);
    void PostRelease(ConnectionPair pair) const;

    bool m_isStatic;
    ServerWorker* m_worker;
    SharedPtr<TunnelRule> m_rule;
    // Taken under the rule's mutex: filters reorder the rule's list while tunnels run. Connections refer to
    // its rule endpoints, so it goes after them.
    std::shared_ptr<const Collection<RuleEndpoint>> m_destinations;
    std::shared_ptr<TunnelCore> m_core;
    SharedPtr<TunnelConnectionSignal> m_incomingSignal;
    SharedPtr<TunnelConnectionSignal> m_outcomingSignal;
    std::list<Connection*> m_setupList;
    unsigned m_completed;
    std::shared_ptr<TunnelBuffer> m_buffer;
    ConnectionPair m_incoming;
    ConnectionPair m_outcoming;
    std::vector<SharedPtr<Listener>> m_listeners;
    unsigned m_destination;
};

} // namespace Korvane
