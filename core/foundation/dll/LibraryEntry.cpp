#include "foundation/dll/LibraryEntry.h"

#include "foundation/Text.h"

#include <Korvane/Log.h>

#include <ace/ACE.h>
#include <ace/Init_ACE.h>

#include <cerrno>

namespace Korvane {

namespace {

std::string g_initializationError;

// Starts ACE for the process and raises the descriptor limit to the hard one. A constructor cannot
// refuse the load, so a failure is logged and remembered.
__attribute__((constructor)) void OnLibraryLoad()
{
    if (ACE::init() == -1) {
        g_initializationError =
            FormatText("Framework initialization failed with the system error \"%1%\".", errno);
        GetLog().AppendSystemError(g_initializationError);
        return;
    }
    ACE::set_handle_limit(-1, 0);
}

__attribute__((destructor)) void OnLibraryUnload()
{
    if (g_initializationError.empty())
        ACE::fini();
}

} // namespace

const std::string& GetFrameworkInitializationError()
{
    return g_initializationError;
}

} // namespace Korvane
