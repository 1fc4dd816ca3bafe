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
// Every complete line of a block is looked at, whatever comes before or after it; every other byte goes
// on unchanged and in order. A command may arrive in several blocks: its bytes are held back until its
// line is complete, and whatever is passed on carries every held byte in front, in order. At most
// DATA_RULES_LIMIT data rules wait at once; a new one beyond them deletes the oldest first. Runs on the
// proactor thread. The data rules it made and nobody used are deleted when it goes. Exported for the
// module's tests only.
class KORMODINET_API FtpListener : public PreListener
{
public:
    ~FtpListener() override;

    // A real client never has more than one or two waiting; one that sends thousands must not take every
    // descriptor.
    static constexpr std::size_t DATA_RULES_LIMIT = 16;

    DataTransferCommand OnNewMessageBlock(MessageBlock& block) override;

protected:
    // `current` is the connection whose rule endpoint names the listener; both rule endpoints must be
    // combined TCP endpoints. The pattern is matched case-insensitively up to the line end.
    FtpListener(std::shared_ptr<DataRuleServer> server, Connection& current, Connection& opposite,
                const char* pattern, const char* prefix);

    // Adds the data rule for the announced address and rewrites the command line to announce its input;
    // the line stays as it is when the rule is not added.
    virtual void ForwardDataConnection(std::string& command, const std::string& host, uint16_t port);
    virtual const char* GetCommandFormat() const = 0;
    // The dotted IPv4 address of the only peer the data rule lets in.
    virtual std::string GetDataPeer() const = 0;

    Connection& GetCurrent() const { return m_current; }
    const TcpEndpointAddress& GetCurrentAddress() const { return m_currentTcp; }

    Connection& GetOpposite() const { return m_opposite; }
    const TcpEndpointAddress& GetOppositeAddress() const { return m_oppositeTcp; }

private:
    // Whether a line that begins with these bytes may still be the command.
    bool MayBeCommand(const char* data, std::size_t size) const;
    // Whether any line the block begins may be the command: the others pass without a copy.
    bool MayHoldCommand(const char* data, std::size_t size) const;
    // The complete line, rewritten when it is the command.
    std::string TakeLine(const std::string& line);
    void ForwardCommand(std::string& command, const std::string& host, uint16_t port);
    void MakeRoomForDataRule();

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
    // The beginning of a line that may be the command, held until the line is complete.
    std::string m_command;
    // The last byte passed on ended no line, and the line it belongs to is not held.
    bool m_isInsideLine = false;
    bool m_isLimitLogged = false;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
