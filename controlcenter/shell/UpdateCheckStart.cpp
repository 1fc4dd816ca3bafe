#include "UpdateCheckStart.h"

#include "Config.h"

#include <Korvane/Uuid.h>

#include <wx/log.h>

#include <exception>

namespace KorvaneShell {

UpdateCheckStart::UpdateCheckStart(std::unique_ptr<UpdateCheckHook> hook)
    : UpdateCheckStart(std::move(hook), [] { return std::wstring(Korvane::Helpers::CreateUuid().GetCStr()); })
{
}

UpdateCheckStart::UpdateCheckStart(std::unique_ptr<UpdateCheckHook> hook, UuidMaker makeUuid)
    : m_hook(std::move(hook)), m_makeUuid(std::move(makeUuid))
{
}

void UpdateCheckStart::OnCommandsUpdate(wxConfigBase& config, bool connected, unsigned ruleCount,
                                        wxEvtHandler& receiver)
{
    if (!m_pending || !connected)
        return;
    m_pending = false;
    UpdateCheckParameters parameters;
    parameters.uuid = config.Read(Keys::kUuid, wxString());
    if (parameters.uuid.empty()) {
        try {
            parameters.uuid = wxString(m_makeUuid()).Upper();
        } catch (const std::exception& error) {
            // Without an identity there is nothing to ask for; the program goes on without the check.
            wxLogError("%s", wxString::FromUTF8(error.what()));
            return;
        }
        config.Write(Keys::kUuid, parameters.uuid);
    }
    parameters.ruleCount = ruleCount;
    if (m_hook)
        m_hook->Start(receiver, parameters);
}

} // namespace KorvaneShell
