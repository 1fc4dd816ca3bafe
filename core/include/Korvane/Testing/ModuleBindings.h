#pragma once

// Test hooks only, not part of the module interface: in a running system every name is bound by the
// modules factory from the loaded modules. Call them before the names are used from several threads.

#include <Korvane/ModuleExports.h>

#include <string>

namespace Korvane {
namespace Testing {

// A null factory unbinds the name.
KORVANE_API void BindEndpointAddressFactory(const BasicString<wchar_t>& scheme, EndpointAddressFactory factory);
KORVANE_API void BindPreListenerFactory(const BasicString<wchar_t>& name, PreListenerFactory factory);
KORVANE_API void BindFilterFactory(FilterFactory factory);
KORVANE_API void BindServiceFactory(const BasicString<wchar_t>& name, ServiceFactory factory);

// Makes the modules factory look for module files in this folder only. Takes effect only when called
// before the factory's first use in the process.
KORVANE_API void UseOnlyModuleFolder(const std::string& folder);

} // namespace Testing
} // namespace Korvane
