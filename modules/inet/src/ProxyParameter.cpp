/*
 * Converts one proxy between its URL-like parameter text and a Proxy value. Reading cuts the text
 * at its separators first and decodes the user and password afterwards, so an encoded "@" or ":"
 * inside them does not split the value; writing encodes them again.
 */
#include "ProxyParameter.h"

#include "IdentifierText.h"

#include <Korvane/Exceptions.h>

#include <boost/format.hpp>

#include <algorithm>

namespace Korvane {
namespace Mods {
namespace Inet {

using Helpers::ParameterRange;

Proxy ParseProxyParameter(const ParameterRange& value)
{
    static const std::wstring kSlashes(L"//");
    const auto schemeEnd = std::search(value.begin(), value.end(), kSlashes.begin(), kSlashes.end());
    if (schemeEnd == value.end() || std::wstring(value.begin(), schemeEnd) != L"http:")
        throw InvalidLinkException(L"Unknown proxy type");

    const auto hopBegin = schemeEnd + kSlashes.size();
    // The hop ends at a further "//" or at the end of the value.
    const auto hopEnd = std::search(hopBegin, value.end(), kSlashes.begin(), kSlashes.end());
    const auto at = std::find(hopBegin, hopEnd, L'@');

    Proxy proxy;
    ParameterRange hostAndPort(hopBegin, hopEnd);
    if (at != hopEnd) {
        const auto colon = std::find(hopBegin, at, L':');
        proxy.user = Helpers::DecodeUrl(ParameterRange(hopBegin, colon));
        // Without a colon the password stays empty.
        if (colon != at)
            proxy.password = Helpers::DecodeUrl(ParameterRange(colon + 1, at));
        hostAndPort = ParameterRange(at + 1, std::find(at + 1, hopEnd, L'@'));
    }
    const Helpers::HostAndPort read = Helpers::ReadHostAndPort(hostAndPort, Helpers::Wildcards::REFUSED);
    proxy.host = read.host;
    proxy.port = read.port;
    return proxy;
}

std::wstring FormatProxyParameter(const Proxy& proxy)
{
    static const wchar_t kScheme[] = L"http";
    // The format has no place for a password without a user, so none is written here.
    if (proxy.user.empty())
        return (boost::wformat(L"proxy=%1%://%2%:%3%") % kScheme % proxy.host % proxy.port).str();
    if (!proxy.password.empty())
        return (boost::wformat(L"proxy=%1%://%2%:%3%@%4%:%5%") % kScheme % EncodeParameterValue(proxy.user) %
                EncodeParameterValue(proxy.password) % proxy.host % proxy.port)
            .str();
    return (boost::wformat(L"proxy=%1%://%2%@%3%:%4%") % kScheme % EncodeParameterValue(proxy.user) % proxy.host %
            proxy.port)
        .str();
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
