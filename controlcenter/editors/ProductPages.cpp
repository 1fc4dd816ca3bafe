#include "ProductPages.h"

#include "WebPages.h"

#include <wx/fileconf.h>
#include <wx/sstream.h>

wxString ProductPageAddress(const Editors::Settings& settings, const wxString& path)
{
    // The shell's own default, read from a configuration that holds nothing.
    wxStringInputStream nothing(wxEmptyString);
    const wxFileConfig defaults(nothing);
    const wxString site = KorvaneShell::ReadWebAddresses(defaults).site;
    return wxString(settings.ReadText(KorvaneShell::WebKeys::kSite, site.ToStdWstring())) + path;
}
