#pragma once

#include "UpdateCheckStart.h"

// Stands in for the update check in frame tests, which never reach the network: counts the starts.
struct UpdateCheckCounter
{
    int starts = 0;

    KorvaneShell::UpdateCheckStarter Starter()
    {
        return [this](wxConfigBase&, uint32_t, wxEvtHandler&) {
            ++starts;
            return std::unique_ptr<KorvaneShell::UpdateChecker::Holder>();
        };
    }
};
