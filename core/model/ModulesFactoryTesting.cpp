/*
 * Lets tests replace module factories by writing into the tables of the shared modules factory,
 * whose first use here also loads the modules. Pre-listeners go through the locking registration
 * method; the other bindings are written without a lock, so they must not overlap with calls that
 * read them.
 */
#include "model/ModulesFactoryImplementation.h"

#include <Korvane/Testing/ModuleBindings.h>

namespace Korvane {
namespace Testing {

namespace {

Singletons::ModulesFactoryPolicy::Implementation& Factory()
{
    return GetModulesFactory().GetImplementation();
}

template <typename Map, typename Function>
void Bind(Map& map, const BasicString<wchar_t>& name, Function factory)
{
    // A null factory unbinds the name, which is harmless if it was not bound.
    if (factory == nullptr)
        map.erase(name.GetCStr());
    else
        map[name.GetCStr()] = factory;
}

} // namespace

void BindEndpointAddressFactory(const BasicString<wchar_t>& scheme, EndpointAddressFactory factory)
{
    Bind(Factory().addressFactories, scheme, factory);
}

void BindPreListenerFactory(const BasicString<wchar_t>& name, PreListenerFactory factory)
{
    GetModulesFactory().RegisterListenerFactory(name, factory);
}

void BindFilterFactory(FilterFactory factory)
{
    Factory().filterFactory = factory;
}

void BindServiceFactory(const BasicString<wchar_t>& name, ServiceFactory factory)
{
    Bind(Factory().serviceFactories, name, factory);
}

} // namespace Testing
} // namespace Korvane
