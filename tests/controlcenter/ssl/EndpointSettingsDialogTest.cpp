#include "SslCertificateListDlg.h"
#include "SslEndpointSettingsDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "FakeControlService.h"
#include "GuiTesting.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

using namespace KorvaneSsl;
using namespace KorvaneTest;
using Korvane::BasicString;
using Korvane::Collection;

namespace {

kors__SslCertificateInfo Record(const wchar_t* id, const char* commonName, const char* organization, const char* serial)
{
    kors__SslCertificateInfo record = kors__SslCertificateInfo();
    record.id = id;
    record.subjectCommonName = commonName;
    record.subjectOrganization = organization;
    record.serial = serial;
    record.isPrivate = true;
    return record;
}

Collection<BasicString<wchar_t>> Ids(std::initializer_list<const wchar_t*> ids)
{
    Collection<BasicString<wchar_t>> collection;
    for (const wchar_t* id : ids)
        collection.Append(BasicString<wchar_t>(id));
    return collection;
}

std::vector<std::wstring> ToVector(const Collection<BasicString<wchar_t>>& ids)
{
    std::vector<std::wstring> result;
    for (uint32_t index = 0; index < ids.GetSize(); ++index)
        result.push_back(ids[index].GetCStr());
    return result;
}

// The two boxes' controls, in their order of creation.
struct Controls
{
    std::vector<wxCheckBox*> checks;
    std::vector<wxTextCtrl*> names;
    std::vector<wxButton*> selects;
};

Controls ControlsOf(wxWindow& dialog)
{
    Controls controls;
    for (wxWindow* box : dialog.GetChildren()) {
        for (wxWindow* child : box->GetChildren()) {
            if (wxCheckBox* check = dynamic_cast<wxCheckBox*>(child))
                controls.checks.push_back(check);
            if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(child))
                controls.names.push_back(text);
            if (wxButton* button = dynamic_cast<wxButton*>(child))
                controls.selects.push_back(button);
        }
    }
    return controls;
}

void Toggle(wxDialog& dialog, wxCheckBox& check, bool value)
{
    check.SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, check.GetId());
    event.SetInt(value ? 1 : 0);
    event.SetEventObject(&check);
    dialog.GetEventHandler()->ProcessEvent(event);
}

class EndpointSettingsDialogTest : public ::testing::Test
{
protected:
    EndpointSettingsDialogTest() : context(fake.WideEndpoint())
    {
        kors__SslCertificateShortInfo own;
        own.id = L"own";
        own.isPrivate = true;
        own.subjectCommonName = "Own";
        own.issuerCommonName = "Own";
        own.validBeforeTimeUtc = 0;
        kors__SslCertificateShortInfo remote = own;
        remote.id = L"remote";
        remote.isPrivate = false;
        remote.subjectCommonName = "Remote";
        answers.certificates = {own, remote};
        answers.certificatesById[L"own"] = Record(L"own", "Own", "", "01");
        answers.certificatesById[L"remote"] = Record(L"remote", "", "Remote Org", "02");
        answers.certificatesById[L"serial"] = Record(L"serial", "", "", "0A:0B");
        fake.SetAnswers(answers);
    }

    FakeControlService fake;
    FakeControlService::Answers answers;
    SslTestContext context;
    WxLogCapture log;
};

} // namespace

TEST_F(EndpointSettingsDialogTest, AnEndpointWithoutSettingsIsAnonymousAndOkReturnsTheAnonymousId)
{
    for (const bool isServer : {true, false}) {
        SslEndpointSettingsDlg dialog(isServer, BasicString<wchar_t>(L""), Ids({}), nullptr, context);
        EXPECT_EQ("SSL endpoint settings", dialog.GetTitle());
        const Controls controls = ControlsOf(dialog);
        ASSERT_EQ(2u, controls.checks.size());
        EXPECT_EQ(isServer ? "Automatically generate anonymous certificate" : "Use anonymous cipher",
                  controls.checks[0]->GetLabel());
        EXPECT_EQ("Check the validity of a remote certificate", controls.checks[1]->GetLabel());
        EXPECT_TRUE(controls.checks[0]->GetValue());
        EXPECT_FALSE(controls.checks[1]->GetValue());
        EXPECT_FALSE(controls.names[0]->IsEnabled());
        EXPECT_FALSE(controls.selects[0]->IsEnabled());
        EXPECT_FALSE(controls.selects[1]->IsEnabled());
        if (isServer) {
            WhenModal("SSL endpoint settings", [&](wxDialog& shown) {
                SaveDialogScreenshot(shown, "ssl-endpoint-settings-anonymous.png");
                Click(shown, wxID_HELP);
                shown.EndModal(wxID_OK);
            });
            EXPECT_EQ(wxID_OK, dialog.ShowModal());
        }
        EXPECT_EQ(L"anonymous", std::wstring(dialog.GetCertificateId().GetCStr()));
        EXPECT_EQ(0u, dialog.GetRemoteCertificateIds().GetSize());
    }
    EXPECT_EQ(std::vector<std::string>{"dialogs/ssl-endpoint-settings"}, context.helpTopics);
    EXPECT_TRUE(fake.Requests("GetSslCertificate").empty()) << "the anonymous certificate is not asked for";
}

TEST_F(EndpointSettingsDialogTest, NamesAndNotFoundCertificates)
{
    SslEndpointSettingsDlg dialog(false, BasicString<wchar_t>(L"deleted"), Ids({L"remote", L"serial", L"gone"}),
                                  nullptr, context);
    const Controls controls = ControlsOf(dialog);
    EXPECT_FALSE(controls.checks[0]->GetValue());
    EXPECT_TRUE(controls.checks[1]->GetValue());
    EXPECT_TRUE(controls.selects[0]->IsEnabled());
    EXPECT_TRUE(controls.selects[1]->IsEnabled());
    EXPECT_EQ("<unknown>", controls.names[0]->GetValue());
    EXPECT_EQ("Remote Org; 0A:0B; <unknown>", controls.names[1]->GetValue());
    EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not get SSL certificate."));
    EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not get SSL verification certificate."));
    EXPECT_EQ(L"deleted", std::wstring(dialog.GetCertificateId().GetCStr())) << "the id is kept";
    EXPECT_EQ((std::vector<std::wstring>{L"remote", L"serial", L"gone"}), ToVector(dialog.GetRemoteCertificateIds()));
}

TEST_F(EndpointSettingsDialogTest, PickingThroughTheCertificateList)
{
    SslEndpointSettingsDlg dialog(true, BasicString<wchar_t>(L""), Ids({}), nullptr, context);
    Controls controls = ControlsOf(dialog);

    WhenModal("Select SSL Certificate", [](wxDialog& list) { list.EndModal(wxID_CANCEL); });
    Toggle(dialog, *controls.checks[0], false);
    EXPECT_TRUE(controls.checks[0]->GetValue()) << "a cancelled pick stays anonymous";

    WhenModal("Select SSL Certificates", [](wxDialog& list) { list.EndModal(wxID_OK); });
    Toggle(dialog, *controls.checks[1], true);
    EXPECT_FALSE(controls.checks[1]->GetValue()) << "none selected unchecks verification";

    WhenModal("Select SSL Certificate", [](wxDialog& list) {
        auto& certificates = dynamic_cast<SslCertificateListDlg&>(list);
        certificates.SelectCertificate(L"own");
        list.EndModal(wxID_OK);
    });
    Toggle(dialog, *controls.checks[0], false);
    EXPECT_FALSE(controls.checks[0]->GetValue());
    EXPECT_EQ("Own", controls.names[0]->GetValue());

    WhenModal("Select SSL Certificates", [](wxDialog& list) {
        auto& certificates = dynamic_cast<SslCertificateListDlg&>(list);
        certificates.SelectCertificates({L"own", L"remote"});
        list.EndModal(wxID_OK);
    });
    Toggle(dialog, *controls.checks[1], true);
    EXPECT_TRUE(controls.checks[1]->GetValue());
    EXPECT_EQ("Own; Remote Org", controls.names[1]->GetValue());
    WhenModal("SSL endpoint settings", [&](wxDialog& shown) {
        SaveDialogScreenshot(shown, "ssl-endpoint-settings-certificates.png");
        shown.EndModal(wxID_OK);
    });
    EXPECT_EQ(wxID_OK, dialog.ShowModal());
    EXPECT_EQ(L"own", std::wstring(dialog.GetCertificateId().GetCStr()));
    EXPECT_EQ((std::vector<std::wstring>{L"own", L"remote"}), ToVector(dialog.GetRemoteCertificateIds()));

    Toggle(dialog, *controls.checks[1], false);
    EXPECT_EQ(0u, dialog.GetRemoteCertificateIds().GetSize());
    Toggle(dialog, *controls.checks[0], true);
    EXPECT_EQ(L"anonymous", std::wstring(dialog.GetCertificateId().GetCStr()));
}
