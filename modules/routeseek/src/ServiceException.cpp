/*
 * Gives failures of a service request a type of their own below ConnectionOpeningException, so
 * that ConnectFresh can catch them and connect directly; Clone keeps that type when copying
 * through a LocalException pointer.
 */
#include <Korvane/Mods/Routeseek/ServiceException.h>

namespace Korvane {
namespace Mods {
namespace Routeseek {

ServiceException::ServiceException(const wchar_t* text) : ConnectionOpeningException(text)
{
}

ServiceException::ServiceException(const ServiceException& other) : ConnectionOpeningException(other)
{
}

ServiceException& ServiceException::operator=(const ServiceException& other)
{
    ConnectionOpeningException::operator=(other);
    return *this;
}

ServiceException::~ServiceException()
{
}

UniquePtr<LocalException> ServiceException::Clone() const
{
    return UniquePtr<LocalException>(new ServiceException(*this));
}

} // namespace Routeseek
} // namespace Mods
} // namespace Korvane
