/*
 * Joins the configured site address, or the default site as fallback, and a path, adding no slash
 * between.
 */
#include "ProductPages.h"

#include "WebPages.h"

wxString ProductPageAddress(const Editors::Settings& settings, const wxString& path)
{
    const std::wstring fallback = wxString::FromUTF8(KorvaneShell::kDefaultSite).ToStdWstring();
    return wxString(settings.ReadText(KorvaneShell::WebKeys::kSite, fallback)) + path;
}
