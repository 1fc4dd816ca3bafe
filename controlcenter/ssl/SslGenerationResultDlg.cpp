/*
 * Shows a private key beside its certificate or signing request and lets the user copy or save
 * each as text, or save key and certificate together as PKCS#12. ResultMode decides the wording,
 * the file types offered and whether the OK button reads Install. OK, Cancel and closing the
 * window all go through ConfirmClose, which leaves the decision to m_confirmation. A successful
 * save of the key, alone or inside a PKCS#12 file, is reported there, so that later attempts to
 * close can take it into account.
 */
#include "SslGenerationResultDlg.h"

#include "CertificateTexts.h"
#include "ChosenFiles.h"
#include "DialogButtons.h"
#include "FileWildcards.h"
#include "SslManagerContext.h"
#include "SslPrompts.h"

#include <Korvane/Crypto.h>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sstream>

namespace KorvaneSsl {

namespace {

const int kTextWidth = 460;
const int kTextHeight = 150;

// Ignores case, so "Server.PFX" matches. Only the end of the name counts: "key.p12.pem" does not
// match and is written as text.
bool IsPkcs12Name(const wxString& path)
{
    const wxString lower = path.Lower();
    return lower.EndsWith(".pfx") || lower.EndsWith(".p12");
}

} // namespace

SslGenerationResultDlg::SslGenerationResultDlg(ResultMode mode, const wxString& privateKey, const wxString& certificate,
                                               wxWindow* parent, SslManagerContext& context)
    : wxDialog(parent, wxID_ANY, mode == ResultMode::Certificate ? "SSL Certificate" : "SSL Certificate Signing Request"),
      m_context(context), m_mode(mode), m_privateKey(privateKey), m_certificate(certificate), m_confirmation(mode)
{
    const bool isCertificate = mode == ResultMode::Certificate;
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    const wxString keyText = isCertificate
        ? "Do not disclose this key to anyone. Save it into a file and carefully protect."
        : "Do not disclose this key to anyone. Save it into a file and carefully protect. To install requested "
          "certificate use this private key.";
    top->Add(MakeBox("Private key", keyText, privateKey, ID_COPY_KEY, ID_SAVE_KEY), 1, wxEXPAND | wxALL, 12);
    top->Add(MakeBox(isCertificate ? "Certificate" : "Request",
                     isCertificate ? wxString() : "Send this Certificate Signing Request (CSR) to a Certifying Authority (CA).",
                     certificate, ID_COPY_CERTIFICATE, ID_SAVE_CERTIFICATE),
             1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    FinishWithStandardButtons(*this, *top, isCertificate ? "Install" : wxString(), isCertificate);

    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnSaveKey, this, ID_SAVE_KEY);
    // Both Copy buttons share one handler, which tells them apart by the id of the event.
    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnCopy, this, ID_COPY_KEY);
    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnSaveCertificate, this, ID_SAVE_CERTIFICATE);
    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnCopy, this, ID_COPY_CERTIFICATE);
    // A wxDialog closes by itself on OK and Cancel. These handlers replace that behaviour and do
    // not skip the event, so the dialog stays open when the confirmation is refused.
    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &SslGenerationResultDlg::OnHelp, this, wxID_HELP);
    Bind(wxEVT_CLOSE_WINDOW, &SslGenerationResultDlg::OnClose, this);
}

wxSizer* SslGenerationResultDlg::MakeBox(const wxString& label, const wxString& explanation, const wxString& text,
                                         int copyId, int saveId)
{
    wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, this, label);
    wxWindow* parent = box->GetStaticBox();
    // The certificate box comes without an explanation, and then no label is created for it.
    if (!explanation.empty()) {
        wxStaticText* note = new wxStaticText(parent, wxID_ANY, explanation);
        note->Wrap(kTextWidth);
        box->Add(note, 0, wxALL, 4);
    }
    // Long lines are not wrapped, so the text keeps its own line breaks and scrolls sideways.
    wxTextCtrl* pem = new wxTextCtrl(parent, wxID_ANY, text, wxDefaultPosition, wxSize(kTextWidth, kTextHeight),
                                     wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    pem->SetMinSize(wxSize(kTextWidth, kTextHeight));
    box->Add(pem, 1, wxEXPAND | wxALL, 4);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(new wxButton(parent, copyId, "Copy"));
    row->AddSpacer(4);
    row->Add(new wxButton(parent, saveId, "Save"));
    box->Add(row, 0, wxEXPAND | wxALL, 4);
    return box;
}

// m_confirmation gets the question as a callback, so it can also decide without asking. The two
// flags ask for a warning with Yes as the default button.
bool SslGenerationResultDlg::ConfirmClose(bool install)
{
    return m_confirmation.Confirm(install, [this](const wxString& caption, const wxString& text) {
        return m_context.GetPrompts().AskYesNo(this, caption, text, true, false);
    });
}

void SslGenerationResultDlg::OnSaveKey(wxCommandEvent&)
{
    const wxString path = m_context.GetPrompts().ChooseFileToSave(this, "Choose a file to save", Wildcards::kPrivateKey);
    if (path.empty())
        return;
    // The key counts as saved only after the write has succeeded; a failed write is logged and
    // leaves the confirmation as it was.
    if (WriteChosenFile(path, ToPemBytes(m_privateKey), kSecretFileMode))
        m_confirmation.SetKeySaved();
    else
        LogCouldNotSave(path);
}

void SslGenerationResultDlg::OnCopy(wxCommandEvent& event)
{
    const wxString& text = event.GetId() == ID_COPY_KEY ? m_privateKey : m_certificate;
    // The locker opens the clipboard and closes it again when the function ends. If the clipboard
    // cannot be opened, nothing is copied.
    wxClipboardLocker locker;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    if (!!locker)
        wxTheClipboard->SetData(new wxTextDataObject(text));
}

void SslGenerationResultDlg::OnSaveCertificate(wxCommandEvent&)
{
    const bool isCertificate = m_mode == ResultMode::Certificate;
    const wxString path = m_context.GetPrompts().ChooseFileToSave(
        this, "Choose a file to save", isCertificate ? Wildcards::kCertificateOrPkcs12 : Wildcards::kRequest);
    if (path.empty())
        return;
    // The file name picks the format: for a certificate, "site.pfx" receives key and certificate
    // as PKCS#12, while "site.pem" receives the certificate text alone. A request is written as
    // text whatever its name.
    if (isCertificate && IsPkcs12Name(path)) {
        SavePkcs12(path);
        return;
    }
    // The key is not reported as saved here, because this file does not contain it.
    if (!WriteChosenFile(path, ToPemBytes(m_certificate), kPublicFileMode))
        LogCouldNotSave(path);
}

// Everything is asked and built in memory first: a mismatch or a failure leaves the chosen file as it was.
void SslGenerationResultDlg::SavePkcs12(const wxString& path)
{
    using namespace Korvane::Helpers::Crypto;
    SslPrompts& prompts = m_context.GetPrompts();
    std::string der;
    try {
        const std::string certificate = ToPemBytes(m_certificate);
        // Certificate and key are loaded before the password is asked for, so if this throws, the
        // user is not questioned for nothing.
        const X509Private bundle(reinterpret_cast<const unsigned char*>(certificate.data()), certificate.size(),
                                 Key(ToPemBytes(m_privateKey)));
        const wxString password = prompts.AskPassword(this, "Certificate password",
                                                      "Please provide certificate password (optional).");
        // An empty password needs no confirmation. Otherwise both entries must be equal: "abc"
        // followed by "abd" shows the error and returns before anything is written.
        if (!password.empty() &&
            prompts.AskPassword(this, "Certificate password", "Please confirm certificate password.") != password) {
            prompts.ShowErrorBox(this, "Certificate password", "Password does not match the confirm password.");
            return;
        }
        std::ostringstream out;
        // The converted password lives until the end of this statement, so the pointer stays valid
        // for the whole export.
        bundle.ExportPkcs12(out, ToPasswordBytes(password).c_str(), "");
        der = out.str();
    } catch (const Exception& error) {
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed as it is.
        wxLogError("%s", wxString::FromUTF8(error.what()));
        return;
    }
    // This file holds the private key too, so it gets the secret file mode and counts as saving
    // the key.
    if (WriteChosenFile(path, der, kSecretFileMode))
        m_confirmation.SetKeySaved();
    else
        LogCouldNotSave(path);
}

// Passing true tells the confirmation that the certificate is about to be installed; Cancel and
// the window's close pass false.
void SslGenerationResultDlg::OnOk(wxCommandEvent&)
{
    if (ConfirmClose(true))
        EndModal(wxID_OK);
}

void SslGenerationResultDlg::OnCancel(wxCommandEvent&)
{
    if (ConfirmClose(false))
        EndModal(wxID_CANCEL);
}

void SslGenerationResultDlg::OnHelp(wxCommandEvent&)
{
    m_context.ShowHelp("dialogs/ssl-certificates/request");
}

void SslGenerationResultDlg::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed goes ahead without a question, because the first operand
    // already settles the condition.
    if (!event.CanVeto() || ConfirmClose(false)) {
        // EndModal may only be called while the dialog runs modally; otherwise the window has to
        // be destroyed.
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Destroy();
        return;
    }
    // The veto tells whoever asked for the close that the window stays.
    event.Veto();
}

} // namespace KorvaneSsl
