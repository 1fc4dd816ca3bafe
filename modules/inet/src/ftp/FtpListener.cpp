#include "ftp/FtpListener.h"

#include "ftp/DataRule.h"
#include "ftp/DataRuleExpiry.h"

#include <Korvane/Connection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Exceptions.h>
#include <Korvane/Log.h>
#include <Korvane/MessageBlock.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>

namespace Korvane {
namespace Mods {
namespace Inet {

namespace {

// Longer blocks are never a command of interest, and a command is given up once this much is held.
const std::size_t MAXIMUM_COMMAND_SIZE = 70;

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
    DataRuleExpiry::GetInstance().ExpireNow(GetInstanceId());
}

DataTransferCommand FtpListener::OnNewMessageBlock(MessageBlock& block)
{
    const std::size_t size = block.GetUnreadDataSize();
    if (size == 0)
        return DATA_TRANSFER_COMMAND_SEND;
    const char* data = block.GetData();
    if (size > MAXIMUM_COMMAND_SIZE) {
        if (m_command.empty())
            return DATA_TRANSFER_COMMAND_SEND;
        m_command.append(data, size);
        return PassHeld(block);
    }
    if (m_command.empty()) {
        const std::size_t compared = std::min(size, m_prefix.size());
        if (m_prefix.compare(0, compared, data, compared) != 0)
            return DATA_TRANSFER_COMMAND_SEND;
    }
    const std::size_t held = m_command.size();
    m_command.append(data, size);
    if (m_command.size() > MAXIMUM_COMMAND_SIZE) {
        Singletons::LogPolicy& log = GetLog();
        if (log.IsWarnsRegistrationOn())
            log.AppendWarn("File Transfer Protocol error: failed to parse \"" + m_command + "\".");
        return PassHeld(block);
    }
    if (held > 0 && held < m_prefix.size()) {
        const std::size_t compared = std::min(m_command.size(), m_prefix.size()) - held;
        if (m_command.compare(held, compared, m_prefix, held, compared) != 0)
            return PassHeld(block);
    }
    boost::smatch match;
    if (!boost::regex_match(m_command, match, m_pattern)) {
        // A whole line that is not the command as expected goes on at once: its sender waits for the answer.
        if (m_command.find('\n') != std::string::npos)
            return PassHeld(block);
        return DATA_TRANSFER_COMMAND_SKIP;
    }
    std::string host = match[1].str();
    std::replace(host.begin(), host.end(), ',', '.');
    const uint16_t port = GetAnnouncedPort(match[2].str(), match[3].str());
    ForwardCommand(block, host, port);
    m_command.clear();
    return DATA_TRANSFER_COMMAND_SEND;
}

DataTransferCommand FtpListener::PassHeld(MessageBlock& block)
{
    block.SetData(m_command.data(), m_command.size());
    m_command.clear();
    return DATA_TRANSFER_COMMAND_SEND;
}

// The block carries the whole command from here on, so that nothing held is lost when it is not rewritten.
void FtpListener::ForwardCommand(MessageBlock& block, const std::string& host, uint16_t port)
{
    if (block.GetUnreadDataSize() != m_command.size())
        block.SetData(m_command.data(), m_command.size());
    Singletons::LogPolicy& log = GetLog();
    try {
        ForwardDataConnection(block, host, port);
    } catch (const LocalException& e) {
        if (log.IsCommonErrorsRegistrationOn())
            log.AppendError(std::string("Failed to change FTP-command (") + ConvertString(e.GetWhat()).GetCStr() +
                            ").");
        block.SetData(m_command.data(), m_command.size());
        return;
    }
    const std::string changed(block.GetData(), block.GetUnreadDataSize());
    if (changed != m_command)
        AppendDebugFormatted(log, "FTP-command has been changed from \"%1%\" to \"%2%\".",
                             boost::algorithm::trim_copy(m_command), boost::algorithm::trim_copy(changed));
}

void FtpListener::ForwardDataConnection(MessageBlock& block, const std::string& host, uint16_t port)
{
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
    try {
        const RuleEndpoint& input = rule.GetInputs()[0];
        std::string announcedHost = Narrow(AsTcp(input.GetCombinedAddress()).GetHostName());
        std::replace(announcedHost.begin(), announcedHost.end(), '.', ',');
        const UniquePtr<EndpointAddress> opened =
            m_server->GetRealOpenedEndpointAddress(rule.GetUuid(), input.GetUuid());
        const InetEndpointAddress* openedInet = dynamic_cast<const InetEndpointAddress*>(opened.Get());
        if (openedInet == nullptr)
            throw LogicalException(L"The FTP data-connection rule has not opened an inet endpoint");
        const unsigned openedPort = openedInet->GetPort();
        const std::string command =
            (boost::format(GetCommandFormat()) % announcedHost % (openedPort / 256) % (openedPort % 256)).str();
        DataRuleExpiry::GetInstance().Schedule(GetInstanceId(), m_server, rule.GetUuid(), GetDataRuleLifetime(input));
        block.SetData(command.data(), command.size());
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
