#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Pointers.h>

namespace Korvane {
namespace Mods {
namespace Common {

// Gives an address class its Clone: a copy of the most derived object, made (with its holder) in the
// module that defines Derived. Base is the address class Derived would otherwise derive from; its
// constructors are passed on.
template <class Derived, class Base>
class __attribute__((visibility("default"))) Clonable : public Base
{
public:
    using Base::Base;

    UniquePtr<EndpointAddress> Clone() const override
    {
        return UniquePtr<EndpointAddress>(new Derived(static_cast<const Derived&>(*this)));
    }
};

} // namespace Common
} // namespace Mods
} // namespace Korvane
