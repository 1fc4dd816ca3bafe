/*
 * Loads the modules listed in a static table, resolves their exported functions by symbol name and
 * files each under a scheme, a listener name or a service name, or in the single filter slot. The
 * Create methods look a name up there and call the function they find. A module that fails to load
 * is logged and passed over, so its names are simply unbound later: an unbound scheme or service
 * throws, while an unbound filter or listener is logged and skipped. Only the listener table is
 * guarded by a mutex; the other lookups take no lock.
 */
#include "model/ModulesFactoryImplementation.h"

#include "foundation/SingletonHolderImplementation.h"
#include "foundation/Text.h"
#include "model/ResourceIdentifier.h"

#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/Server.h>
#include <Korvane/Testing/ModuleBindings.h>

#include <cerrno>
#include <unistd.h>

namespace Korvane {
namespace Singletons {

// The header declares this instantiation extern, so the code that uses the holder elsewhere links
// against the definition emitted here.
template class Holder<ModulesFactoryPolicy, DefaultLifetime, MultiThreadingModel>;

namespace {

enum ExportKind
{
    EXPORT_ADDRESS,
    EXPORT_LISTENER,
    EXPORT_FILTER,
    EXPORT_SERVICE
};

struct ModuleExport
{
    const char* symbol;
    ExportKind kind;
    // The lookup key for addresses, listeners and services. For a filter it is not stored, because
    // CreateFilters compares against kPingFilterName itself.
    const wchar_t* name;
};

struct ModuleDescription
{
    const char* fileName;
    const char* title;
    // Whether the constructor asks the module for its own name and version through LogModuleInfo.
    bool namesItself;
    std::vector<ModuleExport> exports;
};

const wchar_t kPingFilterName[] = L"DestinationsSorter/Ping";

// Slot order matters: the UPnP and relay modules link the network module, which is loaded first.
const std::vector<ModuleDescription>& GetModuleTable()
{
    // Built on the first call, which the language makes thread-safe, so it does not depend on the
    // order in which other statics are initialised.
    static const std::vector<ModuleDescription> table = {
        {"libKorModInet.so",
         "Inet",
         true,
         {{"CreateTcpEndpointAddress", EXPORT_ADDRESS, L"tcp"},
          {"CreateUdpEndpointAddress", EXPORT_ADDRESS, L"udp"},
          {"CreateActiveFtpListener", EXPORT_LISTENER, L"Tunnel/Ftp/Active"},
          {"CreatePassiveFtpListener", EXPORT_LISTENER, L"Tunnel/Ftp/Passive"},
          {"CreateDestinationPingFilter", EXPORT_FILTER, kPingFilterName}}},
        {"libKorModRouteseek.so", "Routeseek", false, {{"CreateEndpointAddress", EXPORT_ADDRESS, L"routeseek"}}},
        {"libKorModPipe.so", "Pipe", false, {{"CreateEndpointAddress", EXPORT_ADDRESS, L"pipe"}}},
        {"libKorModSerial.so", "Serial", false, {{"CreateEndpointAddress", EXPORT_ADDRESS, L"serial"}}},
        {"libKorModUpnp.so",
         "UPnP",
         false,
         {{"CreateUpnpTcpEndpointAddress", EXPORT_ADDRESS, L"upnp_tcp"},
          {"CreateUpnpUdpEndpointAddress", EXPORT_ADDRESS, L"upnp_udp"},
          {"CreateUpnpcService", EXPORT_SERVICE, L"Upnpc"}}},
    };
    return table;
}

void LogMissingModule(const BasicString<wchar_t>& name)
{
    LogPolicy& log = GetLog();
    if (log.IsCommonErrorsRegistrationOn())
        log.AppendError("Could not find module \"" + Ansi(name.GetCStr()) + "\".");
}

template <typename Function>
Function ToFunction(void* symbol)
{
    // The cast checks nothing: Function must match the exported signature exactly, or the later
    // call is undefined behaviour.
    return reinterpret_cast<Function>(symbol);
}

void LogModuleInfo(const Helpers::Dll& module, const ModuleDescription& description)
{
    LogPolicy& log = GetLog();
    // Returning here also avoids the symbol lookups below, so a module without them draws a
    // warning only when debug records are on.
    if (!log.IsDebugRegistrationOn())
        return;
    std::string version;
    std::string name;
    try {
        version = ToFunction<ModuleInfoFunction>(module.GetFunction("GetKorvaneModuleVersion"))();
        name = ToFunction<ModuleInfoFunction>(module.GetFunction("GetKorvaneModuleName"))();
    } catch (const DllException&) {
        // The exception ends here because the caller binds the module's exports next; if it
        // escaped, they would all stay unbound over a mere log line.
        log.AppendWarn(std::string("Failed to find module name or version info for ") + description.fileName + ".");
        return;
    }
    AppendDebugFormatted(log, "Loaded module \"%1%\" version %2%.", name, version);
}

} // namespace

std::string& GetOnlyModuleFolderForTests()
{
    // Handed out by reference so that UseOnlyModuleFolder can assign it. While it is empty,
    // LocateModuleFile falls back to the regular lookup.
    static std::string folder;
    return folder;
}

// Modules are found only in the module folders: a bare name would let the loader search elsewhere.
std::string LocateModuleFile(const std::string& fileName)
{
    const std::string& only = GetOnlyModuleFolderForTests();
    const std::string path = only.empty() ? Helpers::LocateModule(fileName) : only + "/" + fileName;
    // With the folder "/m", "libKorModPipe.so" becomes "/m/libKorModPipe.so". Whatever makes
    // access fail, the exception carries ENOENT.
    if (path.find('/') == std::string::npos || access(path.c_str(), F_OK) != 0)
        throw Helpers::Dll::DllLoadException(fileName, "No such file in the module folders", ENOENT);
    return path;
}

ModulesFactoryPolicy::Implementation::Implementation() : filterFactory(nullptr)
{
    for (const ModuleDescription& description : GetModuleTable()) {
        // The try block sits inside the loop so that one failing module does not keep the later
        // ones from loading. Nothing is rolled back: when a symbol is missing, the exports bound
        // before it stay bound, and those listed after it are not reached.
        try {
            // The library object is stored before any symbol is resolved. It then outlives a
            // failed lookup, which matters because the tables keep bare function pointers into it.
            modules.emplace_back(new Helpers::Dll(LocateModuleFile(description.fileName), true));
            const Helpers::Dll& module = *modules.back();
            if (description.namesItself)
                LogModuleInfo(module, description);
            for (const ModuleExport& entry : description.exports) {
                void* symbol = module.GetFunction(entry.symbol);
                switch (entry.kind) {
                case EXPORT_ADDRESS:
                    addressFactories[entry.name] = ToFunction<EndpointAddressFactory>(symbol);
                    break;
                case EXPORT_LISTENER:
                    listenerFactories[entry.name] = ToFunction<PreListenerFactory>(symbol);
                    break;
                case EXPORT_FILTER:
                    filterFactory = ToFunction<FilterFactory>(symbol);
                    break;
                case EXPORT_SERVICE:
                    serviceFactories[entry.name] = ToFunction<ServiceFactory>(symbol);
                    break;
                }
            }
        } catch (const DllException& e) {
            LogPolicy& log = GetLog();
            if (log.IsCommonErrorsRegistrationOn())
                log.AppendError(std::string("Could not properly load \"") + description.title + "\" module: \"" +
                                Ansi(e.GetWhat()) + "\".");
        }
    }
}

ModulesFactoryPolicy::ModulesFactoryPolicy() : m_implementation(new Implementation())
{
}

ModulesFactoryPolicy::~ModulesFactoryPolicy()
{
    delete m_implementation;
}

UniquePtr<EndpointAddress> ModulesFactoryPolicy::CreateEndpointAddress(const BasicString<wchar_t>& resourceIdentifier)
{
    std::wstring scheme;
    std::wstring rest;
    if (SplitResourceIdentifier(resourceIdentifier.GetCStr(), scheme, rest)) {
        const auto found = m_implementation->addressFactories.find(scheme);
        if (found != m_implementation->addressFactories.end())
            return found->second(&ServerHolder::GetInstance(), BasicString<wchar_t>(rest.c_str()));
    }
    throw InvalidLinkException(kUnreadableIdentifierText);
}

void ModulesFactoryPolicy::CreateFilters(std::vector<SharedPtr<Filter>>& filters, SharedPtr<TunnelRule> rule,
                                         SharedPtr<RecursiveMutex> ruleMutex)
{
    const Collection<BasicString<wchar_t>>& names = rule->GetFilters();
    // New filters are appended, and what the vector already holds is kept.
    filters.reserve(filters.size() + names.GetSize());
    for (uint32_t i = 0; i < names.GetSize(); ++i) {
        // A name listed twice gives two filters, which share the rule and its mutex. With an empty
        // filter slot even the ping filter's name is logged as missing.
        if (m_implementation->filterFactory != nullptr && names[i] == BasicString<wchar_t>(kPingFilterName))
            filters.push_back(m_implementation->filterFactory(rule, ruleMutex));
        else
            LogMissingModule(names[i]);
    }
}

void ModulesFactoryPolicy::CreatePreListeners(ServerPolicy& server, const TunnelRule& rule, const Connection& current,
                                              const Connection& opposite, const ListenerCallback& callback)
{
    const Collection<RuleEndpoint::ListenerInfo>& listeners = current.GetRuleEndpoint().GetPreListeners();
    for (uint32_t i = 0; i < listeners.GetSize(); ++i) {
        const RuleEndpoint::ListenerInfo& info = listeners[i];
        PreListenerFactory factory = nullptr;
        {
            // The lock covers only the lookup, and the factory is called after its release. A
            // factory or callback may therefore register listeners without deadlocking, and slow
            // construction does not block registration. In return, a factory unbound just after
            // the lookup can still be called once.
            std::shared_lock<std::shared_mutex> lock(m_implementation->listenerMutex);
            const auto found = m_implementation->listenerFactories.find(info.name.GetCStr());
            if (found != m_implementation->listenerFactories.end())
                factory = found->second;
        }
        if (factory == nullptr) {
            LogMissingModule(info.name);
            continue;
        }
        // Listeners reach the callback in the order of the rule's list. An exception from the
        // factory or the callback ends the loop, with the earlier listeners already delivered.
        callback(SharedPtr<Listener>(factory(server, info, rule, current, opposite)));
        LogPolicy& log = GetLog();
        if (log.IsDebugRegistrationOn())
            AppendDebugFormatted(log, "Created listener (pre) %1% for connection %2% from rule %3%.",
                                 Ansi(info.name.GetCStr()), current.GetInstanceId(), Ansi(rule.GetUuid().GetCStr()));
    }
}

void ModulesFactoryPolicy::CreatePostListeners(const Connection& current, const ListenerCallback&)
{
    const Collection<RuleEndpoint::ListenerInfo>& listeners = current.GetRuleEndpoint().GetPostListeners();
    // No table holds post-listener factories, so each configured name is logged as missing and the
    // callback is not called.
    for (uint32_t i = 0; i < listeners.GetSize(); ++i)
        LogMissingModule(listeners[i].name);
}

void ModulesFactoryPolicy::RegisterListenerFactory(const BasicString<wchar_t>& name, PreListenerFactory factory)
{
    // Exclusive, so it waits for lookups in progress. Registering a bound name replaces its
    // factory, and unbinding an unknown name does nothing.
    std::unique_lock<std::shared_mutex> lock(m_implementation->listenerMutex);
    if (factory == nullptr)
        m_implementation->listenerFactories.erase(name.GetCStr());
    else
        m_implementation->listenerFactories[name.GetCStr()] = factory;
}

UniquePtr<Service> ModulesFactoryPolicy::CreateService(SharedPtr<const ServiceRule> rule,
                                                       const ServiceRule::Service& service)
{
    // Unlike a filter or listener, an unknown service cannot be skipped: the caller gets either a
    // service or the exception naming it.
    const auto found = m_implementation->serviceFactories.find(service.name.GetCStr());
    if (found == m_implementation->serviceFactories.end())
        throw InvalidLinkException(
            (L"Could not find service by name \"" + std::wstring(service.name.GetCStr()) + L"\".").c_str());
    return found->second(rule, service);
}

} // namespace Singletons
} // namespace Korvane

namespace Korvane {
namespace Testing {

void UseOnlyModuleFolder(const std::string& folder)
{
    // The factory's constructor reads this while it loads the modules, so a later call does not
    // affect a factory that already exists.
    Singletons::GetOnlyModuleFolderForTests() = folder;
}

} // namespace Testing
} // namespace Korvane
