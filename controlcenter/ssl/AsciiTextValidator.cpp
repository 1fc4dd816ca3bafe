/*
 * Vetoes a text control's content on validation, with the focus set and a warning logged.
 */
#include "AsciiTextValidator.h"

#include <wx/log.h>
#include <wx/textctrl.h>

namespace KorvaneSsl {

AsciiTextValidator::AsciiTextValidator() : wxTextValidator(wxFILTER_ASCII) {}

bool AsciiTextValidator::Validate(wxWindow*)
{
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(GetWindow());
    // A disabled field passes, because the user could not correct it.
    if (text == nullptr || !text->IsEnabled())
        return true;
    const wxString error = IsValid(text->GetValue());
    if (error.empty())
        return true;
    text->SetFocus();
    wxLogWarning("%s", error);
    return false;
}

} // namespace KorvaneSsl
