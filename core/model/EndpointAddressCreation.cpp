/*
 * Turns a resource identifier into an address object by looking up a factory for its scheme.
 * Factories are registered at run time in one table guarded by a mutex, and an identifier that is
 * malformed or has no bound factory ends in the same InvalidLinkException.
 */
#include "model/EndpointAddressCreation.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Testing/EndpointAddressFactories.h>

#include <map>
#include <mutex>
#include <string>

namespace Korvane {

namespace {

struct FactoryBindings
{
    std::mutex mutex;
    std::map<std::wstring, Testing::EndpointAddressFactory> factories;
};

// The local static is built on first use, so a binding made during another unit's static
// initialisation finds a ready table.
FactoryBindings& GetBindings()
{
    static FactoryBindings bindings;
    return bindings;
}

[[noreturn]] void ThrowUnknownProtocol()
{
    throw InvalidLinkException(L"Could not deduce protocol for endpoint address from resource identifier.");
}

// Scheme: one or more characters other than ':' and '/'; then ':' and two or more '/', all of which
// belong to the separator; the rest must not be empty.
bool SplitResourceIdentifier(const std::wstring& identifier, std::wstring& scheme, std::wstring& rest)
{
    const std::wstring::size_type colon = identifier.find_first_of(L":/");
    if (colon == std::wstring::npos || colon == 0 || identifier[colon] != L':')
        return false;
    const std::wstring::size_type restStart = identifier.find_first_not_of(L'/', colon + 1);
    if (restStart == std::wstring::npos || restStart - colon - 1 < 2)
        return false;
    scheme = identifier.substr(0, colon);
    rest = identifier.substr(restStart);
    return true;
}

} // namespace

UniquePtr<EndpointAddress> CreateEndpointAddress(const BasicString<wchar_t>& resourceIdentifier)
{
    std::wstring scheme;
    std::wstring rest;
    if (!SplitResourceIdentifier(resourceIdentifier.GetCStr(), scheme, rest))
        ThrowUnknownProtocol();

    // The pointer is copied out under the lock and called after it is released, so a factory may
    // itself bind or create addresses without deadlocking on the non-recursive mutex.
    Testing::EndpointAddressFactory factory = nullptr;
    {
        FactoryBindings& bindings = GetBindings();
        std::lock_guard<std::mutex> guard(bindings.mutex);
        const auto found = bindings.factories.find(scheme);
        if (found != bindings.factories.end())
            factory = found->second;
    }
    if (factory == nullptr)
        ThrowUnknownProtocol();
    // The server facade is not available to address factories yet.
    return factory(nullptr, BasicString<wchar_t>(rest.c_str()));
}

namespace Testing {

// A null factory removes the binding, and a second binding for a scheme replaces the first.
// Schemes are compared exactly, including case.
void BindEndpointAddressFactory(const BasicString<wchar_t>& scheme, EndpointAddressFactory factory)
{
    FactoryBindings& bindings = GetBindings();
    std::lock_guard<std::mutex> guard(bindings.mutex);
    if (factory == nullptr)
        bindings.factories.erase(scheme.GetCStr());
    else
        bindings.factories[scheme.GetCStr()] = factory;
}

} // namespace Testing
} // namespace Korvane
