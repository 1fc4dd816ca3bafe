/*
 * Builds small rules with fixed contents for tests. The caller gives a UUID tail, a name and the
 * enabled state, and the endpoints or the service record are filled in here.
 */
#include "RuleFixtures.h"

namespace KorvaneTest {

namespace {

// Widens byte by byte, which is right only for ASCII text such as a UUID.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

std::wstring RuleUuid(const std::string& tail)
{
    // Pads the tail to four characters: "01" ends the UUID in "0001". A longer tail makes the
    // unsigned subtraction wrap, and the string constructor throws.
    return Wide("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B" + std::string(4 - tail.size(), '0') + tail);
}

Korvane::TunnelRule MakeTunnelRule(const std::string& uuidTail, const std::wstring& name, bool enabled)
{
    Korvane::TunnelRule rule(RuleUuid(uuidTail).c_str());
    rule.SetName(name.c_str());
    rule.Enable(enabled);
    Korvane::Collection<Korvane::RuleEndpoint> inputs;
    inputs.Append(Korvane::RuleEndpoint(L"tcp://127.0.0.1:0", true));
    rule.SetInputs(inputs);
    Korvane::Collection<Korvane::RuleEndpoint> destinations;
    destinations.Append(Korvane::RuleEndpoint(L"tcp://127.0.0.1:7002", false));
    rule.SetDestinations(destinations);
    return rule;
}

Korvane::ServiceRule MakeServiceRule(const std::string& uuidTail, const std::wstring& name, bool enabled)
{
    Korvane::ServiceRule rule(RuleUuid(uuidTail).c_str());
    rule.SetName(name.c_str());
    rule.Enable(enabled);
    Korvane::Collection<Korvane::ServiceRule::Service> services;
    Korvane::ServiceRule::Service service;
    // For tail "01" the service ends in "0f01" and the rule in "0001". The added "f" leaves room
    // for three characters at most.
    service.uuid = RuleUuid("f" + uuidTail).c_str();
    service.name = L"Upnpc";
    service.param = L"";
    services.Append(service);
    rule.SetServices(services);
    return rule;
}

} // namespace KorvaneTest
