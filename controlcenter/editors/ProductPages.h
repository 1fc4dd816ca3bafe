#pragma once

// Pages of the maker's web site that the editors' hyperlinks open.

#include "EditorSeams.h"

#include <wx/string.h>

// The web-site address (the setting the help pages use) followed by the path ("/product/routeseek?about").
wxString ProductPageAddress(const Editors::Settings& settings, const wxString& path);
