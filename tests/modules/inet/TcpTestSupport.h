#pragma once

#include "LoopbackSockets.h"

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>

#include <cstdint>
#include <functional>
#include <string>

namespace KorvaneTest {

// A rule endpoint for a "tcp" identifier (without "tcp://"); the endpoint's address is the connections'.
Korvane::RuleEndpoint TcpRuleEndpoint(const std::wstring& identifier, bool isAcceptor);
Korvane::SharedPtr<const Korvane::EndpointAddress> AddressOf(const Korvane::RuleEndpoint& endpoint);

std::wstring Text(const Korvane::BasicString<wchar_t>& text);
// The text of the LocalException the call throws, or "no exception".
std::wstring FailureText(const std::function<void()>& call);

} // namespace KorvaneTest
