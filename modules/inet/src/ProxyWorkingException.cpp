/*
 * Carries the text of a failed proxy set-up as a kind of ConnectionOpeningException, so handlers
 * for that type catch it too.
 */
#include <Korvane/Mods/Inet/ProxyWorkingException.h>

namespace Korvane {
namespace Mods {
namespace Inet {

ProxyWorkingException::ProxyWorkingException(const wchar_t* text) : ConnectionOpeningException(text)
{
}

ProxyWorkingException::ProxyWorkingException(const ProxyWorkingException& other) : ConnectionOpeningException(other)
{
}

ProxyWorkingException& ProxyWorkingException::operator=(const ProxyWorkingException& other)
{
    ConnectionOpeningException::operator=(other);
    return *this;
}

ProxyWorkingException::~ProxyWorkingException()
{
}

// Copies through this class's own constructor, so the clone keeps its concrete type behind the
// LocalException pointer.
UniquePtr<LocalException> ProxyWorkingException::Clone() const
{
    return UniquePtr<LocalException>(new ProxyWorkingException(*this));
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
