#pragma once

#include "ftp/FtpListener.h"

namespace Korvane {
namespace Mods {
namespace Inet {

// On the FTP server's side of a tunnel: rewrites the client's "PORT " commands. The data rule leads only
// to the client itself: a command announcing any other host passes unchanged, so that no client can make
// the forwarder connect elsewhere with the server's data. Only the server may connect to the data rule.
class KORMODINET_API FtpListenerForActiveMode : public FtpListener
{
public:
    FtpListenerForActiveMode(std::shared_ptr<DataRuleServer> server, Connection& current, Connection& opposite);

protected:
    void ForwardDataConnection(std::string& command, const std::string& host, uint16_t port) override;
    const char* GetCommandFormat() const override;
    // The FTP server: the address the control connection's destination resolved to.
    std::string GetDataPeer() const override;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
