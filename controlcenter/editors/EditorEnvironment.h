#pragma once

// What the editor dialogs need of the Control Center: its settings, theme and help pages, and the
// service. The service window provides it to the dialogs it opens; tests give a fake.

#include "EditorSeams.h"

#include <wx/string.h>

namespace KorvaneShell {
class Theme;
}

class EditorEnvironment
{
public:
    virtual ~EditorEnvironment() {}
    virtual Editors::Settings& GetSettings() = 0;
    virtual const KorvaneShell::Theme& GetTheme() const = 0;
    // The help page of a topic ("dialogs/proxy-settings") in the browser.
    virtual void ShowHelp(const wxString& topic) = 0;
    // A web page (a dialog's hyperlink) in the browser.
    virtual void OpenPage(const wxString& url) = 0;
    virtual Editors::Service& GetService() = 0;
};
