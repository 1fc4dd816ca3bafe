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

std::string g_startError;

__attribute__((constructor)) void OnModuleLoad()
{
    if (ACE::init() == -1) {
        g_startError = (boost::format("Framework initialization failed with the system error \"%1%\".") % errno).str();
        GetLog().AppendSystemError(g_startError);
    }
}

__attribute__((destructor)) void OnModuleUnload()
{
    if (g_startError.empty())
        ACE::fini();
}

} // namespace

void CheckModuleStarted()
{
    if (!g_startError.empty())
        throw DllException(ConvertString(g_startError.c_str()).GetCStr());
}

} // namespace Common
} // namespace Mods
} // namespace Korvane
