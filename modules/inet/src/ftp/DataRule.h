#pragma once

#include <Korvane/Rules.h>

#include <cstdint>
#include <string>

namespace Korvane {

class Connection;

namespace Mods {
namespace Inet {

class InetEndpointAddress;
class TcpEndpointAddress;

// The dotted text of an address's IPv4 address; LogicalException for any other family, whose text
// has no place in an FTP command.
std::string GetIpv4Text(const InetEndpointAddress& address);
// The same for the peer of a TCP connection.
std::string GetPeerIpv4Text(Connection& connection);

// The temporary rule of one FTP data connection. Its one input accepts on the local IP of `current`
// at a port the system chooses, with the certificate settings of `current`'s rule endpoint; its one
// destination is a copy of `opposite`'s rule endpoint address (adapter, proxies, certificates) set to
// the given host and port. It accepts one connection, from `expectedPeer` (dotted IPv4) only.
TunnelRule BuildDataRule(Connection& current, const TcpEndpointAddress& currentAddress, Connection& opposite,
                         const TcpEndpointAddress& oppositeAddress, const std::string& host, uint16_t port,
                         const std::string& expectedPeer);

} // namespace Inet
} // namespace Mods
} // namespace Korvane
