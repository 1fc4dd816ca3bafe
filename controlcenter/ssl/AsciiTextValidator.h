#pragma once

#include <wx/valtext.h>

namespace KorvaneSsl {

// Lets only ASCII characters be typed; on OK a field holding others (pasted, say) takes the focus and the
// refusal goes to the toolkit's log as a warning instead of a message box of its own.
class AsciiTextValidator : public wxTextValidator
{
public:
    AsciiTextValidator();
    AsciiTextValidator(const AsciiTextValidator& other) = default;

    wxObject* Clone() const override { return new AsciiTextValidator(*this); }
    bool Validate(wxWindow* parent) override;
};

} // namespace KorvaneSsl
