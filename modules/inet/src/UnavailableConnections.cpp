/*
 * Raises ConnectionOpeningException with the caller's words put into the message, where they must
 * read as a plural subject.
 */
#include "UnavailableConnections.h"

#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Inet {

void ThrowNotAvailableYet(const wchar_t* what)
{
    throw ConnectionOpeningException(
        (boost::wformat(L"Failed to open connection: %1% are not available yet") % what).str().c_str());
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
