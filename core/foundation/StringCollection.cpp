/*
 * Instantiates the collection template for wide strings in one place.
 */
#include "foundation/CollectionImplementation.h"

#include <Korvane/String.h>

namespace Korvane {

template class Collection<BasicString<wchar_t>>;

} // namespace Korvane
