/*
 * Decides whether an existing rule can be shown in the wizard and keeps a type as a template
 * setting. IsWizardRule puts the checks together: one combined endpoint on each side, matching
 * schemes, and a few rule settings unused or at their default. IdentifierScheme is the parser the
 * scheme checks rest on, and one text table serves both reading and writing the template.
 */
#include "WizardRule.h"

#include "RuleListeners.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>

#include <algorithm>
#include <cwctype>
#include <iterator>

namespace Editors {

const char kWizardTypeTemplateKey[] = "/Rule/Template/Endpoint/Type/Input";

namespace {

// Stored texts are compared exactly, case included. The first entry is also the fallback of
// WizardTypeTemplateText, so TCP must stay on top.
const struct
{
    WizardType type;
    const wchar_t* text;
} kTypeTexts[] = {
    {WizardType::Tcp, L"TCP"},     {WizardType::Udp, L"UDP"},       {WizardType::Ftp, L"FTP"},
    {WizardType::Pipe, L"pipe"},   {WizardType::Serial, L"serial"},
};

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The scheme as the wizard compares it: lower case, router mappings and the relay service as the
// network kind they carry.
std::wstring WizardScheme(const Korvane::RuleEndpoint& endpoint, bool isInput)
{
    const std::wstring scheme = Lower(IdentifierScheme(endpoint.GetCombinedResourceIdentifier().GetCStr()));
    const std::wstring tcp = Lower(Korvane::Mods::Inet::TcpEndpointAddress::GetProto());
    const std::wstring udp = Lower(Korvane::Mods::Inet::UdpEndpointAddress::GetProto());
    // Each rewrite holds for one side only: a router mapping as a destination keeps its "upnp_"
    // scheme and so does not match an input.
    if (isInput && scheme == L"upnp_" + tcp)
        return tcp;
    if (isInput && scheme == L"upnp_" + udp)
        return udp;
    if (!isInput && scheme == L"routeseek")
        return tcp;
    return scheme;
}

} // namespace

std::wstring IdentifierScheme(const std::wstring& identifier)
{
    const size_t separator = identifier.find(L"://");
    if (separator == 0 || separator == std::wstring::npos || identifier.size() == separator + 3)
        return std::wstring();
    const std::wstring scheme = identifier.substr(0, separator);
    return scheme.find_first_of(L":/") == std::wstring::npos ? scheme : std::wstring();
}

bool IsWizardRule(const Korvane::TunnelRule& rule)
{
    const Korvane::Collection<Korvane::RuleEndpoint>& inputs = rule.GetInputs();
    const Korvane::Collection<Korvane::RuleEndpoint>& destinations = rule.GetDestinations();
    if (inputs.GetSize() != 1 || destinations.GetSize() != 1)
        return false;
    const Korvane::RuleEndpoint& input = inputs[0];
    const Korvane::RuleEndpoint& destination = destinations[0];
    if (!input.IsCombined() || !destination.IsCombined() || !IsWizardInputMode(input) ||
        destination.IsCombinedAcceptor())
        return false;
    // A default-constructed rule supplies the value to compare with, so a change of the library's
    // default is followed.
    if (HasDestinationsPingSorter(rule) || rule.GetErrorsTreatment() != Korvane::TunnelRule().GetErrorsTreatment())
        return false;
    if (!TrafficLogFolder(input).empty() || !TrafficLogFolder(destination).empty())
        return false;
    const std::wstring inputScheme = WizardScheme(input, true);
    // Two identifiers without a scheme would both give empty text and compare equal, hence the
    // extra test.
    return !inputScheme.empty() && inputScheme == WizardScheme(destination, false);
}

bool IsAcceptingWizardInput(const std::wstring& identifier)
{
    return Lower(IdentifierScheme(identifier)) != L"serial";
}

bool IsWizardInputMode(const Korvane::RuleEndpoint& input)
{
    return input.IsCombinedAcceptor() || !IsAcceptingWizardInput(input.GetCombinedResourceIdentifier().GetCStr());
}

const wchar_t* WizardTypeTemplateText(WizardType type)
{
    for (const auto& entry : kTypeTexts)
        if (entry.type == type)
            return entry.text;
    return kTypeTexts[0].text;
}

WizardType InitialWizardType(const Settings& settings)
{
    const std::wstring stored = settings.ReadText(kWizardTypeTemplateKey, std::wstring());
    // The empty default matches no entry, and neither does "udp" in lower case; both start the
    // wizard with TCP.
    for (const auto& entry : kTypeTexts)
        if (stored == entry.text)
            return entry.type;
    return WizardType::Tcp;
}

void WriteWizardTypeTemplate(Settings& settings, WizardType type)
{
    settings.WriteText(kWizardTypeTemplateKey, WizardTypeTemplateText(type));
}

} // namespace Editors
