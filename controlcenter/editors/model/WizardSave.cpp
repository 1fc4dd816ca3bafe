/*
 * Builds the wizard's two identifiers from the form in two passes: a check that drops messages and
 * returns the first refusal, and a save that reports them and writes the rule. The save does not
 * repeat the check, so CheckWizardIdentifiers has to come first.
 */
#include "WizardSave.h"

#include "AdapterList.h"
#include "EndpointIdentifiers.h"
#include "WizardEndpoints.h"

namespace Editors {

namespace {

class SilentMessages : public Messages
{
public:
    void Warning(const std::wstring&) override {}
    void Error(const std::wstring&) override {}
};

} // namespace

std::optional<std::wstring> CheckWizardIdentifiers(const WizardForm& form, const std::vector<NetworkAdapter>& adapters)
{
    SilentMessages silent;
    const std::pair<std::wstring, std::wstring> identifiers = BuildWizardIdentifiers(form, adapters, silent);
    if (std::optional<std::wstring> refusal = CheckIdentifier(identifiers.first))
        return refusal;
    return CheckIdentifier(identifiers.second);
}

bool SaveWizardRule(Korvane::TunnelRule& rule, const WizardForm& form, const std::vector<NetworkAdapter>& adapters,
                    Service& service, Messages& messages)
{
    const std::pair<std::wstring, std::wstring> identifiers = BuildWizardIdentifiers(form, adapters, messages);
    const bool changed =
        WriteWizardEndpoints(rule, identifiers.first, identifiers.second, form.type == WizardType::Ftp);
    // Runs after the write so that it sees the new endpoints; its outcome does not alter the
    // result.
    CheckInactiveAdapters(service, rule, messages);
    return changed;
}

} // namespace Editors
