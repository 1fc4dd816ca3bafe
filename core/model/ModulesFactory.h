#pragma once

#include <Korvane/ModuleExports.h>
#include <Korvane/Singletons.h>

#include <functional>
#include <vector>

namespace Korvane {
namespace Singletons {

// Loads the endpoint modules on first use, binds their exports to schemes and names, and turns
// resource identifiers, listener, filter and service names into objects. After construction it only
// reads its tables, so every operation may run on several threads at once. Exported for the core's own
// tests only: the header is not part of the interface modules compile against.
class KORVANE_API ModulesFactoryPolicy
{
public:
    typedef std::function<void(SharedPtr<Listener>)> ListenerCallback;

    UniquePtr<EndpointAddress> CreateEndpointAddress(const BasicString<wchar_t>& resourceIdentifier);
    void CreateFilters(std::vector<SharedPtr<Filter>>& filters, SharedPtr<TunnelRule> rule,
                       SharedPtr<RecursiveMutex> ruleMutex);
    void CreatePreListeners(ServerPolicy& server, const TunnelRule& rule, const Connection& current,
                            const Connection& opposite, const ListenerCallback& callback);
    void CreatePostListeners(const Connection& current, const ListenerCallback& callback);
    UniquePtr<Service> CreateService(SharedPtr<const ServiceRule> rule, const ServiceRule::Service& service);
    // Binds a pre-listener name that no module exports, such as the engine's own listeners; a null factory
    // unbinds it. May run beside the other operations.
    void RegisterListenerFactory(const BasicString<wchar_t>& name, PreListenerFactory factory);

    class Implementation;
    Implementation& GetImplementation() { return *m_implementation; }

private:
    template <typename T, typename L, typename M>
    friend class Holder;

    ModulesFactoryPolicy();
    ~ModulesFactoryPolicy();
    ModulesFactoryPolicy(const ModulesFactoryPolicy&) = delete;
    ModulesFactoryPolicy& operator=(const ModulesFactoryPolicy&) = delete;

    Implementation* m_implementation;
};

typedef Holder<ModulesFactoryPolicy, DefaultLifetime, MultiThreadingModel> ModulesFactoryHolder;
extern template class KORVANE_API Holder<ModulesFactoryPolicy, DefaultLifetime, MultiThreadingModel>;

} // namespace Singletons

inline Singletons::ModulesFactoryPolicy& GetModulesFactory()
{
    return Singletons::ModulesFactoryHolder::GetInstance();
}

} // namespace Korvane
