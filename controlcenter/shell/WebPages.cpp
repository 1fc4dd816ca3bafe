/*
 * Reads the web addresses from the configuration, with a built-in default for each absent setting,
 * and builds the pages to open from them. The page functions only append to the addresses they are
 * given, so a changed setting takes effect when ReadWebAddresses is called again.
 */
#include "WebPages.h"

namespace KorvaneShell {

namespace WebKeys {
const char kSite[] = "/Web/Site";
const char kBlog[] = "/Web/Blog";
const char kUpdateService[] = "/Web/UpdateService";
const char kProductPage[] = "/Web/ProductPage";
} // namespace WebKeys

const char kDefaultSite[] = "https://korvane.example";

const char kRightsNotice[] = "Copyright (C) the Korvane Project contributors.";

WebAddresses ReadWebAddresses(const wxConfigBase& config)
{
    WebAddresses web;
    web.site = config.Read(WebKeys::kSite, kDefaultSite);
    web.blog = config.Read(WebKeys::kBlog, "https://blog.korvane.example");
    web.updateService = config.Read(WebKeys::kUpdateService, "https://update.korvane.example");
    web.productPage = config.Read(WebKeys::kProductPage, "https://korvane.example/download");
    return web;
}

wxString HelpPage(const WebAddresses& web, const wxString& topic)
{
    // The topic "ssl" gives the path "/knowledge-base/program-help/ssl?about". Nothing is escaped
    // here, so a topic must already be fit for a URL path.
    return web.site + "/knowledge-base/program-help/" + topic + "?about";
}

wxString SitePage(const WebAddresses& web)
{
    return web.site + "/?about";
}

wxString BlogPage(const WebAddresses& web)
{
    return web.blog + "/?about";
}

wxString IssuePage(const WebAddresses& web)
{
    return web.site + "/issue/submit?about";
}

} // namespace KorvaneShell
