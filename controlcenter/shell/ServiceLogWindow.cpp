#include "ServiceLogWindow.h"

#include "LogDlg.h"
#include "ServiceAdapterToolkit.h"
#include "ServiceLog.h"
#include "ServiceWindow.h"

namespace KorvaneShell {

wxWindow* OpenServiceLogWindow(ServiceWindow& window, Config& config)
{
    // The adapter is renewed in place for a new endpoint, so the source's reference stays good.
    auto* log = new LogDlg(&window, std::make_unique<AdapterLogSource>(window.GetService()), config);
    log->Bind(SERVICE_ADAPTER_EVENT, [log](ServiceAdapter::Event& event) {
        if (event.GetId() == ServiceAdapter::ID_LOG_SIZE_CHANGED)
            log->OnLogSizeChanged();
    });
    log->Show();
    return log;
}

} // namespace KorvaneShell
