/*
 * Asks whether the Control Center may close, with a box to tick against being asked again.
 * ConfirmClosing shows the dialog modally, hands the tick to RememberClosingAnswer and returns
 * true for Yes alone.
 */
#include "ClosingDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace KorvaneShell {

namespace {

const int kMargin = 10;
const wxSize kButtonSize(75, 25);

wxButton* MakeButton(wxWindow* parent, wxWindowID id, const char* label)
{
    // The size is a minimum: GTK's own button is larger at its default font.
    return new wxButton(parent, id, label, wxDefaultPosition, kButtonSize, 0, wxDefaultValidator, "button");
}

} // namespace

// With a caption but no close box, the dialog is answered by its buttons or the keyboard. The
// standard ids let wxDialog end the modal loop without handlers here, and Escape counts as No.
ClosingDialog::ClosingDialog(wxWindow* parent, const ClosingQuestion& question)
    : wxDialog(parent, wxID_ANY, "Control Center closing", wxDefaultPosition, wxDefaultSize, wxCAPTION, "dialog")
{
    auto* text = new wxStaticText(this, wxID_ANY, ClosingQuestionText(question), wxDefaultPosition, wxDefaultSize,
                                  0, "staticText");
    m_doNotShow = new wxCheckBox(this, wxID_ANY, "Do not show this message in the future", wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "check");
    wxFont small = m_doNotShow->GetFont();
    small.SetPointSize(7);
    m_doNotShow->SetFont(small);
    wxButton* yes = MakeButton(this, wxID_OK, "Yes");
    wxButton* no = MakeButton(this, wxID_CANCEL, "No");
    // Wraps the text to about the width of the bottom row: a 250 pixel check box and 75 pixel
    // buttons give 250 + 150 + 40 = 440. The small font must be set before this measurement, and
    // the wrapping done before the sizer fits the height.
    text->Wrap(m_doNotShow->GetBestSize().x + 2 * yes->GetBestSize().x + 4 * kMargin);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_doNotShow, 0, wxALIGN_CENTER_VERTICAL);
    bottom->AddStretchSpacer();
    bottom->Add(yes, 0, wxLEFT, kMargin);
    bottom->Add(no, 0, wxLEFT, kMargin);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(text, 1, wxEXPAND | wxALL, kMargin);
    all->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kMargin);
    SetSizerAndFit(all);
    yes->SetDefault();
    Centre();
}

bool ClosingDialog::IsDoNotShowTicked() const
{
    return m_doNotShow->GetValue();
}

bool ConfirmClosing(wxWindow* parent, wxConfigBase& config, const ClosingQuestion& question)
{
    ClosingDialog dialog(parent, question);
    const int answer = dialog.ShowModal();
    // Runs after No as well as Yes. The tick can still be read because ShowModal only hides the
    // dialog; its controls live until the function returns.
    RememberClosingAnswer(config, question, dialog.IsDoNotShowTicked());
    return answer == wxID_OK;
}

} // namespace KorvaneShell
