/*
 * Runs the modal editor of one rule endpoint, with a reading and a writing channel. The
 * constructor copies the endpoint, loads form values from it, builds the controls and lays them
 * out. From then on the controls hold the state: a handler adjusts them and calls UpdateLayout,
 * which gathers a form and asks the model what to show. OK validates the fields and lets
 * ConfirmEndpoint commit the form to m_endpoint, while Cancel skips that step.
 */
#include "EndpointDlg.h"

#include "AdapterList.h"
#include "EditorEnvironment.h"
#include "EditorSeamsWx.h"
#include "EndpointDlgChannel.h"
#include "HandlerGuard.h"
#include "RouterStatus.h"
#include "Validators.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

namespace {

const int kMargin = 10;
const int kLabelGap = 3;
const wxSize kMinimumSize(535, 550);

// The input side is decided first, so an FTP tunnel's input gets the general input title; only the
// output side has a title of its own for FTP.
wxString MakeTitle(bool isInput, bool isFtp)
{
    if (isInput)
        return L"Tunnel input endpoint setup";
    return isFtp ? L"FTP server setup" : L"Tunnel output new endpoint setup";
}

Korvane::RuleEndpoint CopyOrCreate(const Korvane::RuleEndpoint* endpoint)
{
    return endpoint ? Korvane::RuleEndpoint(*endpoint) : Korvane::RuleEndpoint();
}

// The result is written only on OK. The dialog calls this through m_chooseFolder, so another
// function can take its place.
bool ChooseFolderWithDialog(wxWindow* parent, const wxString& start, wxString& chosen)
{
    wxDirDialog dialog(parent, L"Choose a folder", start);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    chosen = dialog.GetPath();
    return true;
}

} // namespace

EndpointDlg::EndpointDlg(EditorEnvironment& environment, wxWindow* parent, bool isInput, bool isFtp)
    : EndpointDlg(environment, parent, nullptr, isInput, isFtp)
{
}

EndpointDlg::EndpointDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::RuleEndpoint& endpoint,
                         bool isInput, bool isFtp)
    : EndpointDlg(environment, parent, &endpoint, isInput, isFtp)
{
}

// A null endpoint means a new one. It counts as changed from the start, which decides the result
// of OnOk.
EndpointDlg::EndpointDlg(EditorEnvironment& environment, wxWindow* parent, const Korvane::RuleEndpoint* endpoint,
                         bool isInput, bool isFtp)
    : wxDialog(parent, wxID_ANY, MakeTitle(isInput, isFtp), wxDefaultPosition, kMinimumSize),
      m_environment(environment), m_role{isInput, isFtp}, m_endpoint(CopyOrCreate(endpoint)),
      m_isChanged(endpoint == nullptr), m_chooseFolder(ChooseFolderWithDialog)
{
    // The adapter list has to be ready first, because LoadEndpoint below receives it.
    m_adapters = Editors::DialogAdapterList(environment.GetService().GetNetworkAdapters(true));
    // A new endpoint goes in as null, although m_endpoint already holds a default one, so that the
    // model can tell it from an existing endpoint. The result is kept because ValidateFields and
    // OnOk need the loaded values again.
    m_loaded.reset(new Editors::LoadedEndpoint(Editors::LoadEndpoint(
        endpoint ? &m_endpoint : nullptr, m_role, environment.GetSettings(), m_adapters, Editors::GetGuiLog())));
    {
        wxWindowUpdateLocker frozen(this);
        CreateControls(*m_loaded);
    }
    // An endpoint that opens split already has its own writing type, so the one-time copy in
    // OnSeparation is armed only when the dialog opens joined.
    m_isSplitPending = !IsSplit();
    UpdateLayout();
    CentreOnParent();
}

// Members are destroyed after this body but before the wxDialog base, which would otherwise delete
// the child windows only after m_channels is gone.
EndpointDlg::~EndpointDlg()
{
    // The channels' handlers must not outlive them while the windows go.
    DestroyChildren();
}

void EndpointDlg::CreateControls(const Editors::LoadedEndpoint& loaded)
{
    m_content = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* separation = new wxBoxSizer(wxHORIZONTAL);
    m_separationLabel = new wxStaticText(this, wxID_ANY, L"Reading and writing:");
    // IsSplit tests for position 1, so the order of these two texts is part of the logic.
    wxArrayString forms;
    forms.Add(L"one endpoint");
    forms.Add(L"I/O channels separation");
    m_separation = new wxChoice(this, ID_SEPARATION, wxDefaultPosition, wxDefaultSize, forms);
    m_separation->SetSelection(Editors::ShowsWritingChannel(loaded.form, m_role) ? 1 : 0);
    separation->Add(m_separationLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kLabelGap);
    separation->Add(m_separation, 1, wxALIGN_CENTER_VERTICAL);
    m_content->Add(separation, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kMargin);

    // Index 0 is the reading channel and index 1 the writing one. GetForm, ValidateFields and the
    // "1 - side" in OnActionChoice rely on this order.
    m_channels[0].reset(new ChannelControls(*this, true, loaded.form.read));
    m_channels[1].reset(new ChannelControls(*this, false, loaded.form.write));
    for (const std::unique_ptr<ChannelControls>& channel : m_channels)
        m_content->Add(channel->GetSizer(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kMargin);

    m_content->Add(CreateControlLog(loaded.form), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kMargin);
    m_content->AddStretchSpacer(1);

    // This call creates the buttons, so the FindWindow lookups must come after it.
    wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP);
    FindWindow(wxID_OK)->SetToolTip(L"Save changes and close dialog.");
    FindWindow(wxID_CANCEL)->SetToolTip(L"Discard changes and close dialog.");
    m_content->Add(buttons, 0, wxEXPAND | wxALL, kMargin);

    // The handlers run long after this loop, so they capture side and choice by value and look the
    // channel up again through m_channels.
    for (int side = 0; side < 2; ++side) {
        ChannelControls& channel = *m_channels[side];
        for (wxChoice* choice : {channel.type, channel.protocol})
            choice->Bind(wxEVT_CHOICE,
                         [this](wxCommandEvent&) { KorvaneShell::RunGuarded([this] { UpdateLayout(); }); });
        for (wxChoice* choice : {channel.tcpAction, channel.udpAction})
            choice->Bind(wxEVT_CHOICE, [this, side, choice](wxCommandEvent&) {
                KorvaneShell::RunGuarded([this, side, choice] { OnActionChoice(side, choice); });
            });
        channel.adapter->Bind(wxEVT_CHOICE, [this, side](wxCommandEvent&) {
            KorvaneShell::RunGuarded([this, side] { OnAdapterChoice(side); });
        });
    }
    m_separation->Bind(wxEVT_CHOICE, &EndpointDlg::OnSeparation, this);
    m_log->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { KorvaneShell::RunGuarded([this] { UpdateLogControls(); }); });
    m_browse->Bind(wxEVT_BUTTON, &EndpointDlg::OnBrowse, this);
    Bind(wxEVT_BUTTON, &EndpointDlg::OnOk, this, wxID_OK);
    // The close box and Escape come here too, as a click on Cancel.
    Bind(wxEVT_BUTTON, &EndpointDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &EndpointDlg::OnHelp, this, wxID_HELP);

    SetMinSize(kMinimumSize);
    SetSizer(m_content);
}

wxSizer* EndpointDlg::CreateControlLog(const Editors::EndpointForm& form)
{
    wxStaticBoxSizer* logging = new wxStaticBoxSizer(wxVERTICAL, this, L"Logging");
    // The controls are children of the static box, not of the dialog. ValidateFields uses that
    // parent to check this group alone.
    wxWindow* box = logging->GetStaticBox();
    m_log =
        new wxCheckBox(box, ID_LOG, m_role.isInput ? L"Log input data into a file" : L"Log output data into a file");
    m_log->SetToolTip(m_role.isInput ? L"Turn it on, if you want to save received data into a file."
                                     : L"Turn it on, if you want to save sent data into a file.");
    m_log->SetValue(form.logEnabled);
    logging->Add(m_log, 0, wxALL, 5);

    wxBoxSizer* folder = new wxBoxSizer(wxHORIZONTAL);
    m_logFolderLabel = new wxStaticText(box, ID_LOG_FOLDER_LABEL, L"Log folder:");
    // The validator is given the check box, so m_log must be created before this field.
    m_logFolder = new wxTextCtrl(box, ID_LOG_FOLDER, wxString(form.logFolder), wxDefaultPosition, wxDefaultSize, 0,
                                 LogFolderValidator(m_log));
    m_browse = new wxButton(box, ID_LOG_BROWSE, L"Browse...");
    m_browse->SetToolTip(L"Folder path for logged data packets.");
    folder->Add(m_logFolderLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kLabelGap);
    folder->Add(m_logFolder, 1, wxALIGN_CENTER_VERTICAL);
    folder->Add(m_browse, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    logging->Add(folder, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    // Sets the initial enabled state, which needs the label, field and button to exist already.
    UpdateLogControls();
    return logging;
}

wxString EndpointDlg::GetHelpTopic() const
{
    if (!m_role.isFtp)
        return L"dialogs/custom-endpoint";
    return m_role.isInput ? L"dialogs/ftp-tunnel-input" : L"dialogs/ftp-server-setup";
}

bool EndpointDlg::IsSplit() const
{
    // An FTP endpoint counts as joined whatever the choice holds.
    return !m_role.isFtp && m_separation->GetSelection() == 1;
}

Editors::EndpointForm EndpointDlg::GetForm() const
{
    // Both channels are read even while the writing one is hidden; form.split tells the model
    // whether the dialog is split.
    Editors::EndpointForm form;
    form.split = IsSplit();
    form.read = m_channels[0]->GetForm();
    form.write = m_channels[1]->GetForm();
    form.logEnabled = m_log->GetValue();
    form.logFolder = m_logFolder->GetValue().ToStdWstring();
    return form;
}

void EndpointDlg::UpdateLayout()
{
    // The rows to show depend on the current selections, so a handler must finish changing the
    // controls before it calls this method.
    const Editors::EndpointForm form = GetForm();
    const bool separationShown = Editors::ShowsSeparationRow(m_role);
    m_separationLabel->Show(separationShown);
    m_separation->Show(separationShown);
    const bool split = Editors::ShowsWritingChannel(form, m_role);
    // Showing a sizer recursively turns on everything inside it, so ShowRows has to follow and
    // pick the rows. For a hidden writing channel it is skipped, which leaves all of that channel
    // hidden.
    m_content->Show(m_channels[1]->GetSizer(), split, true);
    m_channels[0]->ShowRows(Editors::VisibleRows(form.read, m_role), split);
    if (split)
        m_channels[1]->ShowRows(Editors::VisibleRows(form.write, m_role), split);
    for (const std::unique_ptr<ChannelControls>& channel : m_channels)
        channel->UpdateAdapterToolTip();
    Layout();
    Fit();
    // This may wait for a router, so it comes after the rows are in place.
    UpdateExternalIp();
}

void EndpointDlg::UpdateExternalIp()
{
    Editors::Service& service = m_environment.GetService();
    for (const std::unique_ptr<ChannelControls>& channel : m_channels) {
        wxTextCtrl* field = channel->GetEmptyExternalIp();
        if (field == nullptr)
            continue;
        // A router lookup takes long: once per dialog, unless the service keeps no answer at all.
        if (!m_isUpnpStatusRequested || !service.GetCachedUpnpStatus()) {
            // The first empty field asks the router. A second channel or a later layout then finds
            // the flag set and uses the cached answer, and asks again only if the cache holds
            // nothing.
            std::wstring externalAddress;
            std::wstring localAddress;
            if (!service.GetUpnpStatus(externalAddress, localAddress))
                Editors::GetGuiLog().Warning(Editors::kNoRouterMessage);
            // Set after a failed lookup too, so that a failure the service has cached brings
            // neither another wait nor another warning.
            m_isUpnpStatusRequested = true;
        }
        // The text shown comes from the cache, not from externalAddress, so it is the same whether
        // or not a lookup just ran. A missing and an empty answer both show as unknown.
        const std::optional<std::wstring> address = service.GetCachedUpnpStatus();
        field->ChangeValue(address && !address->empty() ? wxString(*address) : wxString(L"unknown"));
    }
}

void EndpointDlg::UpdateLogControls()
{
    const bool enable = m_log->GetValue();
    m_logFolderLabel->Enable(enable);
    m_logFolder->Enable(enable);
    m_browse->Enable(enable);
}

void EndpointDlg::OnActionChoice(int side, wxChoice* source)
{
    // TCP and UDP have separate action choices that must agree, so the selection is copied to both
    // before IsAccepting is asked. SetSelection sends no event, so this handler does not run
    // again. If side 1 is set to accept, channel 0 stops accepting and channel 1 loses its
    // proxies.
    ChannelControls& channel = *m_channels[side];
    const int selection = source->GetSelection();
    channel.tcpAction->SetSelection(selection);
    channel.udpAction->SetSelection(selection);
    // Only one channel accepts, and an accepting one goes through no proxy.
    if (channel.IsAccepting()) {
        m_channels[1 - side]->SetAccepting(false);
        channel.ClearProxies();
    }
    UpdateLayout();
}

void EndpointDlg::OnAdapterChoice(int side)
{
    ChannelControls& channel = *m_channels[side];
    const Editors::NetworkAdapter* adapter = channel.GetSelectedAdapter();
    // An adapter without an IP address counts as inactive. This only warns; the selection stays.
    if (adapter != nullptr && adapter->ipAddress.empty())
        Editors::GetGuiLog().Warning(Editors::kSelectedInactiveAdapterMessage);
    UpdateLayout();
    // UpdateLayout refreshes the tooltips of both channels, so this one must be set after it to
    // last.
    channel.adapter->SetToolTip(channel.adapter->GetStringSelection());
}

void EndpointDlg::OnSeparation(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        // The first split shows the writing channel with the reading one's type.
        if (m_isSplitPending && IsSplit()) {
            // Done once only: after joining and splitting again, the writing channel keeps the
            // type chosen for it since. The copy comes before UpdateLayout, which picks the rows
            // by type.
            m_channels[1]->type->SetSelection(m_channels[0]->type->GetSelection());
            m_isSplitPending = false;
        }
        UpdateLayout();
    });
}

void EndpointDlg::OnBrowse(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        wxString chosen;
        if (m_chooseFolder(this, m_logFolder->GetValue(), chosen))
            m_logFolder->SetValue(chosen);
    });
}

bool EndpointDlg::ValidateFields()
{
    const Editors::EndpointForm form = GetForm();
    // Both arrays use the side order of m_channels, so one index fits all three. The first channel
    // that fails ends the check, and a channel the model does not want checked is passed over.
    const Editors::ChannelForm* forms[] = {&form.read, &form.write};
    const Editors::LoadedChannel* loaded[] = {&m_loaded->read, &m_loaded->write};
    for (int side = 0; side < 2; ++side)
        if (Editors::NeedsFieldChecks(*forms[side], *loaded[side]) && !m_channels[side]->Validate())
            return false;
    // The parent is the logging box, so this validates only the controls inside it, not the
    // channels again.
    return m_logFolder->GetParent()->Validate();
}

void EndpointDlg::OnOk(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        if (!ValidateFields())
            return;
        // The form is gathered anew after validation. A refusal keeps the dialog open with the
        // user's input; the other two results close it.
        switch (Editors::ConfirmEndpoint(GetForm(), *m_loaded, m_role, m_adapters, m_endpoint,
                                         m_environment.GetSettings(), Editors::GetGuiLog())) {
        case Editors::ConfirmResult::Refused:
            return;
        case Editors::ConfirmResult::Committed:
            m_isChanged = true;
            break;
        case Editors::ConfirmResult::Unchanged:
            break;
        }
        // An existing endpoint confirmed without a change ends with wxID_CANCEL, so the caller
        // sees nothing to store. A new one ends with wxID_OK even when the model reports
        // Unchanged, because m_isChanged started true.
        EndModal(m_isChanged ? wxID_OK : wxID_CANCEL);
    });
}

void EndpointDlg::OnCancel(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        // This checks m_endpoint rather than the form, so edits left in the controls play no part,
        // and the dialog closes whatever the check reports.
        Editors::CheckEndpointAdapter(m_endpoint, m_adapters, Editors::GetGuiLog());
        EndModal(wxID_CANCEL);
    });
}

void EndpointDlg::OnHelp(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { m_environment.ShowHelp(GetHelpTopic()); });
}
