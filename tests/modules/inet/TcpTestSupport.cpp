/*
 * Builds rule endpoints from "tcp" identifiers and turns library strings and thrown
 * LocalExceptions into std::wstring values that tests can compare directly.
 */
#include "TcpTestSupport.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

namespace KorvaneTest {

using namespace Korvane;

RuleEndpoint TcpRuleEndpoint(const std::wstring& identifier, bool isAcceptor)
{
    return RuleEndpoint(
        UniquePtr<EndpointAddress>(new Mods::Inet::TcpEndpointAddress(BasicString<wchar_t>(identifier.c_str()), nullptr)), isAcceptor);
}

SharedPtr<const EndpointAddress> AddressOf(const RuleEndpoint& endpoint)
{
    return endpoint.GetCombinedAddress();
}

std::wstring Text(const BasicString<wchar_t>& text)
{
    return text.GetCStr();
}

std::wstring FailureText(const std::function<void()>& call)
{
    try {
        // Only a LocalException becomes text; an exception of another type passes on to the
        // caller.
        call();
    } catch (const LocalException& failure) {
        return failure.GetWhat();
    }
    return L"no exception";
}

} // namespace KorvaneTest
