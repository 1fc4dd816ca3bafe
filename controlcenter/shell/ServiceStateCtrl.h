#pragma once

#include "ServiceStateNames.h"

#include <wx/html/htmlwin.h>

#include <string>

namespace KorvaneShell {

class Theme;

// The HTML line above the rule list that says what the service is doing. It renders the theme folder's
// ServiceState.html afresh at every SetState: STATE NAME="..." blocks show only for the current state's
// name, DESCRIPTION inserts the description text; a link's target is action words joined by "_", run in
// order on the actions (the service window). A template that cannot be read gives a built-in page with
// the description, never the previous state's page.
class ServiceStateCtrl : public wxHtmlWindow
{
public:
    // Shows state 0 with an empty description at once. The theme and the actions outlive the panel.
    ServiceStateCtrl(wxWindow* parent, const Theme& theme, ServiceStateActions& actions, wxWindowID id = wxID_ANY,
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                     long style = wxHW_SCROLLBAR_NEVER, const wxString& name = "ServiceState");

    void SetState(int code, const wxString& description);
    int GetState() const { return m_code; }
    const wxString& GetDescription() const { return m_description; }
    // The name STATE blocks are matched against; empty for a code without one.
    wxString GetStateName() const;

protected:
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

private:
    const Theme& m_theme;
    ServiceStateActions& m_actions;
    int m_code = 0;
    wxString m_description;
};

} // namespace KorvaneShell
