#pragma once

#include <wx/confbase.h>
#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>

namespace KorvaneShell {

// What the update check sends: the installation's UUID and the number of rules of the model.
struct UpdateCheckParameters
{
    wxString uuid;
    unsigned ruleCount = 0;
};

// Where the update check plugs in: started at most once per run; the result goes to the receiver as an
// event. The holder keeps the hook until the frame goes, so that a running check can be stopped there.
class UpdateCheckHook
{
public:
    virtual ~UpdateCheckHook() {}
    virtual void Start(wxEvtHandler& receiver, const UpdateCheckParameters& parameters) = 0;
};

// Starts the update check at the first commands update while connected, and never again in this run,
// whatever happens to the connection after. The check runs whatever /CheckNewVersion holds.
class UpdateCheckStart
{
public:
    using UuidMaker = std::function<std::wstring()>;

    // Without a hook nothing is sent, but the installation still gets its UUID.
    explicit UpdateCheckStart(std::unique_ptr<UpdateCheckHook> hook);
    UpdateCheckStart(std::unique_ptr<UpdateCheckHook> hook, UuidMaker makeUuid);

    // An empty /Uuid gets a new upper-case UUID first; when none can be made the failure is logged and
    // the check is skipped for this run.
    void OnCommandsUpdate(wxConfigBase& config, bool connected, unsigned ruleCount, wxEvtHandler& receiver);

    bool IsPending() const { return m_pending; }

private:
    std::unique_ptr<UpdateCheckHook> m_hook;
    UuidMaker m_makeUuid;
    bool m_pending = true;
};

} // namespace KorvaneShell
