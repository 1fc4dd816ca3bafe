#pragma once

#include <Korvane/Listener.h>
#include <Korvane/Mods/Inet/Testing/FtpDataRules.h>
#include <Korvane/Pointers.h>

#include <boost/regex.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Korvane {

class Connection;
class MessageBlock;

namespace Mods {
namespace Inet {

class TcpEndpointAddress;

// Watches the FTP control connection of a tunnel for the command that announces a data connection
// address, opens a temporary data rule for it and rewrites the command to announce that rule's input.
// A command may arrive in several blocks: their bytes are held back until it is complete, and whatever
// is passed on carries every held byte in front, in order. Runs on the proactor thread. The data rules
// it made and nobody used are deleted when it goes. Exported for the module's tests only.
class KORMODINET_API FtpListener : public PreListener
{
public:
    ~FtpListener() override;

    DataTransferCommand OnNewMessageBlock(MessageBlock& block) override;

protected:
    // `current` is the connection whose rule endpoint names the listener; both rule endpoints must be
    // combined TCP endpoints. The pattern is matched case-insensitively up to the line end.
    FtpListener(std::shared_ptr<DataRuleServer> server, Connection& current, Connection& opposite,
                const char* pattern, const char* prefix);

    // Adds the data rule for the announced address and rewrites the block to announce its input. The
    // block holds the whole command when called, and keeps it when the rule is not added.
    virtual void ForwardDataConnection(MessageBlock& block, const std::string& host, uint16_t port);
    virtual const char* GetCommandFormat() const = 0;
    // The dotted IPv4 address of the only peer the data rule lets in.
    virtual std::string GetDataPeer() const = 0;

    Connection& GetCurrent() const { return m_current; }
    const TcpEndpointAddress& GetCurrentAddress() const { return m_currentTcp; }

    Connection& GetOpposite() const { return m_opposite; }
    const TcpEndpointAddress& GetOppositeAddress() const { return m_oppositeTcp; }

private:
    // Passes the held bytes, the block's own among them, on in the block.
    DataTransferCommand PassHeld(MessageBlock& block);
    void ForwardCommand(MessageBlock& block, const std::string& host, uint16_t port);

    std::shared_ptr<DataRuleServer> m_server;
    Connection& m_current;
    Connection& m_opposite;
    // The rule endpoints' addresses, kept alive for the typed references.
    SharedPtr<const EndpointAddress> m_currentAddress;
    SharedPtr<const EndpointAddress> m_oppositeAddress;
    const TcpEndpointAddress& m_currentTcp;
    const TcpEndpointAddress& m_oppositeTcp;
    boost::regex m_pattern;
    std::string m_prefix;
    std::string m_command;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
