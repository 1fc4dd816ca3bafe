#pragma once

#include "ftp/FtpListener.h"

namespace Korvane {
namespace Mods {
namespace Inet {

// On the FTP client's side of a tunnel: rewrites the server's "227 " answers. The data rule leads to the
// address the control connection's destination resolved to, whatever host the answer names, so that no
// server can make the forwarder connect elsewhere (servers behind NAT announce private addresses anyway).
// Only the client may connect to the data rule.
class KORMODINET_API FtpListenerForPassiveMode : public FtpListener
{
public:
    FtpListenerForPassiveMode(std::shared_ptr<DataRuleServer> server, Connection& current, Connection& opposite);

protected:
    void ForwardDataConnection(std::string& command, const std::string& host, uint16_t port) override;
    const char* GetCommandFormat() const override;
    // The FTP client: the peer of the control connection.
    std::string GetDataPeer() const override;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
