#pragma once

#include "InputMapping.h"

#include <Korvane/Mods/Inet/TcpConnectionAcceptor.h>
#include <Korvane/Mods/Inet/UdpConnectionAcceptor.h>

#include <cstdint>
#include <utility>

namespace Korvane {
namespace Mods {
namespace Upnp {

// A network-module acceptor whose bound port the router forwards its external port to while it lives.
// The mapping goes before the base closes its socket.
template <class Base>
class MappedAcceptor : public Base
{
public:
    template <class... BaseArguments>
    MappedAcceptor(Client::Proto proto, uint16_t externalPort, BaseArguments&&... arguments)
        : Base(std::forward<BaseArguments>(arguments)...), m_mapping(proto, externalPort, *this)
    {
    }

private:
    InputMapping m_mapping;
};

// These shadow the network module's names: its classes are always named with Inet::.
typedef MappedAcceptor<Inet::TcpConnectionAcceptor<0, 1>> TcpConnectionAcceptor;
typedef MappedAcceptor<Inet::TcpConnectionAcceptor<1, 1>> SecuredTcpConnectionAcceptor;
typedef MappedAcceptor<Inet::UdpConnectionAcceptor<0>> UdpConnectionAcceptor;

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
