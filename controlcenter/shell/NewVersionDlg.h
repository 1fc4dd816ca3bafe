#pragma once

#include "ProgramVersion.h"

#include <wx/dialog.h>

class wxCheckBox;

namespace KorvaneShell {

// The notice that a newer version exists, with the way to it and a box to stop these notices.
class NewVersionDlg : public wxDialog
{
public:
    // `productPage` opens through OpenUrl when the link is clicked.
    NewVersionDlg(const VersionNumbers& version, const wxString& productPage, wxWindow* parent);

    // Read after the dialog closed, however it was closed.
    bool IsNoticeDeclined() const;

private:
    wxCheckBox* m_decline;
};

} // namespace KorvaneShell
