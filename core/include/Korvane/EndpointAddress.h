#pragma once

#include <Korvane/Pointers.h>
#include <Korvane/String.h>

namespace Korvane {

class Acceptor;
class Connection;
class RuleEndpoint;

// One concrete place that data comes from or goes to, made by an endpoint module. Modules derive from it
// and may add virtual operations after the last one declared here. The order of the virtual operations
// is what modules built earlier were compiled against: it never changes.
class KORVANE_API EndpointAddress
{
public:
    EndpointAddress();
    EndpointAddress(const EndpointAddress& other);
    EndpointAddress& operator=(const EndpointAddress& other);
    virtual ~EndpointAddress();

    void Swap(EndpointAddress& other);

    virtual const BasicString<wchar_t>& GetResourceIdentifier() const = 0;
    // True when one acceptor on this address can serve several clients.
    virtual bool IsHasMultiClientsType() const = 0;
    // `self` is the shared pointer under which the caller holds this very address; the acceptor or
    // connection keeps it.
    virtual UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                           SharedPtr<const EndpointAddress> self) const = 0;
    virtual UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                         SharedPtr<const EndpointAddress> self) const = 0;
    // False unless overridden.
    virtual bool IsReadyToRecreateLocalConnection() const;
    virtual bool IsReadyToRecreateRemoteConnection() const;
    // An input-side connection that the engine opens itself instead of accepting it; unless overridden,
    // the same as CreateRemoteConnection.
    virtual UniquePtr<Connection> CreateLocalConnection(const RuleEndpoint& endpoint,
                                                        SharedPtr<const EndpointAddress> self) const;
    virtual UniquePtr<EndpointAddress> Clone() const = 0;

    virtual void StatConnectionSetupCompleting() const;
    // Logs the reason at Error, then calls the overload without arguments.
    virtual void StatConnectionSetupCanceling(const BasicString<wchar_t>& reason) const;
    virtual void StatConnectionSetupCanceling() const;
};

} // namespace Korvane
