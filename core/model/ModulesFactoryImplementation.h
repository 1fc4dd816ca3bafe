#pragma once

#include "model/ModulesFactory.h"

#include <Korvane/Dll.h>

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace Korvane {
namespace Singletons {

class ModulesFactoryPolicy::Implementation
{
public:
    Implementation();

    // The only table that changes after construction: listeners are registered while rules run.
    std::map<std::wstring, PreListenerFactory> listenerFactories;
    mutable std::shared_mutex listenerMutex;
    std::vector<std::unique_ptr<Helpers::Dll>> modules;
    std::unordered_map<std::wstring, EndpointAddressFactory> addressFactories;
    std::unordered_map<std::wstring, ServiceFactory> serviceFactories;
    FilterFactory filterFactory;
};

// Where module files are looked for; tests may narrow it to one folder before the factory is first used.
std::string LocateModuleFile(const std::string& fileName);
std::string& GetOnlyModuleFolderForTests();

} // namespace Singletons
} // namespace Korvane
