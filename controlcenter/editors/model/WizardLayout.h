#pragma once

// What the rule wizard shows for its type and step: pages, the network page's optional rows, the type
// page's texts and the button row. A new rule runs in two steps; an edited one shows its fields at once.

#include "WizardRule.h"

namespace Editors {

struct WizardLayout
{
    bool generalPanel = true;
    bool typePage = false;
    bool filler = true;
    bool networkPage = false;
    bool pipePage = false;
    bool serialPage = false;
    // Rows of the network page; UDP carries neither SSL nor a proxy or the relay service.
    bool inputSslRow = false;
    bool destinationSslRow = false;
    bool proxyAndRelayRows = false;
    const wchar_t* sslLabel = L"";
    const wchar_t* destinationBoxLabel = L"";
    // The type page.
    const wchar_t* description = L"";
    bool ftpLink = false;
    // The button row; an empty OK label keeps the standard one.
    bool previousShown = true;
    bool previousEnabled = false;
    const wchar_t* okLabel = L"";
};

// Step 1 is any step but 2; the step matters only for a new rule.
WizardLayout LayOutWizard(WizardType type, bool isNewRule, int step);

// "New tunnel rule", "Edit tunnel rule" or "Edit FTP tunnel rule".
const wchar_t* WizardTitle(bool isNewRule, bool isFtp);

} // namespace Editors
