/*
 * Lists the certificates known to the service and lets the user generate, request, import, view
 * and delete them. The service holds the real data: after an import or a delete, Refresh fetches
 * the list again, rebuilds the rows and selects the same ids as before. Each row carries a raw
 * pointer to a record owned by m_records, so rows and records have to be replaced together.
 * Generation runs on a worker thread behind a modal progress window, and its certificate is
 * imported only after the result dialog is confirmed. Sort state and column widths come from the
 * settings and are written back by the destructor.
 */
#include "SslCertificateListDlg.h"

#include "CertificateTexts.h"
#include "ChosenFiles.h"
#include "DialogButtons.h"
#include "FileWildcards.h"
#include "GeneratorThread.h"
#include "SslCertificateDlg.h"
#include "SslGenerationResultDlg.h"
#include "SslManagerContext.h"
#include "SslPrompts.h"

#include "ServiceAdapter.h"
#include "Theme.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>

namespace KorvaneSsl {

namespace {

// The values are positions in the image list, so the constructor has to add the images in this
// order.
enum Image
{
    IMAGE_SORT_ASCENDING = 0,
    IMAGE_SORT_DESCENDING = 1,
    IMAGE_KEY = 2
};

const int kImageSize = 16;

// Passed by address through SortItems to CompareItems; the local in Sort lives until the sort has
// returned.
struct SortOrder
{
    int column;
    bool ascending;
};

// The list control hands over the item data of two rows, not their row numbers. That data is the
// record pointer stored in Refresh, so each row needs its pointer before a sort.
int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr data)
{
    const SortOrder& order = *reinterpret_cast<const SortOrder*>(data);
    return CompareRows(*reinterpret_cast<const kors__SslCertificateShortInfo*>(first),
                       *reinterpret_cast<const kors__SslCertificateShortInfo*>(second), order.column, order.ascending);
}

// An image that cannot be read keeps its place in the list as an empty one.
wxBitmap SizedImage(const wxBitmap& bitmap)
{
    if (bitmap.IsOk() && bitmap.GetWidth() == kImageSize && bitmap.GetHeight() == kImageSize)
        return bitmap;
    // An image list holds pictures of one size, so a 24 by 24 theme image, for example, is scaled
    // to 16 by 16.
    if (bitmap.IsOk())
        return wxBitmap(bitmap.ConvertToImage().Rescale(kImageSize, kImageSize));
    wxImage empty(kImageSize, kImageSize);
    empty.InitAlpha();
    // Alpha 0 on all 16 * 16 = 256 pixels makes the filler fully transparent. Without a filler, a
    // missing descending arrow would move the key icon from index 2 to 1.
    std::fill(empty.GetAlpha(), empty.GetAlpha() + kImageSize * kImageSize, 0);
    return wxBitmap(empty);
}

// Copies by length and not up to a terminator, so zero bytes inside a binary PKCS#12 file survive.
std::vector<unsigned char> BytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Indexed by the dialog's mode, so the order has to follow the mode values.
const char* const kTitles[] = {"SSL Certificate Manager", "Select SSL Certificates", "Select SSL Certificate"};

} // namespace

// A mode outside the known range takes the manager's title instead of reading past the end of
// kTitles. The controls are built first, then the handlers are bound, and the first Refresh comes
// last because it uses the list, the buttons and the sort state.
SslCertificateListDlg::SslCertificateListDlg(int mode, SslManagerContext& context, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, kTitles[mode >= MODE_MANAGER && mode <= MODE_SELECT_ONE ? mode : MODE_MANAGER],
               wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_mode(mode), m_context(context)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    long style = wxLC_REPORT | wxLC_HRULES | wxLC_VRULES;
    if (mode == MODE_SELECT_ONE)
        style |= wxLC_SINGLE_SEL;
    m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style);
    m_list->SetMinSize(wxSize(550, 300));
    wxImageList* images = new wxImageList(kImageSize, kImageSize, true, 3);
    const KorvaneShell::Theme& theme = context.GetTheme();
    wxBitmap bitmap;
    theme.GetSortAscImage(bitmap);
    images->Add(SizedImage(bitmap));
    theme.GetSortDescImage(bitmap);
    images->Add(SizedImage(bitmap));
    wxBitmap key;
    theme.GetImage(key, "KeyIcon.png");
    images->Add(SizedImage(key));
    // AssignImageList, unlike SetImageList, makes the list control the owner, so the images are
    // not deleted here.
    m_list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    m_list->InsertColumn(COLUMN_SUBJECT, "Issued to");
    m_list->InsertColumn(COLUMN_ISSUER, "Issued by");
    m_list->InsertColumn(COLUMN_EXPIRATION, "Expiration date");
    m_list->InsertColumn(COLUMN_PRIVATE, "Private key");
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    wxBoxSizer* actions = new wxBoxSizer(wxHORIZONTAL);
    const auto addAction = [&](int id, const wxString& label, const wxString& tip) {
        wxButton* button = new wxButton(this, id, label);
        button->SetToolTip(tip);
        if (id != ID_GENERATE)
            actions->AddSpacer(4);
        actions->Add(button);
        return button;
    };
    addAction(ID_GENERATE, "Generate", "Generate new certificate.");
    addAction(ID_REQUEST, "Request", "Generate certificate request.");
    addAction(ID_IMPORT, "Import", "Load certificate from file.");
    m_delete = addAction(ID_DELETE, "Delete", "Remove selected certificates.");
    // Nothing is selected yet; UpdateButtons enables it when a row is.
    m_delete->Disable();
    top->Add(actions, 0, wxLEFT | wxRIGHT | wxTOP, 12);
    FinishWithStandardButtons(*this, *top, mode == MODE_MANAGER ? wxString() : "Select", mode != MODE_MANAGER);
    // Looked up only in the select modes and only after the button row has been created.
    // UpdateButtons skips the pointer when it is null.
    if (mode != MODE_MANAGER)
        m_select = dynamic_cast<wxButton*>(FindWindow(wxID_OK));

    Bind(wxEVT_BUTTON, &SslCertificateListDlg::OnGenerate, this, ID_GENERATE);
    Bind(wxEVT_BUTTON, &SslCertificateListDlg::OnRequest, this, ID_REQUEST);
    Bind(wxEVT_BUTTON, &SslCertificateListDlg::OnImport, this, ID_IMPORT);
    Bind(wxEVT_BUTTON, &SslCertificateListDlg::OnDelete, this, ID_DELETE);
    Bind(wxEVT_MENU, &SslCertificateListDlg::OnView, this, ID_VIEW);
    // The Delete button and the context menu entry share one id but send different event types, so
    // each needs its own binding.
    Bind(wxEVT_MENU, &SslCertificateListDlg::OnDelete, this, ID_DELETE);
    Bind(wxEVT_BUTTON, &SslCertificateListDlg::OnHelp, this, wxID_HELP);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &SslCertificateListDlg::OnActivated, this);
    m_list->Bind(wxEVT_LIST_COL_CLICK, &SslCertificateListDlg::OnColumnClick, this);
    m_list->Bind(wxEVT_LIST_COL_END_DRAG, &SslCertificateListDlg::OnColumnEndDrag, this);
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &SslCertificateListDlg::OnSelectionChanged, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &SslCertificateListDlg::OnSelectionChanged, this);
    m_list->Bind(wxEVT_CONTEXT_MENU, &SslCertificateListDlg::OnContextMenu, this);

    // Has to come before Refresh, which sorts the first rows by this state.
    m_sort = ReadSortState(context.GetConfig());
    Refresh();
    m_list->SetFocus();
}

SslCertificateListDlg::~SslCertificateListDlg()
{
    try {
        wxConfigBase& config = m_context.GetConfig();
        // The list is still alive here: child windows are destroyed by the base class, after this
        // body. m_widthChanged tells the writer which columns the user has dragged.
        ColumnWidths widths{};
        for (int column = 0; column < COLUMN_COUNT; ++column)
            widths[column] = m_list->GetColumnWidth(column);
        WriteColumnWidths(config, widths, m_widthChanged);
        WriteSortState(config, m_sort);
    } catch (...) {
        // The settings are a convenience; a failure to keep them must not end the program.
    }
}

// The row must exist and carry the pointer set in Refresh. The reference is good only until the
// next Refresh replaces the records, so anything needed longer has to be copied.
const kors__SslCertificateShortInfo& SslCertificateListDlg::RecordOf(long row) const
{
    return *reinterpret_cast<const kors__SslCertificateShortInfo*>(m_list->GetItemData(row));
}

void SslCertificateListDlg::SelectCertificate(const std::wstring& id)
{
    SelectCertificates(CertificateIds{id});
}

void SslCertificateListDlg::SelectCertificates(const CertificateIds& ids)
{
    const long first = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first >= 0)
        m_list->SetItemState(first, 0, wxLIST_STATE_SELECTED);
    // An id without a row is passed over, so a certificate deleted in the meantime just drops out
    // of the selection.
    for (const std::wstring& id : ids) {
        for (long row = 0; row < m_list->GetItemCount(); ++row) {
            if (RecordOf(row).id == id) {
                m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                break;
            }
        }
    }
    // Needed when the list is empty or no id matched, since no row is selected then and no event
    // would update the buttons.
    UpdateButtons();
}

// GetNextItem takes -1 to start before the first row and returns -1 after the last match. The ids
// come in display order, as copies that outlive the rows.
CertificateIds SslCertificateListDlg::GetSelectedIds() const
{
    CertificateIds ids;
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ids.push_back(RecordOf(row).id);
    return ids;
}

void SslCertificateListDlg::Refresh()
{
    // The selection exists only in the rows, so it is saved before they are deleted.
    const CertificateIds selected = GetSelectedIds();
    // With the rows gone, nothing points into the old records when the swap below hands them to
    // the local list, which destroys them on return.
    m_list->DeleteAllItems();
    std::vector<kors__SslCertificateShortInfo> answer;
    m_context.GetAdapter().GetSslCertificates(answer);
    // The rows point into the new records, which stay where they are when the list moves into place.
    Records records;
    for (kors__SslCertificateShortInfo& item : answer) {
        // Choosing a single certificate offers only those with a private key; the other modes list
        // all of them.
        if (m_mode == MODE_SELECT_ONE && !item.isPrivate)
            continue;
        // Each record gets its own allocation, because a pointer to an element of a plain vector
        // would dangle once push_back made the vector grow. The item is moved from here, so the
        // lines below read the new record.
        records.push_back(std::make_unique<kors__SslCertificateShortInfo>(std::move(item)));
        const kors__SslCertificateShortInfo& record = *records.back();
        const long row = m_list->InsertItem(m_list->GetItemCount(), FromRecordText(record.subjectCommonName),
                                            record.isPrivate ? IMAGE_KEY : -1);
        m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(&record));
        m_list->SetItem(row, COLUMN_ISSUER, FromRecordText(record.issuerCommonName));
        m_list->SetItem(row, COLUMN_EXPIRATION, FormatLocalTime(record.validBeforeTimeUtc, "%d.%m.%Y"));
        m_list->SetItem(row, COLUMN_PRIVATE, PrivateKeyText(record.isPrivate));
    }
    m_records.swap(records);
    SelectCertificates(selected);
    ApplyColumnWidths();
    // The new rows are in the order of the answer, so the current sort is applied again. It passes
    // false because a refresh, unlike a click on a header, must not turn the direction round.
    if (m_sort.sortedBy != NOT_SORTED)
        Sort(m_sort.sortedBy, false);
    UpdateButtons();
}

void SslCertificateListDlg::ApplyColumnWidths()
{
    // Once widths were chosen for a list with rows, later refreshes leave them alone, so a column
    // the user has dragged keeps its width.
    if (m_widthsApplied)
        return;
    const bool hasRows = m_list->GetItemCount() > 0;
    const ColumnWidths widths = ChooseColumnWidths(m_context.GetConfig(), hasRows);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        m_list->SetColumnWidth(column, widths[column]);
    // With an empty list the widths are provisional: the flag stays false, and the first Refresh
    // that finds rows chooses again.
    m_widthsApplied = hasRows;
}

void SslCertificateListDlg::Sort(int column, bool toggle)
{
    // Runs first because the direction read below comes from the state it updates. On false, the
    // rows and arrows stay as they are.
    if (!m_sort.SortBy(column, toggle))
        return;
    // The generic list control drops the selection when it sorts; the rows are selected again by id.
    const CertificateIds selected = GetSelectedIds();
    SortOrder order{column, m_sort.ascending[column]};
    m_list->SortItems(&CompareItems, reinterpret_cast<wxIntPtr>(&order));
    SelectCertificates(selected);
    for (int header = 0; header < COLUMN_COUNT; ++header) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_IMAGE);
        // The mask limits the change to the image, so titles and widths stay. Only the sorted
        // column gets an arrow; -1 removes it from the others.
        item.SetImage(header != column ? -1 : (order.ascending ? IMAGE_SORT_ASCENDING : IMAGE_SORT_DESCENDING));
        m_list->SetColumn(header, item);
    }
    const KorvaneShell::Theme& theme = m_context.GetTheme();
    // Stripes belong to positions, not to records: rows 0 and 2 get the first colour, 1 and 3 the
    // second. Painted before the sort, they would be shuffled along with the rows.
    for (long row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetItemBackgroundColour(row, row % 2 == 0 ? theme.GetFirstRowColour() : theme.GetSecondRowColour());
}

void SslCertificateListDlg::UpdateButtons()
{
    const bool selected = m_list->GetSelectedItemCount() > 0;
    m_delete->Enable(selected);
    if (m_select != nullptr)
        m_select->Enable(selected);
}

bool SslCertificateListDlg::RunGenerator(GenerationKind kind, const GenerationInput& input, GenerationOutput& output)
{
    const bool isCertificate = kind == GenerationKind::Certificate;
    {
        // The inner scope closes the progress window before a failure is logged, so the message
        // does not appear behind a modal window.
        wxProgressDialog progress(
            isCertificate ? "Generating SSL Certificate..." : "Generating CSR...",
            isCertificate ? "Processing SSL Certificate generation, please wait..."
                          : "Processing Certificate Signing Request generation, please wait...",
            100, nullptr, wxPD_APP_MODAL);
        // The callback runs on this thread, from the waiting loop, so it may touch the window.
        // Pulse shows activity without a percentage, as the generator reports no progress.
        output = RunGeneratorThread(kind, input, [&progress] { progress.Pulse(); });
    }
    if (output.Succeeded())
        return true;
    // The text is passed as an argument, so a percent sign in it is not taken for a format.
    wxLogError("%s", DescribeFailure(kind, output.error));
    return false;
}

// False means that the user cancelled or that the failure has already been logged, so callers just
// return. The input is copied out because the dialog is destroyed before the generation starts.
bool SslCertificateListDlg::AskAndGenerate(GenerationKind kind, GenerationOutput& output)
{
    GenerationInput input;
    {
        SslCertificateDlg dialog(this, m_context);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        input = dialog.GetGenerationInput();
    }
    input.keySize = ChooseKeySize(input.keySize);
    return RunGenerator(kind, input, output);
}

void SslCertificateListDlg::OnGenerate(wxCommandEvent&)
{
    GenerationOutput output;
    if (!AskAndGenerate(GenerationKind::Certificate, output))
        return;
    SslGenerationResultDlg result(ResultMode::Certificate, output.privateKey, output.certificate, this, m_context);
    // Nothing has been sent to the service so far, so leaving the result dialog without OK
    // discards nothing there and needs no refresh.
    if (result.ShowModal() != wxID_OK)
        return;
    m_context.GetAdapter().ImportSslCertificateX509(BytesOf(ToPemBytes(output.certificate)),
                                                    ToPemBytes(output.privateKey));
    Refresh();
}

void SslCertificateListDlg::OnRequest(wxCommandEvent&)
{
    GenerationOutput output;
    // For a request, the certificate member of the output is what the result dialog shows as the
    // request. Nothing is imported, so the list needs no refresh.
    if (AskAndGenerate(GenerationKind::Request, output))
        SslGenerationResultDlg(ResultMode::Request, output.privateKey, output.certificate, this, m_context).ShowModal();
}

void SslCertificateListDlg::OnImport(wxCommandEvent&)
{
    const wxString path =
        m_context.GetPrompts().ChooseFileToOpen(this, "Choose a file to import certificate", Wildcards::kImport);
    if (path.empty())
        return;
    std::string certificate;
    if (!ReadChosenFile(path, certificate)) {
        LogCouldNotOpen(path);
        return;
    }
    // The route is chosen from the path, not from the content just read.
    if (RouteImport(path) == ImportKind::X509)
        ImportX509(certificate);
    else
        ImportPkcs12(certificate);
}

void SslCertificateListDlg::ImportX509(const std::string& certificate)
{
    SslPrompts& prompts = m_context.GetPrompts();
    std::string privateKey;
    // Answering No goes on with an empty key. After Yes, a cancelled choice or an unreadable file
    // ends the whole import, so the certificate is not stored without the key the user meant to
    // add.
    if (prompts.AskYesNo(this, "Certificate Private Key",
                         "Do you have the private key for this certificate? Click Yes to choose a private key file.",
                         false, false)) {
        const wxString keyPath =
            prompts.ChooseFileToOpen(this, "Choose a file to import private key", Wildcards::kPrivateKeyOrAll);
        if (keyPath.empty()) {
            prompts.ShowWarningBox(this, "Import", "Import the key was canceled.");
            return;
        }
        if (!ReadChosenFile(keyPath, privateKey)) {
            LogCouldNotOpen(keyPath);
            return;
        }
    }
    m_context.GetAdapter().ImportSslCertificateX509(BytesOf(certificate), privateKey);
    Refresh();
}

void SslCertificateListDlg::ImportPkcs12(const std::string& certificate)
{
    // A PKCS#12 file can carry the private key itself, so no key file is asked for. The content is
    // not examined here, so the password question comes up each time.
    const wxString password = m_context.GetPrompts().AskPassword(this, "Certificate password",
                                                                 "Please provide certificate password, if required.");
    m_context.GetAdapter().ImportSslCertificatePkcs12(BytesOf(certificate), ToPasswordBytes(password));
    Refresh();
}

void SslCertificateListDlg::OnView(wxCommandEvent&)
{
    // Opens the first selected row only; the context menu enables View just for a single
    // selection.
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    kors__SslCertificateInfo certificate = kors__SslCertificateInfo();
    m_context.GetAdapter().GetSslCertificate(RecordOf(row).id, certificate);
    // The record starts out empty, so an id still empty after the call means that no certificate
    // came back, for example because it was deleted elsewhere. Refresh then brings the list up to
    // date.
    if (certificate.id.empty()) {
        wxLogError("Could not get SSL certificate.");
        Refresh();
        return;
    }
    SslCertificateDlg(certificate, this, m_context).ShowModal();
}

void SslCertificateListDlg::OnDelete(wxCommandEvent&)
{
    // Taken before the question, so the ids deleted are those selected when the command was given.
    const CertificateIds ids = GetSelectedIds();
    if (ids.empty())
        return;
    if (!m_context.GetPrompts().AskYesNo(this, "Confirm delete", "Delete selected certificates?", true, true))
        return;
    m_context.GetAdapter().DeleteSslCertificates(ids);
    Refresh();
}

void SslCertificateListDlg::OnHelp(wxCommandEvent&)
{
    m_context.ShowHelp("dialogs/ssl-certificates");
}

void SslCertificateListDlg::OnActivated(wxListEvent&)
{
    // OnView needs an event argument but does not read it; the call is direct and nothing is
    // queued.
    wxCommandEvent view(wxEVT_MENU, ID_VIEW);
    OnView(view);
}

void SslCertificateListDlg::OnColumnClick(wxListEvent& event)
{
    Sort(event.GetColumn(), true);
}

void SslCertificateListDlg::OnColumnEndDrag(wxListEvent& event)
{
    // The mark is used by the destructor when it writes the widths; the range check protects the
    // array index. Skip lets the list control handle the event as well.
    const int column = event.GetColumn();
    if (column >= 0 && column < COLUMN_COUNT)
        m_widthChanged[column] = true;
    event.Skip();
}

void SslCertificateListDlg::OnSelectionChanged(wxListEvent& event)
{
    UpdateButtons();
    event.Skip();
}

// Returns null when no row is selected, and then no menu opens. The entries' ids are those bound
// in the constructor.
std::unique_ptr<wxMenu> SslCertificateListDlg::MakeContextMenu() const
{
    const int selected = m_list->GetSelectedItemCount();
    if (selected == 0)
        return nullptr;
    std::unique_ptr<wxMenu> menu(new wxMenu());
    menu->Append(ID_VIEW, "&View...")->Enable(selected == 1);
    menu->Append(ID_DELETE, "&Delete");
    return menu;
}

void SslCertificateListDlg::OnContextMenu(wxContextMenuEvent&)
{
    // PopupMenu does not take ownership, so the menu is held here until the call returns.
    const std::unique_ptr<wxMenu> menu = MakeContextMenu();
    if (menu)
        PopupMenu(menu.get());
}

void ShowSslCertificateManager(SslManagerContext& context, wxWindow* parent)
{
    // ShowModal blocks until the dialog is closed; the temporary is then destroyed, which saves
    // the widths and the sort state.
    SslCertificateListDlg(SslCertificateListDlg::MODE_MANAGER, context, parent).ShowModal();
}

} // namespace KorvaneSsl
