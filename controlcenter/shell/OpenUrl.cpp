/*
 * Opens an address in the program named by KORVANE_BROWSER, or else in the default browser. True
 * means that a program was started, not that the page was shown.
 */
#include "OpenUrl.h"

#include <wx/log.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include <unistd.h>

namespace KorvaneShell {

namespace {

// A program that cannot run would only fail in the child, after the start was counted as done.
bool IsRunnable(const wxString& program)
{
    // A name with a slash is taken as a path; any other is searched for in PATH.
    if (program.Contains("/"))
        return ::access(program.utf8_str(), X_OK) == 0;
    wxPathList path;
    path.AddEnvList("PATH");
    const wxString found = path.FindAbsoluteValidPath(program);
    return !found.empty() && ::access(found.utf8_str(), X_OK) == 0;
}

bool RunBrowser(const wxString& browser, const wxString& url)
{
    // argv points into these buffers, so they must live until wxExecute returns. No shell splits
    // the value, so it names a program without arguments.
    const wxScopedCharBuffer program = browser.utf8_str();
    const wxScopedCharBuffer address = url.utf8_str();
    const char* const argv[] = {program.data(), address.data(), nullptr};
    return IsRunnable(browser) && wxExecute(argv, wxEXEC_ASYNC) > 0;
}

} // namespace

bool OpenUrl(const wxString& url)
{
    wxString browser;
    // A variable that is set but empty counts as unset.
    const bool started = wxGetEnv("KORVANE_BROWSER", &browser) && !browser.empty() ? RunBrowser(browser, url)
                                                                                   : wxLaunchDefaultBrowser(url);
    if (!started)
        wxLogWarning("%s", wxString("No web browser could be started for ") + url);
    return started;
}

} // namespace KorvaneShell
