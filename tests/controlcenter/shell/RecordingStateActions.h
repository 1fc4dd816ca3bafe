#pragma once

#include "ServiceStateNames.h"

#include <string>
#include <vector>

namespace KorvaneTest {

// The state panel's actions as a list of what was done, in order.
class RecordingStateActions : public KorvaneShell::ServiceStateActions
{
public:
    void StartService() override { done.push_back("start"); }
    void StopService() override { done.push_back("stop"); }
    void ShowLog() override { done.push_back("log"); }
    void ApplyChanges() override { done.push_back("apply"); }
    void CancelChanges() override { done.push_back("cancel"); }
    void ClearLogMarks() override { done.push_back("clear"); }

    std::vector<std::string> done;
};

} // namespace KorvaneTest
