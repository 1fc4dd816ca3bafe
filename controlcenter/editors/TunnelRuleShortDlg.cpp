/*
 * Drives the short rule dialog: it fills a form of start values, shows the pages that fit, and
 * turns the controls back into a rule. For an edited rule the form is read from the working rule
 * in CreateControls; a new rule keeps the form's defaults apart from a type taken from the
 * settings. The controls are built from that form, and UpdatePage then shows what belongs to the
 * current step and the selected type. An OK press reaches OnNext, which turns the page or checks
 * the fields before the base class may save. GetForm gathers the fields for both the check and
 * Save.
 */
#include "TunnelRuleShortDlg.h"

#include "EditingHelpers.h"
#include "EditorEnvironment.h"
#include "EditorSeamsWx.h"
#include "HandlerGuard.h"
#include "WizardLoad.h"
#include "WizardRule.h"
#include "WizardSave.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// Counted from above wxID_HIGHEST so that neither button can collide with a stock id such as
// wxID_OK in the event table.
enum
{
    ID_PREVIOUS = wxID_HIGHEST + 201,
    ID_ADVANCED_MODE
};

// The vertical border above the content in the rule dialog's layout, which the general panel's row
// carries in step 1 only.
const int kContentBorder = 12;
// Equals the width of the description control built on the type page; a wider wrap would let lines
// run past that control.
const int kDescriptionWidth = 160;

std::vector<std::wstring> Texts(const Korvane::Collection<Korvane::BasicString<wchar_t>>& collection)
{
    std::vector<std::wstring> texts;
    for (uint32_t index = 0; index < collection.GetSize(); ++index)
        texts.push_back(collection[index].GetCStr());
    return texts;
}

// Brings the form's certificate strings into the collection type that the SSL settings dialog
// edits. Texts makes the reverse conversion when GetForm reads them back.
Editors::SslEndpointSettings SslValues(const Editors::WizardSide& side)
{
    Editors::SslEndpointSettings values;
    values.certificateId = side.certificate.c_str();
    for (const std::wstring& id : side.remoteCertificates)
        values.remoteCertificateIds.Append(id.c_str());
    return values;
}

} // namespace

// This table is searched before the base class's, so OnNext sees an OK press first and can hold it
// back by not skipping the event.
wxBEGIN_EVENT_TABLE(TunnelRuleShortDlg, RuleDlg)
    EVT_BUTTON(wxID_OK, TunnelRuleShortDlg::OnNext)
    EVT_TEXT_ENTER(wxID_ANY, TunnelRuleShortDlg::OnNext)
    EVT_BUTTON(ID_PREVIOUS, TunnelRuleShortDlg::OnPrevious)
    EVT_BUTTON(ID_ADVANCED_MODE, TunnelRuleShortDlg::OnAdvancedMode)
wxEND_EVENT_TABLE()

TunnelRuleShortDlg::TunnelRuleShortDlg(EditorEnvironment& environment, wxWindow* parent)
    : RuleDlg(Editors::WizardTitle(true, false), environment, parent)
{
    // GetTunnelRule casts the working rule without a check, so the rule set here has to be a
    // TunnelRule.
    SetRule(std::unique_ptr<Korvane::Rule>(new Korvane::TunnelRule()));
    // The form's adapterIndex is a position in this list. The adapter choice, the identifier check
    // and Save all rely on it, so the list must not change while the dialog is open.
    m_adapters = Editors::DialogAdapterList(environment.GetService().GetNetworkAdapters(true));
    m_form.type = Editors::InitialWizardType(environment.GetSettings());
}

TunnelRuleShortDlg::TunnelRuleShortDlg(EditorEnvironment& environment, wxWindow* parent,
                                       const Korvane::TunnelRule& rule)
    : RuleDlg(Editors::WizardTitle(false, IsFtpTunnel(rule)), environment, parent, rule)
{
    m_adapters = environment.GetService().GetNetworkAdapters(true);
}

bool TunnelRuleShortDlg::IsRuleSupported(const Korvane::TunnelRule& rule)
{
    return Editors::IsWizardRule(rule);
}

void TunnelRuleShortDlg::Load()
{
    m_form = Editors::ReadWizardRule(GetTunnelRule(), m_adapters, Editors::GetGuiLog());
}

// The form has to be complete before the base class runs, because the page builders copy their
// start values from m_form. Sizing and the first UpdatePage come afterwards, since they need the
// finished controls.
void TunnelRuleShortDlg::CreateControls()
{
    if (!IsNewRule())
        Load();
    m_inputSsl.values = SslValues(m_form.input);
    m_destinationSsl.values = SslValues(m_form.destination);
    m_proxies = m_form.proxies;
    m_lastValidInputPort = m_form.input.port;
    m_lastValidDestinationPort = m_form.destination.port;
    RuleDlg::CreateControls();
    if (IsNewRule())
        EqualizePages();
    UpdatePage();
    // Comes after UpdatePage, which may change the dialog's size and so would leave it off centre.
    CentreOnParent(wxBOTH);
}

void TunnelRuleShortDlg::EqualizePages()
{
    wxWindow* general = GetGeneralPanel();
    const wxSize generalSize = general->GetBestSize();
    const int fillerHeight = m_filler->GetBestSize().GetHeight();
    // Step 1 stacks the general panel (with the content's border), the type page and the filler; step 2
    // one page of fields. The type page's own height counts too, so neither step can outgrow the other.
    const int stepOneExtra = generalSize.GetHeight() + kContentBorder + fillerHeight;
    // For example, a general panel 100 high plus the border of 12 and a filler of 8 gives 120
    // extra. A type page of 180 then makes step 1 300 high; if the network page needs 340, that
    // wins, and the type page below gets 340 - 120 = 220.
    wxSize largest(generalSize.GetWidth(), m_typePage->GetBestSize().GetHeight() + stepOneExtra);
    for (wxPanel* page : {m_typePage, m_networkPage, m_pipePage, m_serialPage})
        largest.IncTo(page->GetBestSize());
    for (wxPanel* page : {m_networkPage, m_pipePage, m_serialPage})
        page->SetMinSize(largest);
    m_typePage->SetMinSize(wxSize(largest.GetWidth(), largest.GetHeight() - stepOneExtra));
}

// The position of a button in the array is the numeric value of its type, so the array and the
// enumeration must keep the same order. TCP is the answer when no button is set.
Editors::WizardType TunnelRuleShortDlg::GetSelectedType() const
{
    for (size_t index = 0; index < m_typeButtons.size(); ++index)
        if (m_typeButtons[index]->GetValue())
            return static_cast<Editors::WizardType>(index);
    return Editors::WizardType::Tcp;
}

// Works out the whole view anew from the selected type, the kind of rule and the step, so a caller
// only changes one of these and calls it. Freezing hides the intermediate states while pages are
// swapped and the dialog is refitted.
void TunnelRuleShortDlg::UpdatePage()
{
    Freeze();
    ApplyLayout(Editors::LayOutWizard(GetSelectedType(), IsNewRule(), m_step));
    GetSizer()->SetSizeHints(this);
    Layout();
    Thaw();
}

void TunnelRuleShortDlg::ApplyLayout(const Editors::WizardLayout& layout)
{
    GetGeneralPanel()->Show(layout.generalPanel);
    m_typePage->Show(layout.typePage);
    m_filler->Show(layout.filler);
    m_networkPage->Show(layout.networkPage);
    m_pipePage->Show(layout.pipePage);
    m_serialPage->Show(layout.serialPage);

    // Wrap puts line breaks into the label itself, so the full text is set again before each
    // wrapping.
    m_description->SetLabel(layout.description);
    m_description->Wrap(kDescriptionWidth);
    m_ftpLink->Show(layout.ftpLink);
    m_typePage->Layout();

    wxSizer* network = m_networkPage->GetSizer();
    // The rows sit inside the sizers of the input and destination boxes, not directly in the
    // page's sizer. The last argument makes the search go down into them; without it the rows
    // would not be found.
    network->Show(m_inputSsl.row, layout.inputSslRow, true);
    network->Show(m_destinationSsl.row, layout.destinationSslRow, true);
    network->Show(m_proxyRow, layout.proxyAndRelayRows, true);
    network->Show(m_relayRow, layout.proxyAndRelayRows, true);
    m_inputSsl.box->SetLabel(layout.sslLabel);
    m_destinationSsl.box->SetLabel(layout.sslLabel);
    m_destinationBox->SetLabel(layout.destinationBoxLabel);
    m_networkPage->Layout();

    m_previous->Show(layout.previousShown);
    m_previous->Enable(layout.previousEnabled);
    m_ok->Enable();
    // An empty label from the layout means that the button keeps the text it has.
    if (*layout.okLabel != L'\0')
        m_ok->SetLabel(layout.okLabel);
}

wxSizer* TunnelRuleShortDlg::CreateControlExtraButtons()
{
    wxBoxSizer* extra = new wxBoxSizer(wxHORIZONTAL);
    extra->Add(new wxButton(this, ID_ADVANCED_MODE, L"Advanced mode..."), 0, wxALIGN_CENTER_VERTICAL);
    return extra;
}

wxSizer* TunnelRuleShortDlg::CreateControlButtons()
{
    wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL | wxHELP);
    m_ok = buttons->GetAffirmativeButton();
    m_ok->SetDefault();
    // "< Previous" goes just before OK, wherever the platform puts OK in the row.
    m_previous = new wxButton(this, ID_PREVIOUS, L"< Previous");
    const wxSizerItemList& items = buttons->GetChildren();
    const auto ok = std::find_if(items.begin(), items.end(),
                                 [this](const wxSizerItem* item) { return item->GetWindow() == m_ok; });
    // The standard sizer has already arranged its items here, so the place is looked up. If OK is
    // the third item, the position is 2: the new button takes that slot and OK moves to 3.
    const size_t position = static_cast<size_t>(std::distance(items.begin(), ok));
    buttons->Insert(position, m_previous, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    return buttons;
}

// Starts from a copy of m_form so that values without a control, such as the text of a stored
// host, survive. The fields of every page are read, hidden ones too; form.type tells the receiver
// which kind is meant.
Editors::WizardForm TunnelRuleShortDlg::GetForm() const
{
    Editors::WizardForm form = m_form;
    form.type = GetSelectedType();
    const int entry = m_adapterChoice->GetSelection();
    // The entries are the adapters, then the stored host if there is one, then the router mapping.
    // With two adapters and a stored host, 0 and 1 are adapters, 2 is the stored host and 3 the
    // router mapping.
    if (entry == static_cast<int>(m_adapterChoice->GetCount()) - 1) {
        form.binding = Editors::WizardBinding::RouterMapping;
    } else if (entry == m_storedHostEntry) {
        form.binding = Editors::WizardBinding::StoredHost;
    } else {
        form.binding = Editors::WizardBinding::Adapter;
        form.adapterIndex = std::max(entry, 0);
    }
    form.input.port = m_inputPort->GetValue().ToStdWstring();
    form.input.certificate = m_inputSsl.values.certificateId.GetCStr();
    form.input.remoteCertificates = Texts(m_inputSsl.values.remoteCertificateIds);
    form.host = m_host->GetValue().ToStdWstring();
    form.destination.port = m_destinationPort->GetValue().ToStdWstring();
    form.destination.certificate = m_destinationSsl.values.certificateId.GetCStr();
    form.destination.remoteCertificates = Texts(m_destinationSsl.values.remoteCertificateIds);
    form.useProxy = m_useProxy->GetValue();
    form.proxies = m_proxies;
    form.relay = m_relay->GetValue();
    form.input.pipeName = m_inputPipe->GetValue().ToStdWstring();
    form.destination.pipeName = m_destinationPipe->GetValue().ToStdWstring();
    // Both sides go through the same code by pointer, so the values land in the form itself and
    // not in a copy.
    for (const auto& side : {std::make_pair(&m_inputSerial, &form.input),
                             std::make_pair(&m_destinationSerial, &form.destination)}) {
        const SerialFields& fields = *side.first;
        Editors::WizardSide& values = *side.second;
        values.serial.line = fields.line->GetValue().ToStdWstring();
        values.serial.baudRate = fields.baudRate->GetValue().ToStdWstring();
        values.serial.dataBits = fields.dataBits->GetValue().ToStdWstring();
        values.serial.stopBits = fields.stopBits->GetValue().ToStdWstring();
        values.serial.parity = fields.parity->GetStringSelection().ToStdWstring();
        values.serial.flowControl = fields.flowControl->GetStringSelection().ToStdWstring();
    }
    return form;
}

bool TunnelRuleShortDlg::Save(Korvane::Rule& rule)
{
    return Editors::SaveWizardRule(static_cast<Korvane::TunnelRule&>(rule), GetForm(), m_adapters,
                                   GetEnvironment().GetService(), Editors::GetGuiLog());
}

void TunnelRuleShortDlg::SaveTemplate()
{
    Editors::WriteWizardTypeTemplate(GetEnvironment().GetSettings(), GetSelectedType());
    RuleDlg::SaveTemplate();
}

void TunnelRuleShortDlg::Cancel()
{
    if (!m_advancedMode)
        CheckInactiveAdapters(GetEnvironment(), GetTunnelRule());
    EndWithCode(wxID_CANCEL);
}

void TunnelRuleShortDlg::OnNext(wxCommandEvent& event)
{
    KorvaneShell::RunGuarded([&] {
        // Step 1 of a new rule only turns the page. The event is not skipped, so the base class
        // does not save yet.
        if (IsNewRule() && m_step != 2) {
            m_step = 2;
            UpdatePage();
            return;
        }
        // The field validators come first, so the identifier check gets only texts they have
        // accepted.
        if (!Validate())
            return;
        // What the service would refuse keeps the wizard open on this page.
        if (const std::optional<std::wstring> refusal = Editors::CheckWizardIdentifiers(GetForm(), m_adapters)) {
            Editors::GetGuiLog().Warning(*refusal);
            return;
        }
        // On to the rule dialog's own OK row (the base class's event table), which saves and ends.
        event.Skip();
    });
}

// Pages are hidden, not destroyed, so going back loses no input. The lower bound keeps the step at
// 1.
void TunnelRuleShortDlg::OnPrevious(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        m_step = std::max(1, m_step - 1);
        UpdatePage();
    });
}

void TunnelRuleShortDlg::OnTypeSelect(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { UpdatePage(); });
}

void TunnelRuleShortDlg::OnAdvancedMode(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] {
        const int answer =
            wxMessageBox(L"Save current changes?", L"Rule edit", wxYES_NO | wxCANCEL | wxICON_QUESTION, this);
        if (answer == wxCANCEL)
            return;
        // A code other than 0 afterwards tells that the dialog has ended.
        SetReturnCode(0);
        if (answer == wxYES) {
            // In step 1 OnNext would merely turn the page and save nothing, so the step is moved
            // on before OK is sent.
            if (IsNewRule() && m_step != 2) {
                // The endpoint fields are the ones to validate.
                m_step = 2;
                UpdatePage();
            }
            // Sent through the event tables like a real press, so it passes the checks in OnNext
            // and then the base class's saving. The call returns after the handlers have run,
            // which lets the return code be read below.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(m_ok);
            ProcessWindowEvent(ok);
        } else {
            Cancel();
        }
        m_advancedMode = GetReturnCode() != 0;
    });
}
