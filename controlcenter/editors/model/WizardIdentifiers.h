#pragma once

// The rule wizard's fields and the two identifiers they make, through the endpoint modules' builders.

#include "EditorSeams.h"
#include "ProxySettings.h"
#include "SerialIdentifier.h"
#include "WizardRule.h"

#include <string>
#include <utility>
#include <vector>

namespace Editors {

// What the input's adapter choice selects. A host kept as stored is written as it was, without an
// adapter, so a listener is never widened; the router mapping only when the user chose it.
enum class WizardBinding { Adapter, StoredHost, RouterMapping };

struct WizardSide
{
    std::wstring port;
    std::wstring certificate;  // empty: no SSL
    std::vector<std::wstring> remoteCertificates;
    std::wstring pipeName;
    SerialFields serial;
};

struct WizardForm
{
    WizardType type = WizardType::Tcp;
    WizardBinding binding = WizardBinding::Adapter;
    int adapterIndex = 0;      // into the dialog's adapter list (DialogAdapterList)
    std::wstring storedHost;   // for WizardBinding::StoredHost
    WizardSide input;
    std::wstring host;         // the destination's
    WizardSide destination;
    bool useProxy = false;
    ProxyCascade proxies;
    bool relay = false;
};

// The input's and the destination's identifier. Fields of other types are ignored; UDP carries no
// certificates; proxies carry credentials only with their authorization flag. Unusable ports become
// 65535 with the warning.
std::pair<std::wstring, std::wstring> BuildWizardIdentifiers(const WizardForm& form,
                                                             const std::vector<NetworkAdapter>& adapters,
                                                             Messages& messages);

} // namespace Editors
