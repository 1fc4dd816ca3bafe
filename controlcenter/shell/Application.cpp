#include "Application.h"

#include "MainFrame.h"
#include "OpenUrl.h"
#include "ProgramLog.h"
#include "DialogEditors.h"
#include "WebPages.h"

#include <wx/log.h>

#include <csignal>
#include <exception>

namespace KorvaneShell {

namespace {

// A close that cannot be refused; a modal dialog (an error box, a question) would keep its own loop
// running after the frame went, so it is ended too. The wake-up lets the loop see that its last window
// went.
void CloseOnSignal(int)
{
    if (wxWindow* top = wxTheApp->GetTopWindow())
        top->Close(true);
    EndModalDialogs();
    wxWakeUpIdle();
}

} // namespace

Application::Application() : m_theme(new Theme())
{
    wxImage::AddHandler(new wxGIFHandler());
    wxImage::AddHandler(new wxPNGHandler());
}

bool Application::OnInit()
{
    SetAppName("Korvane Control Center");
    SetVendorName("Korvane Project");
    // The handlers run from the event loop, so a signal that comes during start-up finds the frame.
    SetSignalHandler(SIGTERM, CloseOnSignal);
    SetSignalHandler(SIGINT, CloseOnSignal);
    delete wxLog::SetActiveTarget(new ProgramLog());
    MainFrame* frame = new MainFrame(m_config, *m_theme, std::make_unique<DialogEditors>(), StartUpdateCheck);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

int Application::OnExit()
{
    // The toolkit may have made a configuration of its own on demand; ours is never installed there.
    delete wxConfigBase::Set(nullptr);
    m_config.Flush();
    return 0;
}

bool Application::OnExceptionInMainLoop()
{
    try {
        throw;
    } catch (const std::exception& error) {
        wxLogError("%s", wxString::FromUTF8(error.what()));
    } catch (...) {
        wxLogError("%s", "An unexpected error occurred.");
    }
    return true;
}

void Application::ShowHelp(const wxString& topic)
{
    OpenUrl(HelpPage(ReadWebAddresses(m_config), topic));
}

} // namespace KorvaneShell
