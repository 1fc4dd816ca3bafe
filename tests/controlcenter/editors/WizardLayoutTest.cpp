/*
 * Compares what LayOutWizard returns for a type, a new-or-edit flag and a step with the parts the
 * wizard should show. Shown folds the layout's flags into one string of letters, so a single
 * expected string states both what is visible and what is hidden. The second test covers the
 * texts, which follow the type, and the titles from WizardTitle. No dialog is opened: the calls
 * work on plain values.
 */
#include "WizardLayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace Editors;

namespace {

// The shown parts as letters: General, Type, Filler, Network, Pipe, Serial, then the network rows
// (input ssl i, destination ssl d, proxy and relay p), the FTP link f and Previous shown / enabled (</<<).
std::string Shown(const WizardLayout& layout)
{
    std::string shown;
    // The order here fixes the order of letters in an expected string. Both Previous flags use the
    // same sign, so one "<" is a button shown but disabled, as on step 1, and "<<" is shown and
    // enabled.
    const std::pair<bool, const char*> parts[] = {
        {layout.generalPanel, "G"}, {layout.typePage, "T"},         {layout.filler, "F"},
        {layout.networkPage, "N"},  {layout.pipePage, "P"},         {layout.serialPage, "S"},
        {layout.inputSslRow, "i"},  {layout.destinationSslRow, "d"}, {layout.proxyAndRelayRows, "p"},
        {layout.ftpLink, "f"},      {layout.previousShown, "<"},    {layout.previousEnabled, "<"},
    };
    for (const auto& part : parts)
        if (part.first)
            shown += part.second;
    return shown;
}

} // namespace

TEST(WizardLayoutTest, EachStepAndTypeShowsItsPagesRowsAndButtons)
{
    // A new rule is spread over steps: the general and type parts first, then the page of the
    // chosen type. An edited rule has everything but the type page at once, so its rows expect no
    // Previous button and an empty label, whether the step is 1 or 2. UDP gets the network page
    // without the SSL, proxy and relay rows: "N<<" against "Nidp<<" for TCP.
    struct Row
    {
        WizardType type;
        bool isNew;
        int step;
        std::string shown;
        std::wstring okLabel;
    } rows[] = {
        {WizardType::Tcp, true, 1, "GTF<", L"Next >"},
        {WizardType::Ftp, true, 1, "GTFf<", L"Next >"},
        {WizardType::Serial, true, 0, "GTF<", L"Next >"},
        {WizardType::Tcp, true, 2, "Nidp<<", L"Finish"},
        {WizardType::Udp, true, 2, "N<<", L"Finish"},
        {WizardType::Ftp, true, 2, "Nidpf<<", L"Finish"},
        {WizardType::Pipe, true, 2, "P<<", L"Finish"},
        {WizardType::Serial, true, 2, "S<<", L"Finish"},
        {WizardType::Tcp, false, 1, "GFNidp", L""},
        {WizardType::Udp, false, 2, "GFN", L""},
        {WizardType::Pipe, false, 1, "GFP", L""},
        {WizardType::Serial, false, 1, "GFS", L""},
    };
    for (const Row& row : rows) {
        const WizardLayout layout = LayOutWizard(row.type, row.isNew, row.step);
        SCOPED_TRACE(testing::Message() << int(row.type) << " new " << row.isNew << " step " << row.step);
        EXPECT_EQ(Shown(layout), row.shown);
        EXPECT_EQ(std::wstring(layout.okLabel), row.okLabel);
    }
}

TEST(WizardLayoutTest, TheTextsFollowTheType)
{
    const WizardLayout ftp = LayOutWizard(WizardType::Ftp, false, 1);
    EXPECT_STREQ(ftp.sslLabel, L"FTP over SSL/TLS (FTPS)");
    EXPECT_STREQ(ftp.destinationBoxLabel, L"FTP server");
    EXPECT_STREQ(ftp.description, L"Forwards an FTP connection to another host, to a real FTP server.");
    const WizardLayout tcp = LayOutWizard(WizardType::Tcp, true, 2);
    EXPECT_STREQ(tcp.sslLabel, L"Secure connection (SSL/TLS)");
    EXPECT_STREQ(tcp.destinationBoxLabel, L"Destination");
    EXPECT_STREQ(tcp.description, L"Redirects an network traffic to another port on local or remote system.");
    EXPECT_STREQ(LayOutWizard(WizardType::Udp, true, 1).description,
                 L"Redirects an network traffic to another port on local or remote system.");
    EXPECT_STREQ(LayOutWizard(WizardType::Pipe, true, 1).description, L"Redirects Windows Named Pipe traffic.");
    EXPECT_STREQ(LayOutWizard(WizardType::Serial, true, 1).description, L"Redirects Serial Port (COM) traffic.");

    // The first argument tells a new rule from an edited one and the second marks FTP. The FTP
    // wording appears when editing; a new rule keeps the general title even with the FTP flag set.
    EXPECT_STREQ(WizardTitle(true, true), L"New tunnel rule");
    EXPECT_STREQ(WizardTitle(false, false), L"Edit tunnel rule");
    EXPECT_STREQ(WizardTitle(false, true), L"Edit FTP tunnel rule");
}
