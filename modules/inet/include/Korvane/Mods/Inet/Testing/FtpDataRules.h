#pragma once

// Test hooks only, not part of the module interface: the server calls of the FTP listeners, and how
// long an unused data rule lives.

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Inet/Export.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>

#include <chrono>

namespace Korvane {

class TunnelRule;

namespace Mods {
namespace Inet {

// What the FTP listeners ask of the running server; the module's tests answer in its place.
class KORMODINET_API DataRuleServer
{
public:
    virtual ~DataRuleServer();
    virtual bool UpdateRule(const TunnelRule& rule) = 0;
    virtual UniquePtr<EndpointAddress> GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                                   const BasicString<wchar_t>& endpointUuid) = 0;
    virtual bool DeleteRule(const BasicString<wchar_t>& ruleUuid) = 0;
};

namespace Testing {

// Replaces the data rule input's open time-out as the life of an unused data rule; zero restores it.
KORMODINET_API void SetFtpDataRuleLifetime(std::chrono::milliseconds lifetime);

} // namespace Testing
} // namespace Inet
} // namespace Mods
} // namespace Korvane
