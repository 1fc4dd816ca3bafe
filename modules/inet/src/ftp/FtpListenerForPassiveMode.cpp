/*
 * Handles the server's 227 answer, which names the address the client should connect to for data.
 * The announced port is kept, while the announced host serves only the debug message; the base
 * class then adds the data rule and rewrites the answer.
 */
#include "ftp/FtpListenerForPassiveMode.h"

#include "ftp/DataRule.h"

#include <Korvane/Log.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

namespace Korvane {
namespace Mods {
namespace Inet {

// The closing dot is optional. "(192,168,1,5,195,80)" announces port 195 * 256 + 80 = 50000.
FtpListenerForPassiveMode::FtpListenerForPassiveMode(std::shared_ptr<DataRuleServer> server, Connection& current,
                                                     Connection& opposite)
    : FtpListener(std::move(server), current, opposite,
                  "227\\s+Entering\\sPassive\\sMode\\s+\\((\\d+,\\d+,\\d+,\\d+),(\\d+),(\\d+)\\)\\.?", "227 ")
{
}

void FtpListenerForPassiveMode::ForwardDataConnection(std::string& command, const std::string& host, uint16_t port)
{
    AppendDebugFormatted(GetLog(),
                         "Preparing for FTP data-connection forwarding (original endpoint \"%1%:%2%\", passive mode).",
                         host, port);
    FtpListener::ForwardDataConnection(command, GetIpv4Text(GetOppositeAddress()), port);
}

const char* FtpListenerForPassiveMode::GetCommandFormat() const
{
    return "227 Entering Passive Mode (%1%,%2%,%3%)\r\n";
}

std::string FtpListenerForPassiveMode::GetDataPeer() const
{
    return GetPeerIpv4Text(GetCurrent());
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
