#pragma once

#include <Korvane/Mods/Common/SystemErrorText.h>

#include <Korvane/Connection.h>
#include <Korvane/Exceptions.h>

#include <ace/INET_Addr.h>
#include <ace/SOCK.h>

#include <cerrno>

namespace Korvane {
namespace Mods {
namespace Inet {

// A connection on a socket; T is the address class of its ends.
template <typename T>
class InetConnection : public Connection
{
public:
    InetConnection(const RuleEndpoint& ruleEndpoint, SharedPtr<const EndpointAddress> ruleEndpointAddress)
        : Connection(ruleEndpoint, ruleEndpointAddress)
    {
    }

    UniquePtr<EndpointAddress> GetLocalAddress() override
    {
        ACE_INET_Addr address;
        if (GetIoStream().get_local_addr(address) == -1)
            throw SystemException(
                Common::FormatSystemError(L"Failed to get local inet address: \"%1% (%2%)\".", errno).c_str());
        return UniquePtr<EndpointAddress>(new T(address));
    }

    IoHandleInfo GetIoHandle() override { return IoHandleInfo{GetIoStream().get_handle(), IoHandleInfo::TYPE_SOCKET}; }

protected:
    // The socket the connection's data runs on.
    virtual const ACE_SOCK& GetIoStream() const = 0;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
