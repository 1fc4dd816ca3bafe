#pragma once

#include <Korvane/Rules.h>

#include <string>

namespace KorvaneTest {

// A tunnel rule with one accepting input and one connecting destination, as the wizard writes them.
inline Korvane::TunnelRule OneToOneRule(const std::wstring& input, const std::wstring& destination)
{
    Korvane::TunnelRule rule;
    rule.GetInputs().Append(Korvane::RuleEndpoint(input.c_str(), true));
    rule.GetDestinations().Append(Korvane::RuleEndpoint(destination.c_str(), false));
    return rule;
}

// The same with an input that is opened rather than accepting, as the wizard writes a serial line.
inline Korvane::TunnelRule OpenedInputRule(const std::wstring& input, const std::wstring& destination)
{
    Korvane::TunnelRule rule;
    rule.GetInputs().Append(Korvane::RuleEndpoint(input.c_str(), false));
    rule.GetDestinations().Append(Korvane::RuleEndpoint(destination.c_str(), false));
    return rule;
}

} // namespace KorvaneTest
