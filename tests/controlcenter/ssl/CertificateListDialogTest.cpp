#include "SslCertificateListDlg.h"

#include "SslDialogTesting.h"
#include "SslTestLog.h"

#include "FakeControlService.h"
#include "GuiTesting.h"
#include "TempFolder.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace KorvaneSsl;
using namespace KorvaneTest;

namespace {

kors__SslCertificateShortInfo Row(const wchar_t* id, const char* subject, const char* issuer, int64_t expires,
                                  bool isPrivate)
{
    kors__SslCertificateShortInfo row;
    row.id = id;
    row.subjectCommonName = subject;
    row.issuerCommonName = issuer;
    row.validBeforeTimeUtc = static_cast<time_t>(expires);
    row.isPrivate = isPrivate;
    return row;
}

std::vector<kors__SslCertificateShortInfo> ThreeRows()
{
    return {Row(L"id-a", "a", "Issuer 1", 4102444800LL, true), Row(L"id-B", "B", "Issuer 2", 1000, false),
            Row(L"id-c", "c", "Issuer 0", 2000000000LL, true)};
}

class CertificateListDialogTest : public ::testing::Test
{
protected:
    CertificateListDialogTest() : context(fake.WideEndpoint())
    {
        answers.certificates = ThreeRows();
        fake.SetAnswers(answers);
    }

    wxListCtrl& ListOf(SslCertificateListDlg& dialog)
    {
        for (wxWindow* child : dialog.GetChildren()) {
            if (wxListCtrl* list = dynamic_cast<wxListCtrl*>(child))
                return *list;
        }
        throw std::runtime_error("no list");
    }

    std::vector<std::string> Column(SslCertificateListDlg& dialog, int column)
    {
        wxListCtrl& list = ListOf(dialog);
        std::vector<std::string> texts;
        for (long row = 0; row < list.GetItemCount(); ++row)
            texts.push_back(list.GetItemText(row, column).utf8_string());
        return texts;
    }

    void ClickHeader(SslCertificateListDlg& dialog, int column)
    {
        wxListCtrl& list = ListOf(dialog);
        wxListEvent event(wxEVT_LIST_COL_CLICK, list.GetId());
        event.SetEventObject(&list);
        event.m_col = column;
        list.GetEventHandler()->ProcessEvent(event);
    }

    int HeaderImage(SslCertificateListDlg& dialog, int column)
    {
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE);
        ListOf(dialog).GetColumn(column, item);
        return item.GetImage();
    }

    void Select(SslCertificateListDlg& dialog, long row)
    {
        ListOf(dialog).SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    std::size_t Count(const std::string& operation) { return fake.Requests(operation).size(); }

    FakeControlService fake;
    FakeControlService::Answers answers;
    SslTestContext context;
    WxLogCapture log;
};

} // namespace

TEST_F(CertificateListDialogTest, TheThreeModes)
{
    const struct
    {
        int mode;
        const char* title;
        const char* okLabel;
        bool hasCancel;
        std::vector<std::string> rows;
    } modes[] = {{0, "SSL Certificate Manager", "OK", false, {"a", "B", "c"}},
                 {1, "Select SSL Certificates", "Select", true, {"a", "B", "c"}},
                 {2, "Select SSL Certificate", "Select", true, {"a", "c"}}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.title);
        SslCertificateListDlg dialog(mode.mode, context, nullptr);
        EXPECT_EQ(mode.title, dialog.GetTitle());
        wxButton* ok = Child<wxButton>(dialog, wxID_OK);
        ASSERT_NE(nullptr, ok);
        EXPECT_EQ(mode.okLabel, ok->GetLabelText().utf8_string());
        EXPECT_EQ(mode.hasCancel, Child<wxButton>(dialog, wxID_CANCEL) != nullptr);
        EXPECT_EQ(mode.rows, Column(dialog, COLUMN_SUBJECT));
        EXPECT_FALSE(Child<wxButton>(dialog, SslCertificateListDlg::ID_DELETE)->IsEnabled());
        if (mode.mode != 0)
            EXPECT_FALSE(ok->IsEnabled());
        Select(dialog, 0);
        EXPECT_TRUE(Child<wxButton>(dialog, SslCertificateListDlg::ID_DELETE)->IsEnabled());
        EXPECT_TRUE(ok->IsEnabled());
        EXPECT_EQ(mode.mode == 2, ListOf(dialog).HasFlag(wxLC_SINGLE_SEL));
        EXPECT_GE(ListOf(dialog).GetSize().GetWidth(), 550);
        EXPECT_GE(ListOf(dialog).GetSize().GetHeight(), 300);
        Click(dialog, wxID_HELP);
    }
    EXPECT_EQ(std::vector<std::string>(3, "dialogs/ssl-certificates"), context.helpTopics);
}

TEST_F(CertificateListDialogTest, ASelectOneStoreWithoutPrivateCertificatesKeepsSelectDisabled)
{
    answers.certificates = {Row(L"x", "x", "x", 1, false)};
    fake.SetAnswers(answers);
    SslCertificateListDlg dialog(2, context, nullptr);
    EXPECT_EQ(0, ListOf(dialog).GetItemCount());
    EXPECT_FALSE(Child<wxButton>(dialog, wxID_OK)->IsEnabled());
}

TEST_F(CertificateListDialogTest, RowsShowTheRecordsWithTheKeyImage)
{
    answers.certificates.push_back(Row(L"id-u", "M\xC3\xBCller", "", 0, false));
    fake.SetAnswers(answers);
    SslCertificateListDlg dialog(0, context, nullptr);
    wxListCtrl& list = ListOf(dialog);
    EXPECT_EQ((std::vector<std::string>{"yes", "no", "yes", "no"}), Column(dialog, COLUMN_PRIVATE));
    EXPECT_EQ("M\xC3\xBCller", Column(dialog, COLUMN_SUBJECT)[3]) << "decoded as UTF-8";
    wxListItem item;
    item.SetId(0);
    item.SetMask(wxLIST_MASK_IMAGE);
    list.GetItem(item);
    EXPECT_EQ(2, item.GetImage());
    item.SetId(1);
    list.GetItem(item);
    EXPECT_EQ(-1, item.GetImage());
}

TEST_F(CertificateListDialogTest, HeaderClicksSortAndTheStateIsKept)
{
    {
        SslCertificateListDlg dialog(0, context, nullptr);
        dialog.Show();
        ClickHeader(dialog, COLUMN_SUBJECT);
        EXPECT_EQ((std::vector<std::string>{"c", "a", "B"}), Column(dialog, COLUMN_SUBJECT)) << "descending first";
        EXPECT_EQ(1, HeaderImage(dialog, COLUMN_SUBJECT));
        ClickHeader(dialog, COLUMN_SUBJECT);
        EXPECT_EQ((std::vector<std::string>{"B", "a", "c"}), Column(dialog, COLUMN_SUBJECT)) << "\"B\" before \"a\"";
        EXPECT_EQ(0, HeaderImage(dialog, COLUMN_SUBJECT));
        ClickHeader(dialog, COLUMN_EXPIRATION);
        EXPECT_EQ((std::vector<std::string>{"a", "c", "B"}), Column(dialog, COLUMN_SUBJECT)) << "2100 is the latest";
        EXPECT_EQ(-1, HeaderImage(dialog, COLUMN_SUBJECT));
        EXPECT_EQ(1, HeaderImage(dialog, COLUMN_EXPIRATION));
        EXPECT_EQ(wxColour(255, 255, 235), ListOf(dialog).GetItemBackgroundColour(1));
        EXPECT_EQ(wxColour(255, 255, 255), ListOf(dialog).GetItemBackgroundColour(2));

        Select(dialog, 1);
        answers.certificates.push_back(Row(L"id-d", "d", "Issuer 3", 3000000000LL, false));
        fake.SetAnswers(answers);
        dialog.Refresh();
        EXPECT_EQ((std::vector<std::string>{"a", "d", "c", "B"}), Column(dialog, COLUMN_SUBJECT))
            << "re-sorted without toggling";
        EXPECT_EQ(CertificateIds{L"id-c"}, dialog.GetSelectedIds()) << "the selection follows the id";
        SaveDialogScreenshot(dialog, "ssl-certificate-list-sorted.png");
    }
    EXPECT_TRUE(context.config.ReadBool("/CertificateList/Columns/Sort/Direction/SubjectCommonName", false));
    EXPECT_FALSE(context.config.ReadBool("/CertificateList/Columns/Sort/Direction/ExpirationData", true));
    EXPECT_EQ(2, context.config.ReadLong("/CertificateList/Columns/Sort/SortedBy", -1));

    SslCertificateListDlg again(0, context, nullptr);
    EXPECT_EQ((std::vector<std::string>{"a", "d", "c", "B"}), Column(again, COLUMN_SUBJECT)) << "sorted as stored";
}

TEST_F(CertificateListDialogTest, WidthsComeFromTheStoreOnceThereAreRowsAndOnlyDraggedOnesAreWritten)
{
    context.config.Write("/CertificateList/Columns/Width/IssuerCommonName", 260L);
    answers.certificates.clear();
    fake.SetAnswers(answers);
    {
        SslCertificateListDlg dialog(0, context, nullptr);
        wxListCtrl& list = ListOf(dialog);
        EXPECT_EQ(200, list.GetColumnWidth(0));
        EXPECT_EQ(120, list.GetColumnWidth(2));
        EXPECT_EQ(100, list.GetColumnWidth(3));
        answers.certificates = ThreeRows();
        fake.SetAnswers(answers);
        dialog.Refresh();
        EXPECT_EQ(260, list.GetColumnWidth(1));
        EXPECT_EQ(210, list.GetColumnWidth(2));
        list.SetColumnWidth(0, 150);
        list.SetColumnWidth(2, 170);
        wxListEvent drag(wxEVT_LIST_COL_END_DRAG, list.GetId());
        drag.m_col = 2;
        list.GetEventHandler()->ProcessEvent(drag);
    }
    EXPECT_EQ(170, context.config.ReadLong("/CertificateList/Columns/Width/ExpirationData", 0));
    EXPECT_FALSE(context.config.HasEntry("/CertificateList/Columns/Width/SubjectCommonName"));
    EXPECT_EQ(260, context.config.ReadLong("/CertificateList/Columns/Width/IssuerCommonName", 0));
}

TEST_F(CertificateListDialogTest, PreselectionSkipsUnknownIdsAndClearsOnlyTheFirstSelectedRow)
{
    SslCertificateListDlg dialog(1, context, nullptr);
    dialog.SelectCertificates({L"id-c", L"gone", L"id-a"});
    EXPECT_EQ((CertificateIds{L"id-a", L"id-c"}), dialog.GetSelectedIds()) << "in row order";
    dialog.SelectCertificate(L"id-B");
    EXPECT_EQ((CertificateIds{L"id-B", L"id-c"}), dialog.GetSelectedIds());
    dialog.SelectCertificate(L"missing");
    EXPECT_EQ((CertificateIds{L"id-c"}), dialog.GetSelectedIds());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CertificateListDialogTest, ImportRoutesByTheFileName)
{
    TempFolder temp;
    const struct
    {
        const char* name;
        const char* operation;
        std::vector<std::string> asked;
    } rows[] = {{"c.CER", "ImportSslCertificateX509", {"open", "yesno"}},
                {"c.Crt", "ImportSslCertificateX509", {"open", "yesno"}},
                {"c.pem", "ImportSslCertificatePkcs12", {"open", "password"}},
                {"c.P12", "ImportSslCertificatePkcs12", {"open", "password"}},
                {"noextension", "ImportSslCertificatePkcs12", {"open", "password"}}};
    SslCertificateListDlg dialog(0, context, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = temp.Child(row.name);
        std::ofstream(path, std::ios::binary) << "bytes of " << row.name;
        context.prompts.asked.clear();
        context.prompts.paths = {wxString::FromUTF8(path)};
        context.prompts.passwords = {wxString::FromUTF8("p\xC3\xA4ss")};
        const std::size_t before = Count(row.operation);
        const std::size_t refreshes = Count("GetSslCertificates");
        Click(dialog, SslCertificateListDlg::ID_IMPORT);
        EXPECT_EQ(row.asked, context.prompts.Kinds());
        ASSERT_EQ(before + 1, Count(row.operation));
        const auto request = fake.Requests(row.operation).back();
        EXPECT_EQ(DecimalBytes(std::string("bytes of ") + row.name), request.fields[0]);
        if (row.asked[1] == "password") {
            EXPECT_TRUE(L"p\u00E4ss" == request.fields[1]) << "the password's UTF-8 bytes, decoded by the fake";
            EXPECT_EQ("Certificate password", context.prompts.asked[1].caption);
            EXPECT_EQ("Please provide certificate password, if required.", context.prompts.asked[1].text);
        } else {
            EXPECT_EQ(L"", request.fields[1]) << "No: without a key";
            EXPECT_EQ("Certificate Private Key", context.prompts.asked[1].caption);
        }
        EXPECT_EQ(refreshes + 1, Count("GetSslCertificates"));
    }
}

TEST_F(CertificateListDialogTest, AnX509ImportWithItsKeyAndTheWaysItEndsEarly)
{
    TempFolder temp;
    std::ofstream(temp.Child("c.cer")) << "certificate";
    std::ofstream(temp.Child("k.pem")) << "key text";
    ASSERT_EQ(0, mkfifo(temp.Child("fifo.cer").c_str(), 0600));
    SslCertificateListDlg dialog(0, context, nullptr);

    context.prompts.paths = {wxString::FromUTF8(temp.Child("c.cer")), wxString::FromUTF8(temp.Child("k.pem"))};
    context.prompts.answers = {true};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    ASSERT_EQ(1u, Count("ImportSslCertificateX509"));
    EXPECT_TRUE(L"key text" == fake.Requests("ImportSslCertificateX509")[0].fields[1]);
    EXPECT_EQ("Choose a file to import private key", context.prompts.asked[2].caption);

    context.prompts.asked.clear();
    context.prompts.paths = {wxString::FromUTF8(temp.Child("c.cer"))};
    context.prompts.answers = {true};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    EXPECT_EQ((std::vector<std::string>{"open", "yesno", "open", "warning"}), context.prompts.Kinds());
    EXPECT_EQ("Import the key was canceled.", context.prompts.asked[3].text);

    context.prompts.paths = {wxString::FromUTF8(temp.Child("c.cer")), wxString::FromUTF8(temp.Child("gone.pem"))};
    context.prompts.answers = {true};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not open " + temp.Child("gone.pem") + "."));

    context.prompts.paths = {wxString::FromUTF8(temp.Child("fifo.cer"))};
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not open " + temp.Child("fifo.cer") + "."));

    context.prompts.paths.clear();
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    EXPECT_EQ(1u, Count("ImportSslCertificateX509")) << "nothing more was sent";
    EXPECT_EQ(0u, Count("ImportSslCertificatePkcs12"));

    std::ofstream(temp.Child("bundle.p12")) << "bundle";
    context.prompts.paths = {wxString::FromUTF8(temp.Child("bundle.p12"))};
    context.prompts.passwords.clear();
    Click(dialog, SslCertificateListDlg::ID_IMPORT);
    ASSERT_EQ(1u, Count("ImportSslCertificatePkcs12")) << "a cancelled password box still imports";
    EXPECT_TRUE(fake.Requests("ImportSslCertificatePkcs12")[0].fields[1].empty());
}

TEST_F(CertificateListDialogTest, DeleteAsksWithNoAsDefaultAndSendsTheIdsInRowOrder)
{
    SslCertificateListDlg dialog(0, context, nullptr);
    Click(dialog, SslCertificateListDlg::ID_DELETE);
    EXPECT_TRUE(context.prompts.asked.empty()) << "nothing selected";
    Select(dialog, 2);
    Select(dialog, 0);
    context.prompts.answers = {false};
    Click(dialog, SslCertificateListDlg::ID_DELETE);
    ASSERT_EQ(1u, context.prompts.asked.size());
    EXPECT_EQ("Confirm delete", context.prompts.asked[0].caption);
    EXPECT_EQ("Delete selected certificates?", context.prompts.asked[0].text);
    EXPECT_TRUE(context.prompts.asked[0].defaultNo);
    EXPECT_EQ(0u, Count("DeleteSslCertificates"));

    const std::size_t refreshes = Count("GetSslCertificates");
    context.prompts.answers = {true};
    Click(dialog, SslCertificateListDlg::ID_DELETE);
    ASSERT_EQ(1u, Count("DeleteSslCertificates"));
    EXPECT_EQ((std::vector<std::wstring>{L"id-a", L"id-c"}), fake.Requests("DeleteSslCertificates")[0].fields);
    EXPECT_EQ(refreshes + 1, Count("GetSslCertificates"));
}

TEST_F(CertificateListDialogTest, ViewingACertificateTheServiceCannotGiveRefreshes)
{
    answers.certificate = kors__SslCertificateInfo();
    fake.SetAnswers(answers);
    SslCertificateListDlg dialog(0, context, nullptr);
    const std::size_t refreshes = Count("GetSslCertificates");
    Select(dialog, 1);
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, ListOf(dialog).GetId());
    activate.m_itemIndex = 1;
    ListOf(dialog).GetEventHandler()->ProcessEvent(activate);
    ASSERT_EQ(1u, Count("GetSslCertificate"));
    EXPECT_EQ(L"id-B", fake.Requests("GetSslCertificate")[0].fields[0]);
    EXPECT_TRUE(HasLogged(log, wxLOG_Error, "Could not get SSL certificate."));
    EXPECT_EQ(refreshes + 1, Count("GetSslCertificates"));
}

TEST_F(CertificateListDialogTest, TheContextMenuFollowsTheSelection)
{
    SslCertificateListDlg dialog(0, context, nullptr);
    EXPECT_FALSE(dialog.MakeContextMenu());
    Select(dialog, 0);
    std::unique_ptr<wxMenu> one = dialog.MakeContextMenu();
    ASSERT_TRUE(one);
    ASSERT_EQ(2u, one->GetMenuItemCount());
    EXPECT_EQ("&View...", one->FindItemByPosition(0)->GetItemLabel());
    EXPECT_EQ(SslCertificateListDlg::ID_VIEW, one->FindItemByPosition(0)->GetId());
    EXPECT_TRUE(one->IsEnabled(SslCertificateListDlg::ID_VIEW));
    EXPECT_EQ("&Delete", one->FindItemByPosition(1)->GetItemLabel());
    Select(dialog, 1);
    EXPECT_FALSE(dialog.MakeContextMenu()->IsEnabled(SslCertificateListDlg::ID_VIEW));
}

TEST_F(CertificateListDialogTest, RepeatedRefreshesKeepRowsOnLiveRecords)
{
    SslCertificateListDlg dialog(0, context, nullptr);
    ClickHeader(dialog, COLUMN_ISSUER);
    for (int round = 0; round < 20; ++round) {
        answers.certificates.push_back(Row(std::to_wstring(round).c_str(), "n", "i", round, round % 2 == 0));
        fake.SetAnswers(answers);
        dialog.Refresh();
    }
    ASSERT_EQ(23, ListOf(dialog).GetItemCount());
    Select(dialog, 22);
    Select(dialog, 0);
    const CertificateIds selected = dialog.GetSelectedIds();
    ASSERT_EQ(2u, selected.size());
    EXPECT_FALSE(selected[0].empty());
    EXPECT_FALSE(selected[1].empty());
}
