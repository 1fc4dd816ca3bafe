#pragma once

#include <wx/confbase.h>
#include <wx/string.h>

namespace KorvaneShell {

// The maker's web addresses (scheme and host, no trailing "/"): settings read each time they are used,
// with defaults under the reserved "example" domain.
namespace WebKeys {
extern const char kSite[];
extern const char kBlog[];
extern const char kUpdateService[];
extern const char kProductPage[];
} // namespace WebKeys
// The site address while the setting is absent.
extern const char kDefaultSite[];

struct WebAddresses
{
    wxString site;
    wxString blog;
    wxString updateService;
    wxString productPage;
};

WebAddresses ReadWebAddresses(const wxConfigBase& config);

// Pages the program opens. The empty topic gives the help start page.
wxString HelpPage(const WebAddresses& web, const wxString& topic);
wxString SitePage(const WebAddresses& web);
wxString BlogPage(const WebAddresses& web);
wxString IssuePage(const WebAddresses& web);

extern const char kRightsNotice[];

} // namespace KorvaneShell
