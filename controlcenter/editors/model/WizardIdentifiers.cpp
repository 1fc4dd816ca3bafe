#include "WizardIdentifiers.h"

#include "AdapterList.h"
#include "PortText.h"
#include "SerialIdentifier.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

namespace Editors {

namespace {

using Korvane::BasicString;
using Korvane::Collection;
namespace Inet = Korvane::Mods::Inet;
namespace Upnp = Korvane::Mods::Upnp;

const wchar_t kAnyHost[] = L"*";

Collection<BasicString<wchar_t>> Certificates(const std::vector<std::wstring>& ids)
{
    Collection<BasicString<wchar_t>> collection;
    for (const std::wstring& id : ids)
        collection.Append(id.c_str());
    return collection;
}

Inet::ProxyList Proxies(const ProxyCascade& cascade, Messages& messages)
{
    Inet::ProxyList proxies;
    for (const ProxyInfo& info : cascade) {
        Inet::Proxy proxy;
        proxy.host = info.host;
        proxy.port = ParseNetworkPort(info.port, messages);
        if (info.authorization) {
            proxy.user = info.user;
            proxy.password = info.password;
        }
        proxies.push_back(proxy);
    }
    return proxies;
}

std::wstring Serial(const WizardSide& side)
{
    return CreateSerialResourceIdentifier(side.line, side.baudRate, side.dataBits, side.stopBits, side.parity,
                                          side.flowControl);
}

std::wstring NetworkInput(const WizardForm& form, const std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    const bool udp = form.type == WizardType::Udp;
    const uint16_t port = ParseNetworkPort(form.input.port, messages);
    const BasicString<wchar_t> certificate(form.input.certificate.c_str());
    const Collection<BasicString<wchar_t>> remotes = Certificates(form.input.remoteCertificates);
    switch (form.binding) {
    case WizardBinding::RouterMapping:
        return (udp ? Upnp::UpnpUdpEndpointAddress::CreateResourceIdentifier(port, certificate, remotes)
                    : Upnp::UpnpTcpEndpointAddress::CreateResourceIdentifier(port, certificate, remotes))
            .GetCStr();
    case WizardBinding::StoredHost:
        return (udp ? Inet::UdpEndpointAddress::CreateResourceIdentifier(form.storedHost, port)
                    : Inet::TcpEndpointAddress::CreateResourceIdentifier(form.storedHost, port, certificate, remotes))
            .GetCStr();
    case WizardBinding::Adapter:
        break;
    }
    // The dialog's list always holds the two fixed entries, so an index it lacks means the first.
    const std::vector<NetworkAdapter> list = DialogAdapterList(adapters);
    const bool inList = form.adapterIndex >= 0 && form.adapterIndex < int(list.size());
    const std::wstring& adapter = list[inList ? form.adapterIndex : 0].id;
    return (udp ? Inet::UdpEndpointAddress::CreateResourceIdentifier(kAnyHost, port, adapter)
                : Inet::TcpEndpointAddress::CreateResourceIdentifier(kAnyHost, port, adapter, certificate, remotes))
        .GetCStr();
}

std::wstring NetworkDestination(const WizardForm& form, Messages& messages)
{
    const uint16_t port = ParseNetworkPort(form.destination.port, messages);
    if (form.type == WizardType::Udp)
        return Inet::UdpEndpointAddress::CreateResourceIdentifier(form.host, port).GetCStr();
    const BasicString<wchar_t> certificate(form.destination.certificate.c_str());
    const Collection<BasicString<wchar_t>> remotes = Certificates(form.destination.remoteCertificates);
    const bool withProxies = form.useProxy && !form.proxies.empty();
    const Inet::ProxyList proxies = withProxies ? Proxies(form.proxies, messages) : Inet::ProxyList();
    if (form.relay) {
        return (withProxies ? Korvane::Mods::Routeseek::RouteseekEndpointAddress::CreateResourceIdentifier(
                                  form.host, port, certificate, remotes, proxies)
                            : Korvane::Mods::Routeseek::RouteseekEndpointAddress::CreateResourceIdentifier(
                                  form.host, port, certificate, remotes))
            .GetCStr();
    }
    return (withProxies ? Inet::TcpEndpointAddress::CreateResourceIdentifier(form.host, port, certificate, remotes,
                                                                             proxies)
                        : Inet::TcpEndpointAddress::CreateResourceIdentifier(form.host, port, certificate, remotes))
        .GetCStr();
}

} // namespace

std::pair<std::wstring, std::wstring> BuildWizardIdentifiers(const WizardForm& form,
                                                             const std::vector<NetworkAdapter>& adapters,
                                                             Messages& messages)
{
    switch (form.type) {
    case WizardType::Pipe:
        return {L"pipe://" + form.input.pipeName, L"pipe://" + form.destination.pipeName};
    case WizardType::Serial:
        return {Serial(form.input), Serial(form.destination)};
    case WizardType::Tcp:
    case WizardType::Udp:
    case WizardType::Ftp:
        break;
    }
    return {NetworkInput(form, adapters, messages), NetworkDestination(form, messages)};
}

} // namespace Editors
