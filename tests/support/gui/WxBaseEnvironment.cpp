#include <wx/image.h>
#include <wx/init.h>

#include <gtest/gtest.h>

namespace {

// The toolkit's base initialised once for the program, with the image handlers the application adds;
// no display is opened.
class WxBaseEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(wxInitialize());
        wxImage::AddHandler(new wxPNGHandler());
    }
    void TearDown() override { wxUninitialize(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment());

} // namespace
