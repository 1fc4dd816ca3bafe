#pragma once

#include "ClosingQuestions.h"

#include <wx/dialog.h>

class wxCheckBox;

namespace KorvaneShell {

// "Control Center closing": the question, a box to stop asking it, Yes (OK) and No (Cancel).
class ClosingDialog : public wxDialog
{
public:
    ClosingDialog(wxWindow* parent, const ClosingQuestion& question);

    bool IsDoNotShowTicked() const;

private:
    wxCheckBox* m_doNotShow;
};

// Shows the question modally and writes its key after, whatever the answer; true to close.
bool ConfirmClosing(wxWindow* parent, wxConfigBase& config, const ClosingQuestion& question);

} // namespace KorvaneShell
