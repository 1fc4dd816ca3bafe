/*
 * Builds the controls and runs the small dialogs shared by the rule and endpoint editors. A
 * typical function converts wx text to std::wstring, lets a function of the Editors namespace
 * decide, and applies the answer to the control. Settings and service come from the
 * EditorEnvironment passed in, and messages go to the shared GUI log. Controls made with new
 * belong to their wx parent, while dialogs live on the stack and finish their modal run before the
 * function returns.
 */
#include "EditingHelpers.h"

#include "EditorEnvironment.h"
#include "EditorSeamsWx.h"
#include "FtpOverHttpNotice.h"
#include "PortText.h"
#include "ProxyCascadeDlg.h"
#include "ProxyDlg.h"
#include "SerialIdentifier.h"
#include "SerialLines.h"
#include "SslSettingsDialog.h"
#include "Theme.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

wxString GetTrafficLogFolder(const Korvane::RuleEndpoint& endpoint)
{
    return wxString(Editors::TrafficLogFolder(endpoint));
}

wxChoice* CreateNetworkAdapterChoice(const std::vector<Editors::NetworkAdapter>& adapters, wxWindow* parent,
                                     wxWindowID id, bool withoutUpnp, const wxPoint& position, const wxSize& size)
{
    // The texts keep the order the model returns. SelectNetworkAdapter addresses entries by
    // position, so sorting or filtering them here would select the wrong one.
    wxArrayString texts;
    for (const std::wstring& text : Editors::AdapterChoiceTexts(adapters, withoutUpnp))
        texts.Add(text);
    // Only the exact default size is replaced; the -1 leaves the height to the toolkit.
    const wxSize chosen = size == wxDefaultSize ? wxSize(200, -1) : size;
    return new wxChoice(parent, id, position, chosen, texts);
}

void SelectNetworkAdapter(const std::wstring& id, std::vector<Editors::NetworkAdapter>& adapters, wxChoice* choice)
{
    // The model may append a record to the caller's vector, and the control is then brought in
    // line, so this must be the vector the choice was built from.
    const Editors::AdapterSelection selection = Editors::SelectAdapter(id, adapters, Editors::GetGuiLog());
    if (selection.index < 0)
        return;
    // The new record is last in the vector, but its entry may not be last in the control. With two
    // records and the router mapping at position 2, the new entry takes position 2 and the mapping
    // moves to 3. Inserting has to come before SetSelection, or index 2 would still name the
    // mapping.
    if (selection.appended)
        choice->Insert(wxString(Editors::AdapterEntryText(adapters.back())),
                       static_cast<unsigned int>(selection.index));
    choice->SetSelection(selection.index);
}

namespace {

// N is deduced from the table, so the loop covers exactly its entries, and a text's place in the
// table is its selection index.
template <std::size_t N>
wxChoice* CreateTextChoice(wxWindow* parent, const wxPoint& position, const wxChar* const (&texts)[N])
{
    wxArrayString entries;
    for (const wxChar* text : texts)
        entries.Add(text);
    wxChoice* choice = new wxChoice(parent, wxID_ANY, position, wxDefaultSize, entries);
    // A new wxChoice has no selection. Index 0 exists because an array cannot be empty.
    choice->SetSelection(0);
    return choice;
}

} // namespace

wxChoice* CreateParityChoice(wxWindow* parent, const wxPoint& position)
{
    return CreateTextChoice(parent, position, Editors::kParityTexts);
}

wxChoice* CreateFlowControlChoice(wxWindow* parent, const wxPoint& position)
{
    return CreateTextChoice(parent, position, Editors::kFlowControlTexts);
}

wxComboBox* CreateSerialLineField(wxWindow* parent, const wxString& value, wxWindowID id)
{
    wxArrayString lines;
    // The lines are listed once, when the field is made. One that appears later is not offered,
    // but it can still be typed because the style lacks wxCB_READONLY.
    for (const std::wstring& line : Editors::ListLocalSerialLines())
        lines.Add(line);
    return new wxComboBox(parent, id, value, wxDefaultPosition, wxDefaultSize, lines, wxCB_DROPDOWN);
}

bool CheckInactiveAdapters(EditorEnvironment& environment, const Korvane::TunnelRule& rule)
{
    return Editors::CheckInactiveAdapters(environment.GetService(), rule, Editors::GetGuiLog());
}

void RestrictPortText(wxTextCtrl* field, wxString& lastValidText)
{
    // The last valid text goes to the model as a wide copy and is written back whether or not the
    // edit is refused. From "80", typing 8 makes "808" the new last valid text, while typing x
    // gives "80x" and puts "80" back with the caret at 2.
    std::wstring lastValid = lastValidText.ToStdWstring();
    const Editors::PortTextEdit edit =
        Editors::RestrictPortTextEdit(field->GetValue().ToStdWstring(), field->GetInsertionPoint(), lastValid);
    lastValidText = lastValid;
    if (edit.restore) {
        // ChangeValue sends no text event, so the handler does not run again for its own change.
        field->ChangeValue(edit.text);
        // Replacing the text moves the caret, so it is placed afterwards.
        field->SetInsertionPoint(edit.caret);
    }
}

uint16_t ParseNetworkPort(const wxString& text)
{
    // The two-argument overload does the parsing, so this is not a recursive call.
    return ParseNetworkPort(text.ToStdWstring(), Editors::GetGuiLog());
}

void ShowFtpOverHttpNotice(EditorEnvironment& environment, wxWindow* parent, const std::string& keySuffix, bool isFtp)
{
    Editors::Settings& settings = environment.GetSettings();
    if (!Editors::IsFtpOverHttpNoticeDue(settings, keySuffix, isFtp))
        return;
    wxDialog notice(parent, wxID_ANY, Editors::kFtpOverHttpNoticeTitle, wxDefaultPosition, wxDefaultSize, wxCAPTION);
    wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);
    wxStaticText* text = new wxStaticText(&notice, wxID_ANY, Editors::kFtpOverHttpNoticeText);
    wxCheckBox* doNotShow = new wxCheckBox(&notice, wxID_ANY, Editors::kFtpOverHttpNoticeCheckBox);
    // The small font is set before GetBestSize is asked, because the wrapping width follows from
    // it: a check box 160 pixels wide wraps the text at 350.
    wxFont small = doNotShow->GetFont();
    small.SetPointSize(7);
    doNotShow->SetFont(small);
    // The text wraps to the width of the check box plus 190 pixels.
    text->Wrap(doNotShow->GetBestSize().GetWidth() + 190);
    main->Add(text, 0, wxALL, 10);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(doNotShow, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer(1);
    // The button reads OK but carries wxID_CANCEL, so the dialog's standard handling of that id
    // closes it, and Escape acts as the same button.
    row->Add(new wxButton(&notice, wxID_CANCEL, L"OK", wxDefaultPosition, wxSize(75, 25)), 0, wxALIGN_CENTER_VERTICAL);
    main->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    notice.SetEscapeId(wxID_CANCEL);
    notice.SetSizerAndFit(main);
    notice.CentreOnParent();
    notice.ShowModal();
    // The result of ShowModal is not needed: the check box state is stored however the notice was
    // closed. The controls still exist here because the dialog is a local.
    Editors::RememberFtpOverHttpNotice(settings, keySuffix, doNotShow->GetValue());
}

namespace {

// The proxy dialogs of the program, for the model's cascade editing.
class ProxyDialogsWx : public Editors::ProxyDialogs
{
public:
    ProxyDialogsWx(EditorEnvironment& environment, wxWindow* parent) : m_environment(environment), m_parent(parent) {}

    // The proxy is replaced only on OK, whereas cascadeRequested is set on every outcome and so
    // carries an answer even when the result is false.
    bool EditProxy(Editors::ProxyInfo& proxy, bool& cascadeRequested) override
    {
        ProxyDlg dialog(m_environment, m_parent, proxy, false);
        const bool ok = dialog.ShowModal() == wxID_OK;
        if (ok)
            proxy = dialog.GetInfo();
        cascadeRequested = dialog.IsCascadeRequested();
        return ok;
    }

    bool EditCascade(Editors::ProxyCascade& cascade) override
    {
        ProxyCascadeDlg dialog(m_environment, m_parent, cascade);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        cascade = dialog.GetProxies();
        return true;
    }

private:
    // Neither is owned, so both must outlive this object; EditHttpProxies keeps it only for one
    // call.
    EditorEnvironment& m_environment;
    wxWindow* m_parent;
};

} // namespace

bool EditHttpProxies(EditorEnvironment& environment, wxWindow* parent, Editors::ProxyCascade& cascade)
{
    ProxyDialogsWx dialogs(environment, parent);
    return Editors::EditProxyCascade(dialogs, cascade);
}

bool EditSslSettings(EditorEnvironment& environment, wxWindow* parent, bool isServer,
                     Korvane::BasicString<wchar_t>& certificateId,
                     Korvane::Collection<Korvane::BasicString<wchar_t>>& remoteCertificateIds)
{
    // The dialog is handed over as a callback, which keeps windows out of the model. It captures
    // by reference, so it may only be called before this function returns.
    return Editors::EditSslEndpointSettings(
        [&](Editors::SslEndpointSettings& settings) {
            return RunSslEndpointSettingsDialog(environment, parent, isServer, settings);
        },
        certificateId, remoteCertificateIds);
}

wxBitmapButton* CreateImageButton(const KorvaneShell::Theme& theme, wxWindow* parent, const char* image,
                                  const char* disabledImage, const wxString& tooltip)
{
    // These are locals, but wxBitmap shares its data by reference count, so the button keeps its
    // images.
    wxBitmap bitmap;
    wxBitmap disabled;
    theme.GetImage(bitmap, image);
    theme.GetImage(disabled, disabledImage);
    wxBitmapButton* button = new wxBitmapButton(parent, wxID_ANY, bitmap);
    button->SetBitmapDisabled(disabled);
    button->SetToolTip(tooltip);
    return button;
}
