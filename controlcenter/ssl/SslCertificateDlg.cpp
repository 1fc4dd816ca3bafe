/*
 * Builds one dialog in two shapes, chosen by the constructor: an entry form for a new
 * certificate's key size, subject and optional signing key, and a read-only display of an existing
 * certificate. In the entry form the controls reach the record only in OnOk, after validation and
 * after the key file has been read. GetGenerationInput then builds the generator's input from that
 * record, so it is meaningful only once the dialog has ended with OK. The display form is filled
 * once from its copy of the record and creates no key size or signing key controls, so the
 * handlers that read those must not run on for it.
 */
#include "SslCertificateDlg.h"

#include "AsciiTextValidator.h"

#include "CertificateTexts.h"
#include "ChosenFiles.h"
#include "CountryCodeFilter.h"
#include "DialogButtons.h"
#include "FileWildcards.h"
#include "SslManagerContext.h"
#include "SslPrompts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

namespace KorvaneSsl {

namespace {

const int kFieldWidth = 300;
const int kDefaultKeySize = 2048;

// Both ends show day and minute, for example "05.03.2030 14:00 - 05.03.2031 14:00". The record
// holds UTC times, which are formatted as local time.
wxString ValidityText(const kors__SslCertificateInfo& record)
{
    return FormatLocalTime(record.validAfterTimeUtc, "%d.%m.%Y %H:%M") + " - " +
        FormatLocalTime(record.validBeforeTimeUtc, "%d.%m.%Y %H:%M");
}

} // namespace

// The array is built on the first call and kept for the rest of the run, so callers may hold the
// reference. C++ initializes such a local static only once, even with several threads.
const wxArrayString& OfferedKeySizes()
{
    // 512 and 1024 are left out: OpenSSL's default security level refuses such keys at every endpoint.
    static const wxArrayString sizes = [] {
        wxArrayString texts;
        for (const char* text : {"2048", "4096", "8192"})
            texts.Add(text);
        return texts;
    }();
    return sizes;
}

// Looks the size up by its text: 4096 is found and kept, while 1024 or the 0 of a new record is
// not found and becomes 2048. The result is therefore one of the offered texts, which BuildNewMode
// needs for its selection to succeed.
int PreselectedKeySize(int keySize)
{
    const int index = OfferedKeySizes().Index(wxString::Format("%d", keySize));
    return index == wxNOT_FOUND ? kDefaultKeySize : keySize;
}

SslCertificateDlg::SslCertificateDlg(wxWindow* parent, SslManagerContext& context)
    : wxDialog(parent, wxID_ANY, "New SSL Certificate"), m_context(context), m_record(), m_isNew(true)
{
    m_record.isPrivate = false;
    // 0 is not an offered size, so BuildNewMode falls back to the default one.
    m_record.keySize = 0;
    m_record.validAfterTimeUtc = 0;
    m_record.validBeforeTimeUtc = 0;
    BuildNewMode();
}

SslCertificateDlg::SslCertificateDlg(const kors__SslCertificateInfo& record, wxWindow* parent,
                                     SslManagerContext& context)
    : wxDialog(parent, wxID_ANY, "SSL Certificate"), m_context(context), m_record(record), m_isNew(false),
      m_lastValidCountry(FromRecordText(record.subjectCountry))
{
    BuildViewMode();
}

// Adds two cells, a label and a field, which fill one row of the two-column grid. The control
// clones the validator, so a temporary is enough; the dialog owns the field, and the returned
// pointer is only for reading it later.
wxTextCtrl* SslCertificateDlg::AddNameField(wxSizer& grid, const wxString& label)
{
    grid.Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kFieldWidth, -1), 0,
                                       AsciiTextValidator());
    grid.Add(field, 1, wxEXPAND);
    return field;
}

void SslCertificateDlg::AddButtons(wxSizer& top, wxSizer* extra)
{
    FinishWithStandardButtons(*this, top, m_isNew ? "Generate" : wxString(), m_isNew, extra);
    // Button clicks travel up from the button to the dialog, so binding here by id needs no
    // pointers to the buttons.
    Bind(wxEVT_BUTTON, &SslCertificateDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &SslCertificateDlg::OnHelp, this, wxID_HELP);
}

void SslCertificateDlg::BuildNewMode()
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);

    grid->Add(new wxStaticText(this, wxID_ANY, "Key size:"), 0, wxALIGN_CENTER_VERTICAL);
    m_keySize = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, OfferedKeySizes());
    m_keySize->SetStringSelection(wxString::Format("%d", PreselectedKeySize(m_record.keySize)));
    grid->Add(m_keySize, 0);
    m_commonName = AddNameField(*grid, "Common name:");
    m_organization = AddNameField(*grid, "Organization:");
    m_organizationUnit = AddNameField(*grid, "Organization unit:");
    m_city = AddNameField(*grid, "City:");

    grid->Add(new wxStaticText(this, wxID_ANY, "State or province:"), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* stateRow = new wxBoxSizer(wxHORIZONTAL);
    m_stateOrProvince = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                       AsciiTextValidator());
    stateRow->Add(m_stateOrProvince, 1, wxALIGN_CENTER_VERTICAL);
    stateRow->Add(new wxStaticText(this, wxID_ANY, "Country code:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    m_country = new wxTextCtrl(this, ID_COUNTRY, wxEmptyString, wxDefaultPosition, wxSize(48, -1), 0,
                               AsciiTextValidator());
    // An X.509 country is a two-letter code. The limit stops longer input, and OnCountryChanged
    // passes each change of the text through the filter.
    m_country->SetMaxLength(2);
    stateRow->Add(m_country, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    grid->Add(stateRow, 1, wxEXPAND);

    grid->Add(new wxStaticText(this, wxID_ANY, "Key for signing:"), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* keyRow = new wxBoxSizer(wxHORIZONTAL);
    m_signingKeyPath = new wxTextCtrl(this, wxID_ANY);
    keyRow->Add(m_signingKeyPath, 1, wxALIGN_CENTER_VERTICAL);
    keyRow->Add(new wxButton(this, ID_BROWSE, "Browse..."), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    grid->Add(keyRow, 1, wxEXPAND);

    top->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    // The handler reads m_country, so it is bound only after the field exists.
    Bind(wxEVT_TEXT, &SslCertificateDlg::OnCountryChanged, this, ID_COUNTRY);
    Bind(wxEVT_BUTTON, &SslCertificateDlg::OnBrowse, this, ID_BROWSE);
    AddButtons(*top, nullptr);
}

void SslCertificateDlg::BuildViewMode()
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = new wxFlexGridSizer(2, 8, 8);
    grid->AddGrowableCol(1);
    const auto addField = [this](wxSizer& sizer, const wxString& text, int proportion, const wxSize& size) {
        wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, size, wxTE_READONLY);
        // A value the certificate does not have shows as a greyed field instead of a blank one
        // that looks usable.
        field->Enable(!text.empty());
        // A grid cell is filled; a field in a row keeps its height and is centred.
        sizer.Add(field, proportion, dynamic_cast<wxFlexGridSizer*>(&sizer) != nullptr ? wxEXPAND : wxALIGN_CENTER_VERTICAL);
        return field;
    };
    const auto addRow = [&](const wxString& label, const std::string& value) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        addField(*grid, FromRecordText(value), 1, wxSize(kFieldWidth, -1));
    };

    grid->Add(new wxStaticText(this, wxID_ANY, "Key size:"), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* keyRow = new wxBoxSizer(wxHORIZONTAL);
    addField(*keyRow, wxString::Format("%d", m_record.keySize), 1, wxDefaultSize);
    keyRow->Add(new wxStaticText(this, wxID_ANY, "Private key:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    // addField sets no border of its own, so the gap before the field has to be a spacer.
    keyRow->AddSpacer(8);
    addField(*keyRow, m_record.isPrivate ? "yes" : "no", 0, wxSize(60, -1));
    grid->Add(keyRow, 1, wxEXPAND);
    addRow("Serial number:", m_record.serial);
    grid->Add(new wxStaticText(this, wxID_ANY, "Validity period:"), 0, wxALIGN_CENTER_VERTICAL);
    addField(*grid, ValidityText(m_record), 1, wxSize(kFieldWidth, -1));
    addRow("Issued by:", m_record.issuerCommonName);
    addRow("Issued to:", m_record.subjectCommonName);
    addRow("Organization:", m_record.subjectOrganization);
    addRow("Organization unit:", m_record.subjectOrganizationUnit);
    addRow("City:", m_record.subjectCity);
    grid->Add(new wxStaticText(this, wxID_ANY, "State or province:"), 0, wxALIGN_CENTER_VERTICAL);
    wxBoxSizer* stateRow = new wxBoxSizer(wxHORIZONTAL);
    m_stateOrProvince = addField(*stateRow, FromRecordText(m_record.subjectStateOrProvince), 1, wxDefaultSize);
    stateRow->Add(new wxStaticText(this, wxID_ANY, "Country code:"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    stateRow->AddSpacer(8);
    m_country = addField(*stateRow, m_lastValidCountry, 0, wxSize(48, -1));
    grid->Add(stateRow, 1, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    // Lines are not wrapped, so the layout of the certificate's text is kept and long lines are
    // reached by scrolling.
    wxTextCtrl* info = new wxTextCtrl(this, wxID_ANY, FromRecordText(m_record.fullInfo), wxDefaultPosition,
                                      wxSize(-1, 130), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    info->SetMinSize(wxSize(-1, 130));
    info->Enable(!m_record.fullInfo.empty());
    // The grid above has proportion 0 and this box 1, so spare height goes to the text and not to
    // the fields.
    top->Add(info, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);

    wxBoxSizer* save = new wxBoxSizer(wxHORIZONTAL);
    save->Add(new wxButton(this, ID_SAVE, "Save to file"));
    Bind(wxEVT_BUTTON, &SslCertificateDlg::OnSave, this, ID_SAVE);
    AddButtons(*top, save);
}

// After OK the issuer name equals the subject's common name, and an empty signing key means that
// no key file was named.
GenerationInput SslCertificateDlg::GetGenerationInput() const
{
    GenerationInput input;
    input.keySize = m_record.keySize;
    input.subject.commonName = m_record.subjectCommonName;
    input.issuerCommonName = m_record.issuerCommonName;
    input.subject.organization = m_record.subjectOrganization;
    input.subject.organizationUnit = m_record.subjectOrganizationUnit;
    input.subject.city = m_record.subjectCity;
    input.subject.stateOrProvince = m_record.subjectStateOrProvince;
    input.subject.country = m_record.subjectCountry;
    input.signingKey = m_signingKey;
    return input;
}

void SslCertificateDlg::OnOk(wxCommandEvent&)
{
    // View mode has nothing to accept, so a caller that tests for wxID_OK does not act on it. This
    // check must stay first: the key size and signing key controls used below are null in view
    // mode.
    if (!m_isNew) {
        EndModal(wxID_CANCEL);
        return;
    }
    // Returning without EndModal keeps the dialog open with its entries, here and when the key
    // file cannot be read.
    if (!Validate() || !TransferDataFromWindow())
        return;
    const wxString path = m_signingKeyPath->GetValue();
    // The file is read into a local and swapped in only on success, so a failed read leaves both
    // m_signingKey and the record as they were. An empty path is valid and gives an empty key.
    std::string signingKey;
    if (!path.empty() && !ReadChosenFile(path, signingKey)) {
        LogCouldNotOpen(path);
        return;
    }
    m_signingKey.swap(signingKey);
    long keySize = 0;
    // The selection is one of the offered texts, such as "4096", so it parses and fits an int.
    m_keySize->GetStringSelection().ToLong(&keySize);
    m_record.keySize = static_cast<int>(keySize);
    m_record.subjectCommonName = ToAsciiField(m_commonName->GetValue());
    // The form has no issuer field; the one name entered serves as both subject and issuer.
    m_record.issuerCommonName = m_record.subjectCommonName;
    m_record.subjectOrganization = ToAsciiField(m_organization->GetValue());
    m_record.subjectOrganizationUnit = ToAsciiField(m_organizationUnit->GetValue());
    m_record.subjectCity = ToAsciiField(m_city->GetValue());
    m_record.subjectStateOrProvince = ToAsciiField(m_stateOrProvince->GetValue());
    m_record.subjectCountry = ToAsciiField(m_country->GetValue());
    EndModal(wxID_OK);
}

void SslCertificateDlg::OnHelp(wxCommandEvent&)
{
    m_context.ShowHelp(m_isNew ? "dialogs/ssl-certificates/generate" : "dialogs/ssl-certificates/view");
}

void SslCertificateDlg::OnCountryChanged(wxCommandEvent&)
{
    // The filter judges the new text against the last accepted one and also gets the caret, so
    // that it can say where the caret belongs after a correction.
    const CountryCodeEdit edit =
        FilterCountryCode(m_country->GetValue(), m_country->GetInsertionPoint(), m_lastValidCountry);
    if (edit.restore) {
        // ChangeValue sends no text event, unlike SetValue, so the correction does not call this
        // handler again. The caret is set afterwards because replacing the text moves it.
        m_country->ChangeValue(edit.text);
        m_country->SetInsertionPoint(edit.insertionPoint);
    }
    // What the field holds now becomes the text to fall back to at the next change.
    m_lastValidCountry = edit.text;
}

void SslCertificateDlg::OnBrowse(wxCommandEvent&)
{
    // Only the path is filled in; OnOk reads the file, so a typed path and a chosen one are
    // treated alike. Cancelling keeps the path already there.
    const wxString path =
        m_context.GetPrompts().ChooseFileToOpen(this, "Choose a private key", Wildcards::kPrivateKeyOrAll);
    if (!path.empty())
        m_signingKeyPath->SetValue(path);
}

void SslCertificateDlg::OnSave(wxCommandEvent&)
{
    // An empty path means that the choice was cancelled, and nothing is written or logged. The
    // dialog stays open after a save, whether it worked or not.
    const wxString path =
        m_context.GetPrompts().ChooseFileToSave(this, "Choose a file to save", Wildcards::kCertificateOrAll);
    if (!path.empty() && !WriteChosenFile(path, m_record.certificate, kPublicFileMode))
        LogCouldNotSave(path);
}

} // namespace KorvaneSsl
