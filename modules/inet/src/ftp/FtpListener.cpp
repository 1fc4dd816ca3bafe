/*
 * Watches the data of an FTP control connection for commands that announce a data connection, and
 * rewrites them to name a temporary rule opened here. OnNewMessageBlock cuts the blocks into lines
 * and holds back an unfinished line that may still become such a command. TakeLine reads host and
 * port out of a complete line, and ForwardDataConnection opens the rule, learns its real port and
 * writes the new command. Other text passes unchanged, and so does a command whose rule cannot be
 * opened.
 */
#include "ftp/FtpListener.h"

#include "ftp/DataRule.h"
#include "ftp/DataRuleExpiry.h"

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/MessageBlock.h>
#include <Korvane/String.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cstring>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// Longer blocks are never a command of interest, and a command is given up once this much is held.
const std::size_t MAXIMUM_COMMAND_SIZE = 70;

// AsTcp relies on this check, as its reference cast throws std::bad_cast for an address of another
// type.
SharedPtr<const EndpointAddress> GetCombinedTcpAddress(const Connection& connection)
{
    const RuleEndpoint& endpoint = connection.GetRuleEndpoint();
    if (!endpoint.IsCombined() || !IsCombinedAddressOfType<TcpEndpointAddress>(endpoint))
        throw LogicalException(L"FTP forwarder works only with combined inet endpoints");
    return endpoint.GetCombinedAddress();
}

const TcpEndpointAddress& AsTcp(const SharedPtr<const EndpointAddress>& address)
{
    return dynamic_cast<const TcpEndpointAddress&>(*address);
}

// 65535 when either part is not an unsigned 16-bit number.
uint16_t GetAnnouncedPort(const std::string& high, const std::string& low)
{
    try {
        const unsigned p = boost::lexical_cast<uint16_t>(high);
        const unsigned q = boost::lexical_cast<uint16_t>(low);
        // The parts "19" and "137" give 19 * 256 + 137 = 5001. Parts above 255 are not refused:
        // the low one is reduced modulo 256 and the sum wraps at 65536.
        return static_cast<uint16_t>((p * 256 + q % 256) % 65536);
    } catch (const boost::bad_lexical_cast&) {
        return 65535;
    }
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

// The line end is added to the pattern because TakeLine matches whole lines, including their CR
// LF.
FtpListener::FtpListener(std::shared_ptr<DataRuleServer> server, Connection& current, Connection& opposite,
                         const char* pattern, const char* prefix)
    : m_server(std::move(server)),
      m_current(current),
      m_opposite(opposite),
      m_currentAddress(GetCombinedTcpAddress(current)),
      m_oppositeAddress(GetCombinedTcpAddress(opposite)),
      m_currentTcp(AsTcp(m_currentAddress)),
      m_oppositeTcp(AsTcp(m_oppositeAddress)),
      m_pattern(std::string(pattern) + "\r\n", boost::regex::perl | boost::regex::icase),
      m_prefix(prefix)
{
}

// The data rules nobody connected to go with their control connection.
FtpListener::~FtpListener()
{
    // ForwardDataConnection schedules its rules under this same instance number, so rules of other
    // listeners are left alone.
    DataRuleExpiry::GetInstance().ExpireNow(GetInstanceId());
}

// Compares only as many characters as both sides have, so a cut-off beginning counts as well. For
// a prefix "PORT ", both "PO" and "PORT 10" pass, and "PASS" does not.
bool FtpListener::MayBeCommand(const char* data, std::size_t size) const
{
    const std::size_t compared = std::min(size, m_prefix.size());
    return m_prefix.compare(0, compared, data, compared) == 0;
}

// Tells whether a line that starts in this block could be the command, so that other blocks pass
// without being copied.
bool FtpListener::MayHoldCommand(const char* data, std::size_t size) const
{
    const char* const end = data + size;
    // The loop steps one past a line feed to reach a line start. At a line start it therefore
    // begins one before the data; inside a line it first skips to that line's end.
    const char* line = m_isInsideLine ? static_cast<const char*>(std::memchr(data, '\n', size)) : data - 1;
    for (; line != nullptr; line = static_cast<const char*>(std::memchr(line, '\n', end - line))) {
        ++line;
        // The block ends with a line feed, so no further line begins in it.
        if (line == end)
            return false;
        if (MayBeCommand(line, std::size_t(end - line)))
            return true;
    }
    return false;
}

DataTransferCommand FtpListener::OnNewMessageBlock(MessageBlock& block)
{
    const std::size_t size = block.GetUnreadDataSize();
    if (size == 0)
        return DATA_TRANSFER_COMMAND_SEND;
    const char* data = block.GetData();
    // Held text rules out this shortcut, since the new data may complete it and must be joined to
    // it first.
    if (m_command.empty() && !MayHoldCommand(data, size)) {
        m_isInsideLine = data[size - 1] != '\n';
        return DATA_TRANSFER_COMMAND_SEND;
    }
    std::string text;
    // Emptied here and filled again only if the line is still unfinished. Text is held only from
    // the start of a line, so m_isInsideLine is false whenever something was held.
    text.swap(m_command);
    text.append(data, size);
    std::string passed;
    passed.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lineEnd = text.find('\n', start);
        if (lineEnd == std::string::npos) {
            const std::size_t rest = text.size() - start;
            if (!m_isInsideLine && MayBeCommand(text.data() + start, rest)) {
                // Up to 70 bytes wait for the line end. At 71 the text is let go, and
                // m_isInsideLine makes the remainder of that line pass without being parsed.
                if (rest <= MAXIMUM_COMMAND_SIZE) {
                    m_command.assign(text, start, rest);
                    break;
                }
                Singletons::LogPolicy& log = GetLog();
                if (log.IsWarnsRegistrationOn())
                    log.AppendWarn("File Transfer Protocol error: failed to parse \"" + text.substr(start) + "\".");
            }
            passed.append(text, start, rest);
            m_isInsideLine = true;
            break;
        }
        const std::string line = text.substr(start, lineEnd + 1 - start);
        // The end of a line whose beginning has already been sent cannot be rewritten any more.
        passed += m_isInsideLine ? line : TakeLine(line);
        m_isInsideLine = false;
        start = lineEnd + 1;
    }
    // The whole block is held back; its bytes go out with a later one.
    if (passed.empty())
        return DATA_TRANSFER_COMMAND_SKIP;
    // Text held earlier or a rewritten command makes the result differ from the block; otherwise
    // the block is left untouched.
    if (passed.size() != size || passed.compare(0, size, data, size) != 0)
        block.SetData(passed.data(), passed.size());
    return DATA_TRANSFER_COMMAND_SEND;
}

// Longer lines are never the command, and a line that is not the command as expected goes on unchanged.
std::string FtpListener::TakeLine(const std::string& line)
{
    boost::smatch match;
    if (line.size() > MAXIMUM_COMMAND_SIZE || line.compare(0, m_prefix.size(), m_prefix) != 0 ||
        !boost::regex_match(line, match, m_pattern))
        return line;
    std::string host = match[1].str();
    std::replace(host.begin(), host.end(), ',', '.');
    const uint16_t port = GetAnnouncedPort(match[2].str(), match[3].str());
    std::string command = line;
    ForwardCommand(command, host, port);
    return command;
}

// The command goes on as received when it cannot be rewritten.
void FtpListener::ForwardCommand(std::string& command, const std::string& host, uint16_t port)
{
    const std::string received = command;
    Singletons::LogPolicy& log = GetLog();
    // Only LocalException is turned into a log entry here; others go on to the caller.
    try {
        ForwardDataConnection(command, host, port);
    } catch (const LocalException& e) {
        if (log.IsCommonErrorsRegistrationOn())
            log.AppendError(std::string("Failed to change FTP-command (") + ConvertString(e.GetWhat()).GetCStr() +
                            ").");
        command = received;
        return;
    }
    if (command != received)
        AppendDebugFormatted(log, "FTP-command has been changed from \"%1%\" to \"%2%\".",
                             boost::algorithm::trim_copy(received), boost::algorithm::trim_copy(command));
}

// The oldest waiting rule of this control connection goes first; one that served its connection is
// gone already, and deleting it again changes nothing.
void FtpListener::MakeRoomForDataRule()
{
    // Done before the new rule is added: at the limit one entry leaves and one comes in, so the
    // number waiting does not grow. TakeOldest also takes the rule out of the expiry thread's
    // hands, so it has to be deleted here.
    const BasicString<wchar_t> oldest = DataRuleExpiry::GetInstance().TakeOldest(GetInstanceId(), DATA_RULES_LIMIT);
    // The order matters: the deletion runs each time, and only the warning after it is limited to
    // once per listener.
    if (oldest.IsEmpty() || !m_server->DeleteRule(oldest) || m_isLimitLogged)
        return;
    m_isLimitLogged = true;
    Singletons::LogPolicy& log = GetLog();
    if (log.IsWarnsRegistrationOn())
        log.AppendWarn((boost::format("FTP control connection %1% announced more than %2% data connections at "
                                      "once: the oldest waiting ones are deleted.") %
                        GetCurrent().GetInstanceId() % DATA_RULES_LIMIT)
                           .str());
}

void FtpListener::ForwardDataConnection(std::string& command, const std::string& host, uint16_t port)
{
    MakeRoomForDataRule();
    const TunnelRule rule =
        BuildDataRule(m_current, m_currentTcp, m_opposite, m_oppositeTcp, host, port, GetDataPeer());
    const std::string ruleUuid = ConvertString(rule.GetUuid()).GetCStr();
    Singletons::LogPolicy& log = GetLog();
    AppendDebugFormatted(log, "Adding rule \"%1%\" for FTP data-connection...", ruleUuid);
    if (!m_server->UpdateRule(rule)) {
        // An input that did not open may still have left the rule behind.
        m_server->DeleteRule(rule.GetUuid());
        return;
    }
    // From here the server has the rule, so any failure must delete it again; until Schedule
    // succeeds, the expiry thread knows nothing of it.
    try {
        const RuleEndpoint& input = rule.GetInputs()[0];
        std::string announcedHost = Narrow(AsTcp(input.GetCombinedAddress()).GetHostName());
        std::replace(announcedHost.begin(), announcedHost.end(), '.', ',');
        // The input was built with port 0, so only the server can tell the port that was really
        // opened.
        const UniquePtr<EndpointAddress> opened =
            m_server->GetRealOpenedEndpointAddress(rule.GetUuid(), input.GetUuid());
        const InetEndpointAddress* openedInet = dynamic_cast<const InetEndpointAddress*>(opened.Get());
        if (openedInet == nullptr)
            throw LogicalException(L"The FTP data-connection rule has not opened an inet endpoint");
        const unsigned openedPort = openedInet->GetPort();
        // The reverse of GetAnnouncedPort: port 5001 is written as 19 and 137.
        std::string rewritten =
            (boost::format(GetCommandFormat()) % announcedHost % (openedPort / 256) % (openedPort % 256)).str();
        DataRuleExpiry::GetInstance().Schedule(GetInstanceId(), m_server, rule.GetUuid(), GetDataRuleLifetime(input));
        // The swap comes last and cannot throw, so the command changes only after the rule is open
        // and scheduled.
        command.swap(rewritten);
    } catch (...) {
        try {
            m_server->DeleteRule(rule.GetUuid());
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

} // namespace Inet
} // namespace Mods
} // namespace Korvane
