#pragma once

#include <wx/string.h>

class wxDialog;
class wxSizer;

namespace KorvaneSsl {

// The foot of every certificate dialog: a horizontal line, then OK (with its own label when one is
// given), Cancel when asked for and Help on the right, anything extra on the left. Fits and centres the
// dialog on the sizer.
void FinishWithStandardButtons(wxDialog& dialog, wxSizer& top, const wxString& okLabel, bool withCancel,
                               wxSizer* left = nullptr);

} // namespace KorvaneSsl
