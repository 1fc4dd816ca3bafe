#pragma once

#include <wx/log.h>

namespace KorvaneShell {

// The program's GUI log: the toolkit's, except that a single message shows in the toolkit's own message
// box rather than GTK's, whose modal run nothing in the program can end; and that once the main frame is
// going, what is left goes to standard error instead of a box that would keep the program alive.
class ProgramLog : public wxLogGui
{
public:
    void Flush() override;

private:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
};

// Ends every modal dialog of the toolkit with Cancel, innermost first, as a signal's close needs.
void EndModalDialogs();

} // namespace KorvaneShell
