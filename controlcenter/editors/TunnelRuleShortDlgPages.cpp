// The wizard's pages: the endpoint type, the network fields, the pipe names and the serial lines. Every
// page exists from the start and keeps its values while hidden; its validators skip it then.

#include "TunnelRuleShortDlg.h"

#include "EditingHelpers.h"
#include "EditorEnvironment.h"
#include "EndpointIdentifiers.h"
#include "ProductPages.h"
#include "Validators.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

const int kBoxBorder = 5;
// Also the height of the filler panel, which EqualizePages counts as part of step 1.
const int kSpacer = 8;
const int kBoxGap = 12;
const int kPortWidth = 60;
// A fixed size, also set as the minimum, keeps the type page from changing its size when
// descriptions of different length are shown.
const wxSize kDescriptionSize(160, 130);

// Must have the order of Editors::WizardType and one label for each entry of m_typeButtons,
// because a button's index is cast to the type. A label put in the middle would shift the meaning
// of those after it.
const wchar_t* const kTypeLabels[] = {L"TCP", L"UDP", L"FTP", L"Named Pipe", L"Serial Line"};
const wchar_t kPortTip[] = L"Endpoint network port.";
const wchar_t kSettingsLabel[] = L"Settings...";

// A labelled field in a row: "Label:" then the control.
void AddLabelled(wxSizer* row, wxWindow* parent, const wxString& label, wxWindow* field, int proportion)
{
    row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBoxBorder);
    row->Add(field, proportion, wxALIGN_CENTER_VERTICAL);
}

// Used for both ports so that they share width, validator and tip. The control keeps its own clone
// of the validator, so passing a temporary is enough. The change handler is bound by the caller,
// because each port has its own.
wxTextCtrl* PortField(wxWindow* parent, const std::wstring& value)
{
    wxTextCtrl* field = new wxTextCtrl(parent, wxID_ANY, wxString(value), wxDefaultPosition,
                                       wxSize(kPortWidth, -1), 0, NetworPortValidator(true));
    field->SetToolTip(kPortTip);
    return field;
}

wxTextCtrl* PipeField(wxWindow* parent, const std::wstring& value)
{
    wxTextCtrl* field =
        new wxTextCtrl(parent, wxID_ANY, wxString(value), wxDefaultPosition, wxDefaultSize, 0, PipeValidator(true));
    field->SetToolTip(L"Each named pipe has a unique name that distinguishes it from other named pipes in the "
                      L"system's list of named objects.");
    return field;
}

// An "Input" or "Destination" box holding one pipe name.
wxSizer* PipeBox(wxWindow* page, const wxString& title, const std::wstring& value, wxTextCtrl*& field)
{
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxHORIZONTAL, page, title);
    // The controls become children of the static box and not of the page, as wxWidgets expects for
    // what lies inside a box.
    wxWindow* boxWindow = box->GetStaticBox();
    // Sets the caller's member pointer, through which GetForm later reads the name.
    field = PipeField(boxWindow, value);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    AddLabelled(row, boxWindow, L"Pipe name:", field, 1);
    box->Add(row, 1, wxEXPAND | wxALL, kBoxBorder);
    return box;
}

} // namespace

// Builds every page whatever the type, because ApplyLayout and GetForm use the controls of all of
// them without testing for null. The pages share one column, and a hidden one takes no room in it,
// so showing one page and hiding the others swaps them in place.
wxSizer* TunnelRuleShortDlg::CreateControlContent()
{
    wxBoxSizer* pages = new wxBoxSizer(wxVERTICAL);
    m_typePage = CreateTypePage();
    m_networkPage = CreateNetworkPage();
    m_pipePage = CreatePipePage();
    m_serialPage = CreateSerialPage();
    m_filler = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kSpacer));
    // The panel has no content that would give it a height, so the minimum keeps its 8 pixels in
    // the column. The width of -1 leaves the width to the sizer.
    m_filler->SetMinSize(wxSize(-1, kSpacer));
    for (wxPanel* page : {m_typePage, m_networkPage, m_pipePage, m_serialPage, m_filler})
        pages->Add(page, 0, wxEXPAND);
    return pages;
}

// The full address comes from the settings and the given path. Binding OnLink here gives each link
// of the dialog the same way of opening.
wxHyperlinkCtrl* TunnelRuleShortDlg::CreateLink(wxWindow* parent, const wxString& label, const wxString& path)
{
    wxHyperlinkCtrl* link =
        new wxHyperlinkCtrl(parent, wxID_ANY, label, ProductPageAddress(GetEnvironment().GetSettings(), path));
    link->Bind(wxEVT_HYPERLINK, &TunnelRuleShortDlg::OnLink, this);
    return link;
}

// Needed for an edited rule too, even if the page is not shown: the radio buttons hold the
// selected type that UpdatePage and GetForm ask for.
wxPanel* TunnelRuleShortDlg::CreateTypePage()
{
    wxPanel* page = new wxPanel(this);
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxHORIZONTAL, page, L"Type");
    wxWindow* boxWindow = box->GetStaticBox();

    wxBoxSizer* buttons = new wxBoxSizer(wxVERTICAL);
    for (size_t index = 0; index < m_typeButtons.size(); ++index) {
        // Only the first button starts a group; the others join it, which makes the five exclude
        // one another.
        wxRadioButton* button = new wxRadioButton(boxWindow, wxID_ANY, kTypeLabels[index], wxDefaultPosition,
                                                  wxDefaultSize, index == 0 ? wxRB_GROUP : 0);
        button->Bind(wxEVT_RADIOBUTTON, &TunnelRuleShortDlg::OnTypeSelect, this);
        m_typeButtons[index] = button;
        buttons->Add(button, 0, wxBOTTOM, kBoxBorder);
    }
    // The reverse of GetSelectedType: a type with the value 2 sets the button labelled FTP, and
    // index 2 is read back as the same type. The value must be a valid index of the array. No
    // event is raised, so UpdatePage does not run while the pages are still being built.
    m_typeButtons[static_cast<size_t>(m_form.type)]->SetValue(true);
    box->Add(buttons, 0, wxALL, kBoxBorder);
    box->Add(new wxStaticLine(boxWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
             wxEXPAND | wxTOP | wxBOTTOM, kBoxBorder);

    wxBoxSizer* about = new wxBoxSizer(wxVERTICAL);
    // Stays empty here; ApplyLayout sets and wraps the text for the selected type.
    m_description = new wxStaticText(boxWindow, wxID_ANY, wxEmptyString, wxDefaultPosition, kDescriptionSize);
    m_description->SetMinSize(kDescriptionSize);
    about->Add(m_description, 1, wxEXPAND);
    m_ftpLink = CreateLink(boxWindow, L"More about FTP tunneling", L"/product/ftp-tunneling?about");
    about->Add(m_ftpLink, 0, wxTOP, kBoxBorder);
    box->Add(about, 1, wxEXPAND | wxALL, kBoxBorder);

    page->SetSizer(box);
    return page;
}

// Fills the given SslRow with its controls. The box and the button only reflect whether there is a
// certificate; the certificates themselves are in row.values, which CreateControls has filled
// before and which GetForm reads.
wxSizer* TunnelRuleShortDlg::CreateSslRow(wxWindow* parent, SslRow& row, const Editors::WizardSide& side,
                                          bool isServer)
{
    row.row = new wxBoxSizer(wxHORIZONTAL);
    row.box = new wxCheckBox(parent, wxID_ANY, L"Secure connection (SSL/TLS)");
    row.box->SetValue(!side.certificate.empty());
    row.settings = new wxButton(parent, wxID_ANY, kSettingsLabel);
    row.settings->SetToolTip(L"Secure connection settings.");
    row.settings->Enable(!side.certificate.empty());
    row.row->Add(row.box, 1, wxALIGN_CENTER_VERTICAL);
    row.row->Add(row.settings, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kSpacer);
    // The handlers keep a reference to the row, so it must live as long as the controls. Both
    // callers pass members of the dialog; a local SslRow would leave the reference dangling.
    row.box->Bind(wxEVT_CHECKBOX, [this, &row](wxCommandEvent&) { OnSslCheck(row); });
    row.settings->Bind(wxEVT_BUTTON, [this, &row, isServer](wxCommandEvent&) { OnSslSettings(row, isServer); });
    return row.row;
}

wxPanel* TunnelRuleShortDlg::CreateNetworkPage()
{
    wxPanel* page = new wxPanel(this);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* input = new wxStaticBoxSizer(wxVERTICAL, page, L"Input");
    wxWindow* inputBox = input->GetStaticBox();
    wxBoxSizer* listenRow = new wxBoxSizer(wxHORIZONTAL);
    // The choice lists the adapters in the order of m_adapters and has the router mapping as its
    // last entry. The code below and GetForm depend on both.
    m_adapterChoice = CreateNetworkAdapterChoice(m_adapters, inputBox, wxID_ANY, false);
    if (m_form.binding == Editors::WizardBinding::StoredHost) {
        // The stored host goes between the adapters and the router mapping. With three adapters it
        // becomes entry 3 and the mapping moves from 3 to 4, so adapter positions stay valid and
        // the mapping is still last.
        m_storedHostEntry = static_cast<int>(m_adapters.size());
        m_adapterChoice->Insert(wxString(Editors::StoredHostEntryText(m_form.storedHost)),
                                static_cast<unsigned int>(m_storedHostEntry));
    }
    // Has to follow the insertion above, since the last position depends on the number of entries.
    // GetForm makes the reverse mapping from the entry to the binding.
    switch (m_form.binding) {
    case Editors::WizardBinding::Adapter:
        m_adapterChoice->SetSelection(m_form.adapterIndex);
        break;
    case Editors::WizardBinding::StoredHost:
        m_adapterChoice->SetSelection(m_storedHostEntry);
        break;
    case Editors::WizardBinding::RouterMapping:
        m_adapterChoice->SetSelection(static_cast<int>(m_adapterChoice->GetCount()) - 1);
        break;
    }
    m_adapterChoice->Bind(wxEVT_CHOICE, &TunnelRuleShortDlg::OnInputAdapterSelect, this);
    AddLabelled(listenRow, inputBox, L"Adapter:", m_adapterChoice, 1);
    listenRow->AddSpacer(kSpacer);
    m_inputPort = PortField(inputBox, m_form.input.port);
    // Bound after the field has been created, so its start text does not go through the change
    // handler.
    m_inputPort->Bind(wxEVT_TEXT, &TunnelRuleShortDlg::OnInputPortChange, this);
    AddLabelled(listenRow, inputBox, L"Port:", m_inputPort, 0);
    input->Add(listenRow, 0, wxEXPAND | wxALL, kBoxBorder);
    const int rowFlags = wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM;
    // The input is the accepting side, hence true for isServer; the destination's row passes
    // false. The flag reaches the SSL settings dialog through the row's button.
    input->Add(CreateSslRow(inputBox, m_inputSsl, m_form.input, true), 0, rowFlags, kBoxBorder);
    column->Add(input, 0, wxEXPAND);
    column->AddSpacer(kBoxGap);

    wxStaticBoxSizer* destination = new wxStaticBoxSizer(wxVERTICAL, page, L"Destination");
    // Kept as a member because ApplyLayout changes the caption with the type.
    m_destinationBox = destination->GetStaticBox();
    wxBoxSizer* hostRow = new wxBoxSizer(wxHORIZONTAL);
    m_host = new wxTextCtrl(m_destinationBox, wxID_ANY, wxString(m_form.host), wxDefaultPosition, wxDefaultSize, 0,
                            HostValidator(true));
    m_host->SetToolTip(L"Hostname or IP address. It can be any local or remote hostname or IP address.");
    AddLabelled(hostRow, m_destinationBox, L"Host:", m_host, 1);
    hostRow->AddSpacer(kSpacer);
    m_destinationPort = PortField(m_destinationBox, m_form.destination.port);
    m_destinationPort->Bind(wxEVT_TEXT, &TunnelRuleShortDlg::OnDestinationPortChange, this);
    AddLabelled(hostRow, m_destinationBox, L"Port:", m_destinationPort, 0);
    destination->Add(hostRow, 0, wxEXPAND | wxALL, kBoxBorder);
    destination->Add(CreateSslRow(m_destinationBox, m_destinationSsl, m_form.destination, false), 0, rowFlags,
                     kBoxBorder);

    // The row's sizer is kept so that ApplyLayout can show or hide the box, the button and the
    // link together; the link has no pointer of its own.
    m_proxyRow = new wxBoxSizer(wxHORIZONTAL);
    m_useProxy = new wxCheckBox(m_destinationBox, wxID_ANY, L"Use HTTP proxy server");
    m_useProxy->SetToolTip(L"Make connection through HTTP proxy server. Endpoint, which use proxy server, could not "
                           L"be used for connections accepting.");
    // Setting the value raises no event, so a rule that already uses a proxy opens without the
    // notice or the proxy dialog.
    m_useProxy->SetValue(m_form.useProxy);
    m_useProxy->Bind(wxEVT_CHECKBOX, &TunnelRuleShortDlg::OnProxyCheck, this);
    m_proxySettings = new wxButton(m_destinationBox, wxID_ANY, kSettingsLabel);
    m_proxySettings->SetToolTip(L"Proxy server settings.");
    // Follows the same rule as OnProxyCheck: the settings can be opened only while the box is
    // ticked.
    m_proxySettings->Enable(m_form.useProxy);
    m_proxySettings->Bind(wxEVT_BUTTON, &TunnelRuleShortDlg::OnProxySettings, this);
    m_proxyRow->Add(m_useProxy, 1, wxALIGN_CENTER_VERTICAL);
    m_proxyRow->Add(m_proxySettings, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kSpacer);
    m_proxyRow->Add(CreateLink(m_destinationBox, L"About HTTP tunneling", L"/product/http-tunneling?about"), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT, kSpacer);
    destination->Add(m_proxyRow, 0, rowFlags, kBoxBorder);

    // Hidden and shown together with the proxy row, as ApplyLayout uses one flag for both.
    m_relayRow = new wxBoxSizer(wxHORIZONTAL);
    m_relay = new wxCheckBox(m_destinationBox, wxID_ANY, L"Try to find path with Routeseek online service");
    m_relay->SetToolTip(L"Routeseek - a Korvane online service, which helps to find a path for connection to a "
                        L"server on the Internet. This is useful in cases where the security policy on the local "
                        L"network does not allow to connect to some Internet service or network port.");
    m_relay->SetValue(m_form.relay);
    m_relay->Bind(wxEVT_CHECKBOX, &TunnelRuleShortDlg::OnRouteseekCheck, this);
    m_relayRow->Add(m_relay, 1, wxALIGN_CENTER_VERTICAL);
    m_relayRow->Add(CreateLink(m_destinationBox, L"About Routeseek Online Service", L"/product/routeseek?about"), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT, kSpacer);
    destination->Add(m_relayRow, 0, rowFlags, kBoxBorder);
    column->Add(destination, 0, wxEXPAND);

    page->SetSizer(column);
    return page;
}

// Each PipeBox call stores its text field in the member passed last, so the two members must not
// be swapped: GetForm takes the input's name from one and the destination's from the other.
wxPanel* TunnelRuleShortDlg::CreatePipePage()
{
    wxPanel* page = new wxPanel(this);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(PipeBox(page, L"Input", m_form.input.pipeName, m_inputPipe), 0, wxEXPAND);
    column->AddSpacer(kBoxGap);
    column->Add(PipeBox(page, L"Destination", m_form.destination.pipeName, m_destinationPipe), 0, wxEXPAND);
    page->SetSizer(column);
    return page;
}

// Builds one side's box and fills the given SerialFields. GetForm reads the fields through these
// pointers, so each of them has to be set here.
wxSizer* TunnelRuleShortDlg::CreateSerialSide(wxWindow* parent, const wxString& title,
                                              const Editors::WizardSide& side, SerialFields& fields)
{
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, parent, title);
    wxWindow* boxWindow = box->GetStaticBox();
    wxBoxSizer* lineRow = new wxBoxSizer(wxHORIZONTAL);
    fields.line = CreateSerialLineField(boxWindow, wxString(side.serial.line));
    // The combo box comes ready made from a helper, so the validator is attached afterwards and
    // not passed to a constructor as for the text fields.
    fields.line->SetValidator(NotEmptyValidator(L"serial line", true));
    fields.line->SetToolTip(L"Serial line to connect.");
    AddLabelled(lineRow, boxWindow, L"Serial line:", fields.line, 1);
    box->Add(lineRow, 0, wxEXPAND | wxALL, kBoxBorder);

    wxStaticBoxSizer* configuration = new wxStaticBoxSizer(wxVERTICAL, boxWindow, L"Serial line configuration");
    wxWindow* configurationBox = configuration->GetStaticBox();
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, kBoxBorder, kSpacer);
    // Columns count from 0, so the second one, with the fields, takes the extra width while the
    // labels keep theirs.
    grid->AddGrowableCol(1, 1);
    // Adds one label and one field, which fill a row of the two-column grid; adding a single item
    // would shift all later rows. The title is the name given to the validator and hides the box
    // title of the same name.
    const auto addNumeric = [&](const wxString& label, const wxString& title, const Editors::NumericRange& range,
                                const std::wstring& value) {
        grid->Add(new wxStaticText(configurationBox, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* field = new wxTextCtrl(configurationBox, wxID_ANY, wxString(value), wxDefaultPosition,
                                           wxDefaultSize, 0, NumericValidator(title, range, true));
        grid->Add(field, 0, wxEXPAND);
        return field;
    };
    fields.baudRate = addNumeric(L"Speed (baud):", L"speed (baud)", Editors::kSerialSpeedRange, side.serial.baudRate);
    fields.dataBits = addNumeric(L"Data bits:", L"data bits", Editors::kSerialDataBitsRange, side.serial.dataBits);
    fields.stopBits = addNumeric(L"Stop bits:", L"stop bits", Editors::kSerialStopBitsRange, side.serial.stopBits);
    grid->Add(new wxStaticText(configurationBox, wxID_ANY, L"Parity:"), 0, wxALIGN_CENTER_VERTICAL);
    fields.parity = CreateParityChoice(configurationBox);
    // Selected by text, as GetForm also reads it back by text, so the order of the entries does
    // not matter. A text that matches no entry leaves the selection as it was.
    fields.parity->SetStringSelection(wxString(side.serial.parity));
    grid->Add(fields.parity, 0, wxEXPAND);
    grid->Add(new wxStaticText(configurationBox, wxID_ANY, L"Flow control:"), 0, wxALIGN_CENTER_VERTICAL);
    fields.flowControl = CreateFlowControlChoice(configurationBox);
    fields.flowControl->SetStringSelection(wxString(side.serial.flowControl));
    grid->Add(fields.flowControl, 0, wxEXPAND);
    configuration->Add(grid, 1, wxEXPAND | wxALL, kBoxBorder);
    box->Add(configuration, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kBoxBorder);
    return box;
}

// Both sides have proportion 1 and so share the width equally. They stand next to each other,
// unlike the boxes of the network and pipe pages, which are stacked.
wxPanel* TunnelRuleShortDlg::CreateSerialPage()
{
    wxPanel* page = new wxPanel(this);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(CreateSerialSide(page, L"Input", m_form.input, m_inputSerial), 1, wxEXPAND);
    row->AddSpacer(kBoxGap);
    row->Add(CreateSerialSide(page, L"Destination", m_form.destination, m_destinationSerial), 1, wxEXPAND);
    page->SetSizer(row);
    return page;
}
