/*
 * Turns exceptions from the work into log entries. The "%s" keeps percent signs in their text from
 * being read as a format.
 */
#include "HandlerGuard.h"

#include <Korvane/Exceptions.h>

#include <wx/log.h>

#include <exception>

namespace KorvaneShell {

void RunGuarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Korvane::LocalException& error) {
        wxLogError("%s", wxString(error.GetWhat()));
    } catch (const std::exception& error) {
        wxLogError("%s", wxString::FromUTF8(error.what()));
    }
}

} // namespace KorvaneShell
