#pragma once

#include <Korvane/EndpointAddress.h>
#include <Korvane/Mods/Common/Clonable.h>

#include <ace/UNIX_Addr.h>

#include <string>

namespace Korvane {
namespace Mods {
namespace Pipe {

// A named pipe: its name as configured and the socket file that stands for it. The file's folder is
// fixed when the address is parsed.
class PipeEndpointAddress : public Common::Clonable<PipeEndpointAddress, EndpointAddress>
{
public:
    // Throws InvalidLinkException for a name that is not a pipe name or whose socket path would be cut.
    explicit PipeEndpointAddress(const BasicString<wchar_t>& identifier);
    PipeEndpointAddress(const PipeEndpointAddress& other) = default;
    PipeEndpointAddress& operator=(const PipeEndpointAddress&) = delete;

    const BasicString<wchar_t>& GetResourceIdentifier() const override;
    bool IsHasMultiClientsType() const override;
    UniquePtr<Acceptor> OpenForIncomingConnections(const RuleEndpoint& endpoint,
                                                   SharedPtr<const EndpointAddress> self) const override;
    UniquePtr<Connection> CreateRemoteConnection(const RuleEndpoint& endpoint,
                                                 SharedPtr<const EndpointAddress> self) const override;

    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetSocketPath() const { return m_socketPath; }
    const ACE_UNIX_Addr& GetSocketAddress() const { return m_socketAddress; }

private:
    std::wstring m_name;
    std::string m_folder;
    std::string m_socketPath;
    ACE_UNIX_Addr m_socketAddress;
    // Made once by the constructor, so that engine threads may read it at the same time.
    BasicString<wchar_t> m_identifier;
};

} // namespace Pipe
} // namespace Mods
} // namespace Korvane
