#pragma once

#include <ServiceAdapter.h>

#include <memory>
#include <vector>

class wxProgressDialog;

namespace KorvaneShell {

// A request's wait on an application-modal, pulsed progress dialog without title or parent. A request
// started from inside another's wait gets a dialog of its own above the first.
class ProgressWaitIndicator : public ServiceAdapter::WaitIndicator
{
public:
    ProgressWaitIndicator();
    ~ProgressWaitIndicator() override;

    void Show(const std::wstring& text) override;
    void Pulse() override;
    void Close() override;

private:
    std::vector<std::unique_ptr<wxProgressDialog>> m_dialogs;
};

} // namespace KorvaneShell
