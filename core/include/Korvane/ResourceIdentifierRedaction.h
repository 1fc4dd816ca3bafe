#pragma once

// Resource identifiers carry proxy passwords; every log record that writes an identifier passes it
// through here first.

#include <Korvane/ResourceIdentifierParameters.h>

#include <string>
#include <utility>
#include <vector>

namespace Korvane {
namespace Helpers {

// The identifier with the ":password" after each proxy's user name left out; the rest is unchanged.
// User and password are URL-encoded, so the first ":" before the first "@" separates them.
inline std::wstring RedactProxyPasswords(const std::wstring& identifier)
{
    std::vector<std::pair<std::size_t, std::size_t>> passwords;
    ParameterIterator token(identifier);
    for (++token; !token.IsEnd(); ++token) {
        const ParameterRange& parameter = token.GetToken();
        const auto keyEnd = std::find(parameter.begin(), parameter.end(), L'=');
        if (keyEnd == parameter.end() || !EqualsIgnoringAsciiCase(ParameterRange(parameter.begin(), keyEnd), L"proxy"))
            continue;
        static const std::wstring slashes(L"//");
        const auto hop = std::search(keyEnd, parameter.end(), slashes.begin(), slashes.end());
        if (hop == parameter.end())
            continue;
        const auto at = std::find(hop + 2, parameter.end(), L'@');
        const auto colon = std::find(hop + 2, at, L':');
        if (at != parameter.end() && colon != at)
            passwords.emplace_back(colon - identifier.begin(), at - colon);
    }
    std::wstring redacted(identifier);
    for (auto password = passwords.rbegin(); password != passwords.rend(); ++password)
        redacted.erase(password->first, password->second);
    return redacted;
}

} // namespace Helpers
} // namespace Korvane
