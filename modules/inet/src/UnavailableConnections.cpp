#include "UnavailableConnections.h"

#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Inet {

void ThrowConnectionKindUnavailable(const wchar_t* kind)
{
    throw ConnectionOpeningException(
        (boost::wformat(L"Failed to open connection: %1% connections and acceptors are not available yet") % kind)
            .str()
            .c_str());
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
