/*
 * Turns a finished check into the user's notice and stores a refusal of further notices.
 */
#include "UpdateCheckResult.h"

#include "Config.h"
#include "NewVersionDlg.h"
#include "WebPages.h"

namespace KorvaneShell {

void FinishUpdateCheck(std::unique_ptr<UpdateChecker::Holder> check, Config& config, wxWindow* parent)
{
    if (!check)
        return;
    // Waiting comes first, so the thread's result is complete when read; check owns the thread
    // object and keeps this reference valid until the function returns.
    const UpdateChecker::Thread& thread = check->Wait();
    if (!thread.IsNewer() || config.ReadLong(Keys::kCheckNewVersion, 1) == 0)
        return;
    NewVersionDlg notice(thread.GetVersion(), ReadWebAddresses(config).productPage, parent);
    notice.ShowModal();
    if (notice.IsNoticeDeclined()) {
        config.Write(Keys::kCheckNewVersion, 0L);
        config.Flush();
    }
}

} // namespace KorvaneShell
