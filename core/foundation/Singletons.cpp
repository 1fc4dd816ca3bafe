/*
 * Supplies the fixed messages of the two exceptions that Holder throws when it cannot provide or
 * create an instance.
 */
#include <Korvane/Singletons.h>

namespace Korvane {
namespace Singletons {

DeadReferenceException::DeadReferenceException() : std::runtime_error("Singleton dead reference detected.")
{
}

const char* CreationFailedException::what() const noexcept
{
    return "New singleton object creation is failed, as insufficient memory available for it.";
}

} // namespace Singletons
} // namespace Korvane
