#pragma once

// The shapes of the undecorated factory exports through which the core binds endpoint modules.
// Everything a factory returns is made, and its holder created, inside the module.

#include <Korvane/Endpoint.h>
#include <Korvane/Filter.h>
#include <Korvane/Listener.h>
#include <Korvane/Pointers.h>
#include <Korvane/Rules.h>
#include <Korvane/Service.h>

namespace Korvane {

class Connection;

namespace Singletons {
class ServerPolicy;
}

// Receives the resource identifier without its scheme and the slashes after it.
typedef UniquePtr<EndpointAddress> (*EndpointAddressFactory)(const Singletons::ServerPolicy* server,
                                                             const BasicString<wchar_t>& identifier);

// `current` is the connection whose rule endpoint names the listener, `opposite` the other one of the tunnel.
typedef SharedPtr<PreListener> (*PreListenerFactory)(Singletons::ServerPolicy& server,
                                                     const RuleEndpoint::ListenerInfo& listener,
                                                     const TunnelRule& rule, const Connection& current,
                                                     const Connection& opposite);

typedef SharedPtr<Filter> (*FilterFactory)(SharedPtr<TunnelRule> rule, SharedPtr<RecursiveMutex> ruleMutex);

typedef UniquePtr<Service> (*ServiceFactory)(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service);

// The network module also names itself.
typedef const char* (*ModuleInfoFunction)();

} // namespace Korvane
