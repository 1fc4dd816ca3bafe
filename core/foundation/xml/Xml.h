#pragma once

// Header-only wrappers of libxml2: documents, nodes, XPath and XML Schema validation, each failure an
// exception. Every library that uses them compiles its own copy and links libxml2 itself (the target
// korvane_xml); none of these objects crosses a library boundary. Outside input is parsed without network
// access, entity substitution or external DTDs, and a document with a DOCTYPE is refused: nothing here
// needs one.

#include "Document.h"
#include "Exception.h"
#include "Node.h"
#include "Schema.h"
#include "XPath.h"

#include <Korvane/Platform/Paths.h>

#include <boost/filesystem/path.hpp>

namespace Korvane {
namespace Helpers {

// The running program's executable (not the library); schema files lie beside it.
inline boost::filesystem::path GetModuleFilePath()
{
    return boost::filesystem::path(Platform::GetExecutablePath());
}

} // namespace Helpers
} // namespace Korvane
