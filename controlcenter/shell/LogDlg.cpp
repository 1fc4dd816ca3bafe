/*
 * Shows the service log in a list, with a level choice, copying and saving. The model loads or
 * follows the log and returns a Change, which ShowChange applies so that a list row and a model
 * row keep the same index; copying, saving and opening a record rely on that match. Closing only
 * queues an event to the parent, which destroys the dialog. The window's rectangle is read in the
 * constructor and written back in the destructor.
 */
#include "LogDlg.h"

#include "Config.h"

#include <Korvane/Exceptions.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <exception>

wxDEFINE_EVENT(KORVANE_LOG_DLG_EVENT, KorvaneShell::LogDlg::Event);

namespace KorvaneShell {

namespace LogKeys {
const char kX[] = "/Log/Window/Position/X";
const char kY[] = "/Log/Window/Position/Y";
const char kWidth[] = "/Log/Window/Size/Width";
const char kHeight[] = "/Log/Window/Size/Height";
} // namespace LogKeys

namespace {

enum
{
    ID_LIST = 5999,
    ID_COPY = 6000,
    ID_SAVE = 6001,
    ID_LEVEL_LABEL = 6002,
    ID_LEVEL = 6003
};

// These menu ids repeat numbers of the control ids above. They do not clash because the buttons
// are bound by wxEVT_BUTTON and the menu items by wxEVT_MENU.
enum
{
    ID_COPY_SELECTED = 5999,
    ID_COPY_ALL = 6000,
    ID_SAVE_SELECTED = 6001,
    ID_SAVE_ALL = 6002
};

const int kBorder = 10;
const wxSize kButtonSize(75, 25);

const char kDebuggingWarning[] =
    "Debugging information can increase the use of system resources. Use it if you really need this "
    "information. The logging level will be set to \"full\" at the next system startup.";

// The rows and FitColumns both take their font from here, so the measured widths match the text as
// drawn.
wxFont RowFont(const wxWindow& window, bool isBold)
{
    wxFont font = window.GetFont();
    font.SetFamily(wxFONTFAMILY_SWISS);
    if (isBold)
        font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

// One record in full: its time and its whole message, coloured like its row.
void ShowRecord(wxWindow* parent, const LogRow& row)
{
    const LogRowStyle style = LogRowStyleOf(row.level);
    wxDialog dialog(parent, wxID_ANY, style.levelText, wxDefaultPosition, wxDefaultSize, wxCAPTION);
    const int gap = 4;
    wxBoxSizer* timeRow = new wxBoxSizer(wxHORIZONTAL);
    timeRow->Add(new wxStaticText(&dialog, wxID_ANY, "Time:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    timeRow->Add(new wxTextCtrl(&dialog, wxID_ANY, row.time, wxDefaultPosition, wxDefaultSize, wxTE_READONLY), 1);
    wxTextCtrl* message = new wxTextCtrl(&dialog, wxID_ANY, row.message, wxDefaultPosition, wxSize(350, 150),
                                         wxTE_READONLY | wxTE_MULTILINE);
    message->SetMinSize(wxSize(350, 150));
    message->SetFont(RowFont(*message, style.isBold));
    // A colour that is not set in the style leaves the control's own colour in place.
    if (style.background.IsOk())
        message->SetBackgroundColour(style.background);
    if (style.text.IsOk())
        message->SetForegroundColour(style.text);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(timeRow, 0, wxEXPAND | wxALL, gap);
    column->Add(message, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
    column->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALIGN_CENTER | wxALL, gap);
    dialog.SetSizerAndFit(column);
    dialog.CentreOnParent();
    // The controls hold their own copies of the text by now, so row is not read while the dialog
    // is open.
    dialog.ShowModal();
}

} // namespace

LogDlg::Event::Event() : wxNotifyEvent(KORVANE_LOG_DLG_EVENT, 0)
{
}

// m_model is built from *m_source, so the class must declare m_source first: members are
// initialized in declaration order, whatever the order written here.
LogDlg::LogDlg(wxWindow* parent, std::unique_ptr<LogSource> source, Config& config)
    : wxDialog(parent, wxID_ANY, "Korvane service log", wxDefaultPosition, wxSize(650, 400),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER),
      m_source(std::move(source)),
      m_model(*m_source),
      m_config(config)
{
    SetMinSize(wxSize(500, 300));
    m_list = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_NO_HEADER | wxLC_NO_SORT_HEADER | wxLC_HRULES | wxLC_VRULES,
                            wxDefaultValidator, "listCtrl");
    m_list->InsertColumn(0, wxString(), wxLIST_FORMAT_RIGHT);
    m_list->InsertColumn(1, wxString(), wxLIST_FORMAT_RIGHT);
    m_list->InsertColumn(2, wxString(), wxLIST_FORMAT_LEFT);
    wxButton* copy = new wxButton(this, ID_COPY, "Copy", wxDefaultPosition, kButtonSize);
    wxButton* save = new wxButton(this, ID_SAVE, "Save", wxDefaultPosition, kButtonSize);
    wxStaticText* label = new wxStaticText(this, ID_LEVEL_LABEL, "Loggin level:");
    wxArrayString levels;
    for (const char* text : kLogLevelChoices)
        levels.Add(text);
    m_choice = new wxChoice(this, ID_LEVEL, wxDefaultPosition, wxDefaultSize, levels);
    wxButton* close = new wxButton(this, wxID_CANCEL, "Close", wxDefaultPosition, kButtonSize);

    // A LocalException from reading the level is only logged, so the dialog still opens, with the
    // level the model reports as shown.
    try {
        m_model.ReadLevel();
    } catch (const Korvane::LocalException& error) {
        wxLogError("%s", wxString(error.GetWhat()));
    }
    m_choice->SetSelection(m_model.GetShownLevel());

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(copy, 0, wxALIGN_CENTER_VERTICAL);
    buttons->Add(save, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kBorder);
    buttons->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kBorder);
    buttons->Add(m_choice, 0, wxALIGN_CENTER_VERTICAL);
    buttons->AddStretchSpacer();
    buttons->Add(close, 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_list, 1, wxEXPAND | wxALL, kBorder);
    column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
    SetSizer(column);

    const long x = config.ReadLong(LogKeys::kX, 0);
    const long y = config.ReadLong(LogKeys::kY, 0);
    // A missing key reads as 0, and a 0 in either coordinate leaves the default placement.
    if (x != 0 && y != 0)
        Move(x, y);
    const long width = config.ReadLong(LogKeys::kWidth, 0);
    const long height = config.ReadLong(LogKeys::kHeight, 0);
    if (width != 0 && height != 0)
        SetSize(wxSize(width, height));

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PopUp(true, false); }, ID_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PopUp(false, true); }, ID_SAVE);
    Bind(wxEVT_BUTTON,
         [this](wxCommandEvent& event) {
             // Skip lets wxDialog's own Cancel handling run too, which ends a modal dialog or
             // hides a modeless one.
             QueueClosing();
             event.Skip();
         },
         wxID_CANCEL);
    Bind(wxEVT_CHOICE, &LogDlg::OnLevelChosen, this, ID_LEVEL);
    // The binding covers a range of ids, so the four menu ids must stay consecutive, with
    // ID_COPY_SELECTED lowest and ID_SAVE_ALL highest.
    Bind(wxEVT_MENU, &LogDlg::OnMenu, this, ID_COPY_SELECTED, ID_SAVE_ALL);
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { PopUp(true, true); });
    Bind(wxEVT_CHAR_HOOK, &LogDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &LogDlg::OnClose, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &LogDlg::OnActivated, this);

    // Comes after the controls are made, because ShowChange fills the list's columns and may set
    // the level choice.
    ShowChange(m_model.Load());
}

// A maximized or iconized rectangle is not written, so the last stored one stays. The config given
// to the constructor is used here and must outlive the dialog.
LogDlg::~LogDlg()
{
    if (IsMaximized() || IsIconized())
        return;
    const wxRect rect = GetRect();
    m_config.Write(LogKeys::kX, rect.x);
    m_config.Write(LogKeys::kY, rect.y);
    m_config.Write(LogKeys::kWidth, rect.width);
    m_config.Write(LogKeys::kHeight, rect.height);
}

void LogDlg::OnLogSizeChanged()
{
    ShowChange(m_model.Follow());
}

// Brings the list in line with the model, which has already changed: dropped rows leave at the
// front, then the model's last appended rows are added at the end. With 100 rows shown, 10 dropped
// and 15 appended, the list shrinks to 90, the model holds 105, and indexes 90 to 104 are
// inserted. After a rebuild the list starts empty, so appended must count every model row for the
// two to match.
void LogDlg::ShowChange(const ServiceLogModel::Change& change)
{
    // Nothing new: the user's scroll position stays.
    if (!change.isRebuilt && change.dropped == 0 && change.appended == 0)
        return;
    const wxWindowUpdateLocker frozen(m_list);
    if (change.isRebuilt) {
        m_list->DeleteAllItems();
    } else {
        // Index 0 each time, because the remaining rows move up after a removal.
        for (std::size_t i = 0; i < change.dropped; ++i)
            m_list->DeleteItem(0);
    }
    const std::deque<LogRow>& rows = m_model.GetRows();
    // appended must not exceed rows.size(): the subtraction is unsigned and would wrap to a huge
    // index, and no row would be added.
    for (std::size_t index = rows.size() - change.appended; index < rows.size(); ++index) {
        const LogRow& row = rows[index];
        const LogRowStyle style = LogRowStyleOf(row.level);
        const long item = m_list->InsertItem(m_list->GetItemCount(), style.levelText);
        m_list->SetItem(item, 1, row.time);
        m_list->SetItem(item, 2, row.message);
        // FitColumns reads the level back from the item data to choose the font for measuring.
        m_list->SetItemData(item, row.level);
        m_list->SetItemFont(item, RowFont(*m_list, style.isBold));
        if (style.background.IsOk())
            m_list->SetItemBackgroundColour(item, style.background);
        if (style.text.IsOk())
            m_list->SetItemTextColour(item, style.text);
    }
    if (change.isRebuilt)
        m_choice->SetSelection(m_model.GetShownLevel());
    FitColumns();
    if (m_list->GetItemCount() > 0)
        m_list->EnsureVisible(m_list->GetItemCount() - 1);
}

// The list's own fit measures every row in its default font; bold rows need their own measure.
void LogDlg::FitColumns()
{
    const int padding = 16;
    wxClientDC dc(m_list);
    const wxFont fonts[] = {RowFont(*m_list, false), RowFont(*m_list, true)};
    for (int column = 0; column < 3; ++column) {
        // An empty list leaves 0 here, so the column gets the padding alone; a widest text of 120
        // pixels gives 136.
        int width = 0;
        for (long item = 0; item < m_list->GetItemCount(); ++item) {
            dc.SetFont(fonts[LogRowStyleOf(static_cast<unsigned>(m_list->GetItemData(item))).isBold ? 1 : 0]);
            width = std::max(width, dc.GetTextExtent(m_list->GetItemText(item, column)).x);
        }
        m_list->SetColumnWidth(column, width + padding);
    }
}

// Takes the text from the model's records, not from the cells, using the list index for both. The
// loop ends at the shorter of the two, and the result is empty when only selected rows are wanted
// and none is.
wxString LogDlg::RowsText(bool isSelectedOnly) const
{
    wxString text;
    const std::deque<LogRow>& rows = m_model.GetRows();
    for (long item = 0; item < m_list->GetItemCount() && static_cast<std::size_t>(item) < rows.size(); ++item)
        if (!isSelectedOnly || m_list->GetItemState(item, wxLIST_STATE_SELECTED) != 0)
            text += LogRowText(rows[static_cast<std::size_t>(item)]);
    return text;
}

std::unique_ptr<wxMenu> LogDlg::MakeMenu(bool hasCopy, bool hasSave) const
{
    const bool hasSelection = m_list->GetSelectedItemCount() > 0;
    std::unique_ptr<wxMenu> menu(new wxMenu());
    if (hasCopy) {
        menu->Append(ID_COPY_SELECTED, "Copy Selected")->Enable(hasSelection);
        menu->Append(ID_COPY_ALL, "Copy All");
    }
    if (hasSave) {
        menu->Append(ID_SAVE_SELECTED, "Save Selected")->Enable(hasSelection);
        menu->Append(ID_SAVE_ALL, "Save All");
    }
    return menu;
}

void LogDlg::PopUp(bool hasCopy, bool hasSave)
{
    // PopupMenu returns only after the menu has closed, so this local can own it.
    const std::unique_ptr<wxMenu> menu = MakeMenu(hasCopy, hasSave);
    PopupMenu(menu.get());
}

void LogDlg::Copy(bool isSelectedOnly)
{
    if (!wxTheClipboard->Open())
        return;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(RowsText(isSelectedOnly)));
    wxTheClipboard->Close();
    // X11's clipboard is the program's own and empties when it ends; a clipboard manager, when there is
    // one, takes the text over now.
    wxTheClipboard->Flush();
}

void LogDlg::Save(bool isSelectedOnly)
{
    wxFileDialog dialog(this, "Choose a file", wxString(), wxString(),
                        "All files (*.*)|*.*|Text files (*.txt)|*.txt|Log files (*.log)|*.log;",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString path = dialog.GetPath();
    // The text is collected after the file dialog closes, so Save All includes rows added while it
    // was open.
    if (!SaveLogText(path.utf8_string(), RowsText(isSelectedOnly)))
        wxLogError("%s", "Could not create file \"" + path + "\".");
}

// Queued rather than processed at once, so the parent does not destroy the dialog inside the
// dialog's own button or close handler. wxQueueEvent takes ownership of the event; without a
// parent nothing is sent.
void LogDlg::QueueClosing()
{
    if (GetParent() != nullptr)
        wxQueueEvent(GetParent()->GetEventHandler(), new Event());
}

void LogDlg::OnLevelChosen(wxCommandEvent& event)
{
    try {
        const kors__LogLevel level = LogLevelOfChoice(event.GetString());
        if (level == LOG_LEVEL_DEBUG)
            wxMessageBox(kDebuggingWarning, "Message", wxOK | wxCENTRE, this);
        // Reached only after the debug warning is dismissed; that box has just an OK button, so it
        // informs and cannot cancel the change. If ChooseLevel throws, ShowChange is not called
        // and the list stays as it was.
        ShowChange(m_model.ChooseLevel(level));
    } catch (const Korvane::LocalException& error) {
        wxLogError("%s", wxString(error.GetWhat()));
    } catch (const std::exception& error) {
        wxLogError("%s", wxString::FromUTF8(error.what()));
    }
}

void LogDlg::OnMenu(wxCommandEvent& event)
{
    try {
        switch (event.GetId()) {
        case ID_COPY_SELECTED:
        case ID_COPY_ALL:
            Copy(event.GetId() == ID_COPY_SELECTED);
            break;
        case ID_SAVE_SELECTED:
        case ID_SAVE_ALL:
            Save(event.GetId() == ID_SAVE_SELECTED);
            break;
        }
    } catch (const std::exception& error) {
        wxLogError("%s", wxString::FromUTF8(error.what()));
    }
}

// The hook sees keys before the focused control does, so Escape and F2 close the dialog from the
// list or the choice alike. Other keys must be skipped, or the controls would not get them.
void LogDlg::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE || event.GetKeyCode() == WXK_F2)
        Close();
    else
        event.Skip();
}

// The event is not skipped, which keeps wxDialog's default close handler from running; that one
// simulates a Cancel click and would queue a second closing event.
void LogDlg::OnClose(wxCloseEvent&)
{
    // The parent destroys the dialog when the event arrives.
    QueueClosing();
}

void LogDlg::OnActivated(wxListEvent&)
{
    // The search from -1 finds the first selected row; with none selected it returns -1 and
    // nothing opens.
    const long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item >= 0 && static_cast<std::size_t>(item) < m_model.GetRows().size())
        ShowRecord(this, m_model.GetRows()[static_cast<std::size_t>(item)]);
}

} // namespace KorvaneShell
