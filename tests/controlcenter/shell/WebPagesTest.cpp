#include "Config.h"
#include "OpenUrl.h"
#include "WebPages.h"

#include "WxLogCapture.h"

#include "ScopedEnvironment.h"
#include "ServiceInstance.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace KorvaneShell;
using KorvaneTest::ReadIfPresent;
using KorvaneTest::ScopedEnvironment;
using KorvaneTest::TempFolder;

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
    EXPECT_EQ("http://127.0.0.1:8080/knowledge-base/program-help/?about", HelpPage(web, ""));
    EXPECT_EQ("http://127.0.0.1:8080/?about", SitePage(web));
    EXPECT_EQ("http://127.0.0.2:8081/?about", BlogPage(web));
    EXPECT_EQ("http://127.0.0.1:8080/issue/submit?about", IssuePage(web));
}

namespace {

std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 200; ++i) {
        const std::string text = ReadIfPresent(path);
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ReadIfPresent(path);
}

} // namespace

TEST(OpenUrlTest, TheBrowserGetsTheAddressAsItsOnlyArgument)
{
    TempFolder temp;
    const std::string script = temp.Child("browser");
    const std::string captured = temp.Child("captured");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << captured << ".tmp\necho >> " << captured
                          << ".tmp\nmv " << captured << ".tmp " << captured << "\n";
    ASSERT_EQ(0, chmod(script.c_str(), 0700));
    ScopedEnvironment browser("KORVANE_BROWSER", script.c_str());

    // Blanks, quotes and shell characters reach the program untouched.
    const wxString url = "http://127.0.0.1:9/a b?x='1'&y=$(touch gone);z";
    WxLogCapture log;
    EXPECT_TRUE(OpenUrl(url));
    EXPECT_EQ("1|" + url.utf8_string() + "|\n", WaitForFile(captured));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(OpenUrlTest, WhenNothingStartsAWarningNamesTheAddress)
{
    ScopedEnvironment browser("KORVANE_BROWSER", "/nonexistent/browser");
    WxLogCapture log;
    EXPECT_FALSE(OpenUrl("http://127.0.0.1:9/help?about"));
    bool named = false;
    for (const WxLogCapture::Line& line : log.Lines())
        named = named || (line.level == wxLOG_Warning && line.text.find("http://127.0.0.1:9/help?about") != std::string::npos);
    EXPECT_TRUE(named);
}
