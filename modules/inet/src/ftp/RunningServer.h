#pragma once

#include <Korvane/Mods/Inet/Testing/FtpDataRules.h>

namespace Korvane {
namespace Singletons {
class ServerPolicy;
}

namespace Mods {
namespace Inet {

// The FTP listeners' server calls, answered by the running server.
class RunningServer : public DataRuleServer
{
public:
    explicit RunningServer(Singletons::ServerPolicy& server);

    bool UpdateRule(const TunnelRule& rule) override;
    UniquePtr<EndpointAddress> GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                            const BasicString<wchar_t>& endpointUuid) override;
    bool DeleteRule(const BasicString<wchar_t>& ruleUuid) override;

private:
    Singletons::ServerPolicy& m_server;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
