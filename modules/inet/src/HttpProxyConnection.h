#pragma once

#include "ProxyCascade.h"

#include <Korvane/Mods/Inet/ProxyWorkingException.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>

#include <Korvane/Log.h>
#include <Korvane/MessageBlock.h>
#include <Korvane/String.h>

#include <ace/INET_Addr.h>

#include <boost/format.hpp>

#include <string>

namespace Korvane {
namespace Mods {
namespace Inet {

// An outgoing connection C reached through its address's cascade of HTTP proxies. The exchange runs on
// C's plain socket before C's own set-up (for a secured C, before any SSL byte), and nothing reaches the
// tunnel until the last proxy has opened the way to the destination.
template <typename C>
class HttpProxyConnection : public C
{
public:
    // Connects to the first proxy; throws as C's constructor does.
    HttpProxyConnection(const ACE_INET_Addr& firstProxy, const RuleEndpoint& ruleEndpoint,
                        SharedPtr<const EndpointAddress> ruleEndpointAddress)
        : C(firstProxy, ruleEndpoint, ruleEndpointAddress),
          m_cascade(static_cast<const TcpEndpointAddress&>(*ruleEndpointAddress), this->GetInstanceId()),
          m_completed(false)
    {
    }

    ~HttpProxyConnection() override
    {
        if (m_completed)
            return;
        try {
            GetLog().AppendWarn((boost::format("Proxy server configuration for connection %1% has not been "
                                               "successfully completed. Please check endpoint proxy server settings.") %
                                 this->GetInstanceId())
                                    .str());
        } catch (...) {
        }
    }

protected:
    void Setup() override
    {
        this->StartReadRemote();
        SendRequest();
    }

    void ReadRemote(MessageBlock& block) override
    {
        if (m_completed) {
            C::ReadRemote(block);
            return;
        }
        try {
            m_cascade.Append(block.GetData(), block.GetUnreadDataSize());
            ProxyCascade::Step step;
            while ((step = m_cascade.Advance()) == ProxyCascade::NEXT_PROXY)
                SendRequest();
            if (step == ProxyCascade::COMPLETED)
                Complete(block);
        } catch (const ProxyWorkingException& failure) {
            m_completed = true;
            this->StopReadRemote();
            this->CancelSetup(
                (boost::wformat(L"Failed to open connection %2% through proxy server: %1%") % failure.GetWhat() %
                 this->GetInstanceId())
                    .str()
                    .c_str());
        }
    }

private:
    // Past C's own transformation of outgoing data: the request is for the proxy.
    void SendRequest()
    {
        const std::string request = m_cascade.CreateRequest();
        this->WriteDirectly(request.data(), static_cast<unsigned>(request.size()));
    }

    // The destination's first bytes may have come with the last answer: C's stream gets them after its
    // set-up has started.
    void Complete(MessageBlock& block)
    {
        m_completed = true;
        this->StopReadRemote();
        const std::string rest = m_cascade.TakeRest();
        C::Setup();
        if (rest.empty())
            return;
        block.SetData(rest.data(), rest.size());
        C::ReadRemote(block);
    }

    ProxyCascade m_cascade;
    bool m_completed;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
