#pragma once

#include "UpdateChecker.h"

#include <wx/confbase.h>
#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace KorvaneShell {

// The update check's start: the request for this installation (its UUID made and stored first when
// missing), then the check, whose result event goes to the receiver. May throw when no UUID can be made.
using UpdateCheckStarter =
    std::function<std::unique_ptr<UpdateChecker::Holder>(wxConfigBase& config, uint32_t ruleCount, wxEvtHandler& receiver)>;

// The real check, at /Web/UpdateService.
std::unique_ptr<UpdateChecker::Holder> StartUpdateCheck(wxConfigBase& config, uint32_t ruleCount,
                                                        wxEvtHandler& receiver);

// Starts the update check at the first commands update while connected, and never again in this run,
// whatever happens to the connection after. The check runs whatever /CheckNewVersion holds.
class UpdateCheckStart
{
public:
    explicit UpdateCheckStart(UpdateCheckStarter starter);

    // A start that fails (no UUID can be made) is logged, and the check is skipped for this run.
    void OnCommandsUpdate(wxConfigBase& config, bool connected, uint32_t ruleCount, wxEvtHandler& receiver);

    bool IsPending() const { return m_pending; }
    // The running check, for its result event; null when there is none (then the event changes nothing).
    std::unique_ptr<UpdateChecker::Holder> TakeCheck() { return std::move(m_check); }

private:
    UpdateCheckStarter m_starter;
    bool m_pending = true;
    std::unique_ptr<UpdateChecker::Holder> m_check;
};

} // namespace KorvaneShell
