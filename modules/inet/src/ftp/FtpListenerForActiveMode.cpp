/*
 * Handles the PORT command, with which an FTP client tells the server where to open the data
 * connection. The announced host is checked against the client's own address; only if they agree
 * does the base class add the data rule and rewrite the line, using the format and the permitted
 * peer supplied here.
 */
#include "ftp/FtpListenerForActiveMode.h"

#include "ftp/DataRule.h"

#include <Korvane/Connection.h>
#include <Korvane/Log.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <boost/format.hpp>

namespace Korvane {
namespace Mods {
namespace Inet {

FtpListenerForActiveMode::FtpListenerForActiveMode(std::shared_ptr<DataRuleServer> server, Connection& current,
                                                   Connection& opposite)
    : FtpListener(std::move(server), current, opposite, "PORT\\s+(\\d+,\\d+,\\d+,\\d+),(\\d+),(\\d+)", "PORT ")
{
}

void FtpListenerForActiveMode::ForwardDataConnection(std::string& command, const std::string& host, uint16_t port)
{
    Singletons::LogPolicy& log = GetLog();
    AppendDebugFormatted(log,
                         "Preparing for FTP data-connection forwarding (original endpoint \"%1%:%2%\", active mode).",
                         host, port);
    // Compared as text: the announced groups are plain decimal numbers, and any other spelling is refused.
    const std::string client = GetPeerIpv4Text(GetOpposite());
    if (host != client) {
        if (log.IsWarnsRegistrationOn())
            log.AppendWarn((boost::format("FTP data-connection to \"%1%:%2%\" has been refused: the FTP client is "
                                          "\"%3%\", the command goes on unchanged.") %
                            host % port % client)
                               .str());
        // Without the base call no data rule is added.
        return;
    }
    FtpListener::ForwardDataConnection(command, host, port);
}

const char* FtpListenerForActiveMode::GetCommandFormat() const
{
    return "PORT %1%,%2%,%3%\r\n";
}

std::string FtpListenerForActiveMode::GetDataPeer() const
{
    return GetIpv4Text(GetCurrentAddress());
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
