#include <Korvane/Mods/Common/ModuleEntry.h>

#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/String.h>

#include <ace/ACE.h>
#include <ace/Init_ACE.h>

#include <boost/format.hpp>

#include <cerrno>
#include <string>

namespace Korvane {
namespace Mods {
namespace Common {

namespace {

// Function-local, so that the load-time constructor below never runs before it is initialised.
std::string& StartFailure()
{
    static std::string text;
    return text;
}

// A constructor cannot refuse the load: a failed framework start is logged and remembered, and the
// factories refuse to work with that text.
__attribute__((constructor)) void OnModuleLoad()
{
    if (ACE::init() == -1) {
        const int code = errno;
        StartFailure() = (boost::format("Framework initialization failed with the system error \"%1%\".") % code).str();
        GetLog().AppendSystemError(StartFailure());
        return;
    }
    ACE::set_handle_limit(-1, 0);
}

__attribute__((destructor)) void OnModuleUnload()
{
    if (StartFailure().empty())
        ACE::fini();
}

} // namespace

void CheckModuleStarted()
{
    if (!StartFailure().empty())
        throw DllException(ConvertString(StartFailure().c_str()).GetCStr());
}

} // namespace Common
} // namespace Mods
} // namespace Korvane
