#pragma once

#include <Korvane/Endpoint.h>
#include "foundation/xml/Xml.h"

namespace Korvane {
namespace Legacy {

// An endpoint of versions "1.3" and "2.0": CombinedAddress and SplitAddress children (a later one
// replaces an earlier one), PreListener children and post-listeners of any other name. Destinations
// never accept; version "2.0" makes UDP inputs accept whatever their flag says.
RuleEndpoint ReadAddressElementsEndpoint(const Helpers::Xml::Node& node, bool isInput, bool isVersion2_0);

} // namespace Legacy
} // namespace Korvane
