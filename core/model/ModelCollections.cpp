/*
 * Explicitly instantiates the collection template for the model's element types, which emits its
 * member code in this translation unit.
 */
#include "foundation/CollectionImplementation.h"

#include <Korvane/Endpoint.h>
#include <Korvane/Rules.h>

namespace Korvane {

template class Collection<Endpoint>;
template class Collection<RuleEndpoint>;
template class Collection<RuleEndpoint::ListenerInfo>;
template class Collection<ServiceRule::Service>;
template class Collection<TunnelRule>;
template class Collection<ServiceRule>;

} // namespace Korvane
