/*
 * Decides at flush time whether queued messages can still be shown in a box or must go to standard
 * error, and cancels the modal dialogs that are still running. Both let the program end without
 * waiting for the user to close something.
 */
#include "ProgramLog.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include <cstdio>
#include <vector>

namespace KorvaneShell {

namespace {

// Having no top window at all counts as going.
bool IsMainFrameGoing()
{
    wxWindow* top = wxTheApp->GetTopWindow();
    return top == nullptr || wxTheApp->IsScheduledForDestruction(top) || top->IsBeingDeleted();
}

} // namespace

void ProgramLog::Flush()
{
    if (!m_bHasMessages || !IsMainFrameGoing()) {
        wxLogGui::Flush();
        return;
    }
    for (const wxString& message : m_aMessages)
        std::fprintf(stderr, "%s\n", message.utf8_str().data());
    // The base Flush, which would empty the queue, is skipped here; without Clear the next flush
    // would print these messages again.
    Clear();
}

void ProgramLog::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style)
{
    wxGenericMessageDialog box(wxTheApp->GetTopWindow(), message, title, style);
    box.ShowModal();
}

void EndModalDialogs()
{
    // The newest windows come last; the innermost modal loop must end first.
    std::vector<wxDialog*> modal;
    // The dialogs are gathered before the first one is ended, so the walk over the window list is
    // finished by then.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window))
            if (dialog->IsModal())
                modal.push_back(dialog);
    for (auto dialog = modal.rbegin(); dialog != modal.rend(); ++dialog)
        (*dialog)->EndModal(wxID_CANCEL);
}

} // namespace KorvaneShell
