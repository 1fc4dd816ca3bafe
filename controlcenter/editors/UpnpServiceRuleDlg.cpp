/*
 * Builds the dialog that creates or edits a router port-mapping rule and turns its controls back
 * into a rule service. CreateControls loads the router addresses and the rule's values into
 * members, and the two content builders fill the controls from them. From then on the controls
 * hold the current values: GetFields reads them afresh and SaveService passes the result to the
 * model. While the user types, each port field is restricted with the help of its own last valid
 * text.
 */
#include "UpnpServiceRuleDlg.h"

#include "EditingHelpers.h"
#include "EditorEnvironment.h"
#include "EditorSeamsWx.h"
#include "HandlerGuard.h"
#include "RouterStatus.h"
#include "Validators.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

const int kBoxBorder = 5;
const int kSpacer = 8;
const int kBoxGap = 12;
const int kPortWidth = 60;

// The port validator's check, refusing 0 as well.
class MappedPortValidator : public FieldValidator
{
public:
    // False turns off skip-if-hidden, so the port is checked even while its field is hidden.
    MappedPortValidator() : FieldValidator(false) {}
    wxObject* Clone() const override { return new MappedPortValidator(*this); }

protected:
    Editors::FieldCheck Check(const std::wstring& text) const override { return Editors::CheckMappedPort(text); }
};

} // namespace

UpnpServiceRuleDlg::UpnpServiceRuleDlg(EditorEnvironment& environment, wxWindow* parent)
    : ServiceRuleDlg(L"New external port mapping rule (UPnP)", environment, parent)
{
}

UpnpServiceRuleDlg::UpnpServiceRuleDlg(EditorEnvironment& environment, wxWindow* parent,
                                       const Korvane::ServiceRule& rule)
    : ServiceRuleDlg(L"Edit external port mapping rule (UPnP)", environment, parent, rule)
{
}

// The dialog works with its own rule and the caller's is taken as const, so cancelling leaves
// nothing to undo. The result is a new object owned by the caller; null means the dialog ended
// with anything other than OK.
std::unique_ptr<Korvane::ServiceRule> UpnpServiceRuleDlg::EditRule(EditorEnvironment& environment, wxWindow* parent,
                                                                   const Korvane::ServiceRule& rule)
{
    UpnpServiceRuleDlg dialog(environment, parent, rule);
    if (dialog.ShowModal() != wxID_OK)
        return nullptr;
    return std::unique_ptr<Korvane::ServiceRule>(new Korvane::ServiceRule(dialog.GetServiceRule()));
}

// The order matters: the members must be filled before the base method runs, because
// CreateControlContent and CreateControlAdditionalOptions read them when they set up their
// controls.
void UpnpServiceRuleDlg::CreateControls()
{
    m_routerFound = GetEnvironment().GetService().GetUpnpStatus(m_externalAddress, m_localAddress);
    // Without a router both addresses are emptied, so nothing a failed query may have left in them
    // reaches the address field or ReadPortMapping.
    if (!m_routerFound) {
        m_externalAddress.clear();
        m_localAddress.clear();
    }
    m_fields = Editors::ReadPortMapping(GetServiceRule(), IsNewRule(), m_localAddress, Editors::GetGuiLog());
    // The loaded texts are the first fallback values for the port fields, so they must match what
    // the controls show at the start.
    m_lastValidExternalPort = m_fields.externalPort;
    m_lastValidDestinationPort = m_fields.destinationPort;
    if (!m_routerFound)
        Editors::GetGuiLog().Warning(Editors::kNoRouterMessage);
    ServiceRuleDlg::CreateControls();
}

wxSizer* UpnpServiceRuleDlg::CreateControlContent()
{
    wxBoxSizer* content = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* external = new wxStaticBoxSizer(wxVERTICAL, this, L"External Port");
    wxWindow* externalBox = external->GetStaticBox();
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, kSpacer, kBoxBorder);
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(externalBox, wxID_ANY, L"Protocol:"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString protocols;
    protocols.Add(L"TCP");
    protocols.Add(L"UDP");
    m_protocol = new wxChoice(externalBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, protocols);
    m_protocol->SetToolTip(L"Allows to specify which protocol the data packet should be using.");
    // If the stored protocol is neither of the two entries, nothing becomes selected, and
    // GetFields then reports TCP.
    m_protocol->SetStringSelection(m_fields.protocol);
    grid->Add(m_protocol, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(externalBox, wxID_ANY, L"IP address:"), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* addressRow = new wxBoxSizer(wxHORIZONTAL);
    // The address is for information only: the control is disabled, no member keeps it, and
    // GetFields does not read it.
    wxTextCtrl* address = new wxTextCtrl(externalBox, wxID_ANY, wxString(m_externalAddress));
    address->Disable();
    addressRow->Add(address, 1, wxALIGN_CENTER_VERTICAL);
    addressRow->AddSpacer(kSpacer);
    addressRow->Add(new wxStaticText(externalBox, wxID_ANY, L"Port:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                    kBoxBorder);
    // The control clones the validator, so passing a temporary is fine. The initial text goes in
    // through the constructor, before the change handler is bound, so loading a rule does not run
    // the restriction.
    m_externalPort = new wxTextCtrl(externalBox, wxID_ANY, wxString(m_fields.externalPort), wxDefaultPosition,
                                    wxSize(kPortWidth, -1), 0, MappedPortValidator());
    m_externalPort->Bind(wxEVT_TEXT, &UpnpServiceRuleDlg::OnExternalPortChange, this);
    addressRow->Add(m_externalPort, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(addressRow, 1, wxEXPAND);
    external->Add(grid, 1, wxEXPAND | wxALL, kBoxBorder);
    content->Add(external, 0, wxEXPAND);

    content->AddSpacer(kBoxGap);
    wxStaticBoxSizer* destination = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Destination");
    wxWindow* destinationBox = destination->GetStaticBox();
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(destinationBox, wxID_ANY, L"Host:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBoxBorder);
    // The host is checked on OK even when hidden, and unlike the ports it has no restriction while
    // typing.
    m_destinationHost = new wxTextCtrl(destinationBox, wxID_ANY, wxString(m_fields.destinationHost),
                                       wxDefaultPosition, wxDefaultSize, 0, HostValidator(false));
    row->Add(m_destinationHost, 1, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(kSpacer);
    row->Add(new wxStaticText(destinationBox, wxID_ANY, L"Port:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBoxBorder);
    m_destinationPort = new wxTextCtrl(destinationBox, wxID_ANY, wxString(m_fields.destinationPort),
                                       wxDefaultPosition, wxSize(kPortWidth, -1), 0, MappedPortValidator());
    m_destinationPort->Bind(wxEVT_TEXT, &UpnpServiceRuleDlg::OnDestinationPortChange, this);
    row->Add(m_destinationPort, 0, wxALIGN_CENTER_VERTICAL);
    destination->Add(row, 1, wxEXPAND | wxALL, kBoxBorder);
    content->Add(destination, 0, wxEXPAND);
    return content;
}

// The window ID_RULE_ERROR_TREATMENT must already exist when this runs, because its parent becomes
// the parent of the check box.
wxSizer* UpnpServiceRuleDlg::CreateControlAdditionalOptions()
{
    wxBoxSizer* options = new wxBoxSizer(wxVERTICAL);
    // The Options box's own static box, where the error-treatment row already sits.
    wxWindow* box = FindWindow(ID_RULE_ERROR_TREATMENT)->GetParent();
    m_force = new wxCheckBox(box, wxID_ANY, L"Recreate if external port used by another application");
    m_force->SetValue(m_fields.force);
    options->Add(m_force, 0, wxEXPAND);
    return options;
}

// Returns a new set of values and leaves m_fields as it was loaded. The controls must have been
// created first.
Editors::PortMappingFields UpnpServiceRuleDlg::GetFields() const
{
    Editors::PortMappingFields fields;
    // Entry 1 is UDP; entry 0 and no selection (-1) both give TCP. Changing the order of the
    // protocol entries means changing this test too.
    fields.protocol = m_protocol->GetSelection() > 0 ? L"UDP" : L"TCP";
    fields.externalPort = m_externalPort->GetValue().ToStdWstring();
    fields.destinationHost = m_destinationHost->GetValue().ToStdWstring();
    fields.destinationPort = m_destinationPort->GetValue().ToStdWstring();
    fields.force = m_force->GetValue();
    return fields;
}

// The outcome of the model's save is returned unchanged, and the model writes its messages to the
// GUI log.
bool UpnpServiceRuleDlg::SaveService(Korvane::ServiceRule::Service& service)
{
    return Editors::SavePortMappingService(service, GetFields(), Editors::GetGuiLog());
}

// Runs on every text change of the external port. The destination port has a separate handler and
// fallback text, so an edit in one field cannot bring back the other's value.
void UpnpServiceRuleDlg::OnExternalPortChange(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { RestrictPortText(m_externalPort, m_lastValidExternalPort); });
}

void UpnpServiceRuleDlg::OnDestinationPortChange(wxCommandEvent&)
{
    KorvaneShell::RunGuarded([this] { RestrictPortText(m_destinationPort, m_lastValidDestinationPort); });
}
