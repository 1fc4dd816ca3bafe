#pragma once

#include "foundation/xml/Xml.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace Korvane {
namespace Legacy {

// The default "1.2" document for that configuration folder (ending in "/", or empty): the rule set, the
// log and the storage in it, level "information", 1048576 bytes, state "stopped". Not validated.
boost::shared_ptr<Helpers::Xml::Document> BuildDefaultConfigurationDocument(const std::wstring& folder);

} // namespace Legacy
} // namespace Korvane
