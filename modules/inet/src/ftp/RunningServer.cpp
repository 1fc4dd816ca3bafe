/*
 * Passes the FTP listeners' rule calls straight on to the server policy and returns its results
 * unchanged, so that the listeners depend only on the DataRuleServer interface.
 */
#include "ftp/RunningServer.h"

#include <Korvane/Rules.h>
#include <Korvane/Server.h>

namespace Korvane {
namespace Mods {
namespace Inet {

DataRuleServer::~DataRuleServer() = default;

// Only a reference is kept: the server must outlive this object.
RunningServer::RunningServer(Singletons::ServerPolicy& server) : m_server(server)
{
}

bool RunningServer::UpdateRule(const TunnelRule& rule)
{
    return m_server.UpdateRule(rule);
}

UniquePtr<EndpointAddress> RunningServer::GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                                       const BasicString<wchar_t>& endpointUuid)
{
    return m_server.GetRealOpenedEndpointAddress(ruleUuid, endpointUuid);
}

bool RunningServer::DeleteRule(const BasicString<wchar_t>& ruleUuid)
{
    return m_server.DeleteRule(ruleUuid);
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
