#pragma once

#include <wx/string.h>

class ServiceAdapter;
class wxConfigBase;

namespace KorvaneShell {
class Theme;
}

namespace KorvaneSsl {

class SslPrompts;

// What the certificate dialogs need of the program: the service (fetched again for every request, as the
// service window may replace its adapter), the settings, the theme, help pages and the prompts.
class SslManagerContext
{
public:
    virtual ~SslManagerContext() {}

    virtual ServiceAdapter& GetAdapter() = 0;
    virtual wxConfigBase& GetConfig() = 0;
    virtual const KorvaneShell::Theme& GetTheme() const = 0;
    virtual void ShowHelp(const wxString& topic) = 0;
    virtual SslPrompts& GetPrompts() = 0;
};

} // namespace KorvaneSsl
