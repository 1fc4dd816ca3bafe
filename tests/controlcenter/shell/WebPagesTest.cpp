/*
 * Checks how page addresses are put together from the web settings and how an address is handed to
 * a browser. The settings override built-in defaults; the help, site and issue pages hang off the
 * site address, while the blog has its own. The browser tests put something else in the browser's
 * place: a capture that records its arguments, or a path in KORVANE_BROWSER that cannot be
 * started.
 */
#include "Config.h"
#include "OpenUrl.h"
#include "WebPages.h"

#include "WxLogCapture.h"

#include "BrowserCapture.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KorvaneShell;
using KorvaneTest::BrowserCapture;
using KorvaneTest::ScopedEnvironment;

TEST(WebPagesTest, PageAddressesFromTheSettings)
{
    Config config("");
    const WebAddresses defaults = ReadWebAddresses(config);
    EXPECT_EQ("https://korvane.example", defaults.site);
    EXPECT_EQ("https://blog.korvane.example", defaults.blog);
    EXPECT_TRUE(defaults.updateService.EndsWith(".example") || defaults.updateService.Contains(".example/"));
    EXPECT_TRUE(defaults.productPage.Contains(".example"));

    config.Write(WebKeys::kSite, "http://127.0.0.1:8080");
    config.Write(WebKeys::kBlog, "http://127.0.0.2:8081");
    const WebAddresses web = ReadWebAddresses(config);
    EXPECT_EQ("http://127.0.0.1:8080/knowledge-base/program-help/dialogs/custom-endpoint?about",
              HelpPage(web, "dialogs/custom-endpoint"));
    // An empty topic leads to the root of the help pages, with the same "?about" at the end.
    EXPECT_EQ("http://127.0.0.1:8080/knowledge-base/program-help/?about", HelpPage(web, ""));
    EXPECT_EQ("http://127.0.0.1:8080/?about", SitePage(web));
    EXPECT_EQ("http://127.0.0.2:8081/?about", BlogPage(web));
    EXPECT_EQ("http://127.0.0.1:8080/issue/submit?about", IssuePage(web));
}

TEST(OpenUrlTest, TheBrowserGetsTheAddressAsItsOnlyArgument)
{
    const BrowserCapture browser;
    // Blanks, quotes and shell characters reach the program untouched.
    const wxString url = "http://127.0.0.1:9/a b?x='1'&y=$(touch gone);z";
    WxLogCapture log;
    EXPECT_TRUE(OpenUrl(url));
    EXPECT_EQ(std::vector<std::string>{"1|" + url.utf8_string() + "|"}, browser.WaitForRuns(1));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(OpenUrlTest, WhenNothingStartsAWarningNamesTheAddress)
{
    ScopedEnvironment browser("KORVANE_BROWSER", "/nonexistent/browser");
    WxLogCapture log;
    EXPECT_FALSE(OpenUrl("http://127.0.0.1:9/help?about"));
    // The log may hold other lines as well, so all of them are searched for one that is a warning
    // and also contains the address.
    bool named = false;
    for (const WxLogCapture::Line& line : log.Lines())
        named = named || (line.level == wxLOG_Warning && line.text.find("http://127.0.0.1:9/help?about") != std::string::npos);
    EXPECT_TRUE(named);
}
