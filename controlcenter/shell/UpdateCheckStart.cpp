/*
 * Launches the update check once per run, through a replaceable starter function.
 */
#include "UpdateCheckStart.h"

#include "UpdateCheck.h"
#include "WebPages.h"

#include <wx/log.h>

#include <exception>

namespace KorvaneShell {

std::unique_ptr<UpdateChecker::Holder> StartUpdateCheck(wxConfigBase& config, uint32_t ruleCount,
                                                        wxEvtHandler& receiver)
{
    // Made before the thread is started, so a failure to create the identifier throws with no
    // check running.
    const UpdateRequest request = MakeUpdateRequest(config, ruleCount);
    return UpdateChecker::Start(ReadWebAddresses(config).updateService, request, receiver);
}

UpdateCheckStart::UpdateCheckStart(UpdateCheckStarter starter) : m_starter(std::move(starter)) {}

void UpdateCheckStart::OnCommandsUpdate(wxConfigBase& config, bool connected, uint32_t ruleCount,
                                        wxEvtHandler& receiver)
{
    if (!m_pending || !connected)
        return;
    // Cleared before the starter runs, so a start that throws is not tried again at the next
    // commands update; m_check then stays null.
    m_pending = false;
    try {
        m_check = m_starter(config, ruleCount, receiver);
    } catch (const std::exception& error) {
        // Without an identity there is nothing to ask for; the program goes on without the check.
        wxLogError("%s", wxString::FromUTF8(error.what()));
    }
}

} // namespace KorvaneShell
