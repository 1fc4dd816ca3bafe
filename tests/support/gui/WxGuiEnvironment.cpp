#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <gtest/gtest.h>

namespace {

// The toolkit with its display (the test runs under its own Xvfb), and the image handlers the
// application adds.
class WxGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        wxApp::SetInstance(new wxApp());
        int argc = 1;
        char name[] = "korvane-gui-tests";
        char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        wxImage::AddHandler(new wxPNGHandler());
    }
    void TearDown() override { wxEntryCleanup(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxGuiEnvironment());

} // namespace
