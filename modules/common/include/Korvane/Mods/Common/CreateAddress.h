#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Common/ModuleEntry.h>
#include <Korvane/Pointers.h>

#include <utility>

namespace Korvane {
namespace Mods {
namespace Common {

// The body of an address factory export: refuses with DllException when the module did not start, else
// a T made from the arguments (parse failures of its constructor pass unchanged).
template <class T, class... Arguments>
UniquePtr<EndpointAddress> CreateAddress(Arguments&&... arguments)
{
    CheckModuleStarted();
    return UniquePtr<EndpointAddress>(new T(std::forward<Arguments>(arguments)...));
}

} // namespace Common
} // namespace Mods
} // namespace Korvane
