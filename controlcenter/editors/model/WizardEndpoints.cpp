#include "WizardEndpoints.h"

#include "RuleListeners.h"
#include "WizardRule.h"

#include <Korvane/EndpointAddress.h>
#include <Korvane/Exceptions.h>

namespace Editors {

namespace {

// The identifier as its module writes it; the stored text when no module reads it.
std::wstring WrittenIdentifier(const Korvane::RuleEndpoint& endpoint)
{
    try {
        return endpoint.GetCombinedAddress()->GetResourceIdentifier().GetCStr();
    } catch (const Korvane::LocalException&) {
        return endpoint.GetCombinedResourceIdentifier().GetCStr();
    }
}

// A combined endpoint in the other mode is rewritten in place, keeping its UUID and listeners, when
// modeFollowsType (the input: a switch to or from a serial line, or an older accepting line); it is
// replaced otherwise.
bool WriteSide(Korvane::Collection<Korvane::RuleEndpoint>& endpoints, const std::wstring& identifier, bool accepting,
               bool modeFollowsType)
{
    bool changed = false;
    while (endpoints.GetSize() > 1) {
        endpoints.Remove(endpoints.GetSize() - 1);
        changed = true;
    }
    if (endpoints.GetSize() == 1 &&
        (!endpoints[0].IsCombined() || (!modeFollowsType && endpoints[0].IsCombinedAcceptor() != accepting))) {
        endpoints.Remove(0);
        changed = true;
    }
    if (endpoints.GetSize() == 0) {
        endpoints.Append(Korvane::RuleEndpoint(identifier.c_str(), accepting));
        return true;
    }
    if (WrittenIdentifier(endpoints[0]) != identifier || endpoints[0].IsCombinedAcceptor() != accepting) {
        endpoints[0].SetCombinedResourceIdentifier(identifier.c_str(), accepting);
        changed = true;
    }
    return changed;
}

} // namespace

bool WriteWizardEndpoints(Korvane::TunnelRule& rule, const std::wstring& inputIdentifier,
                          const std::wstring& destinationIdentifier, bool isFtp)
{
    bool changed = WriteSide(rule.GetInputs(), inputIdentifier, IsAcceptingWizardInput(inputIdentifier), true);
    changed = WriteSide(rule.GetDestinations(), destinationIdentifier, false, false) || changed;
    // A new endpoint of an FTP tunnel lacks its listener while the other side still marks the rule FTP.
    const bool ftpComplete = HasListenerWithPrefix(rule.GetInputs()[0].GetPreListeners(), kFtpListenerPrefix) &&
                             HasListenerWithPrefix(rule.GetDestinations()[0].GetPreListeners(), kFtpListenerPrefix);
    if (IsFtpTunnel(rule) != isFtp || (isFtp && !ftpComplete)) {
        SetFtpTunnel(rule, isFtp);
        changed = true;
    }
    return changed;
}

} // namespace Editors
