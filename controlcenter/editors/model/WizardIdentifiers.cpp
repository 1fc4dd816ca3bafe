/*
 * Turns a filled wizard form into the input's and the destination's identifier text. Pipe and
 * serial identifiers are made from each side's own fields; the three network types go through one
 * builder for each side, which picks the endpoint module from protocol, binding and relay choice.
 * Nothing is kept between calls: the form and the adapters are only read, and the messages are
 * handed down for the port and proxy texts.
 */
#include "WizardIdentifiers.h"

#include "AdapterList.h"
#include "EndpointIdentifiers.h"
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

std::wstring NetworkInput(const WizardForm& form, const std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    const bool udp = form.type == WizardType::Udp;
    // Read before the binding is looked at, so a warning about the port comes up alike for a
    // router mapping, a stored host and an adapter.
    const uint16_t port = ParseNetworkPort(form.input.port, messages);
    const BasicString<wchar_t> certificate(form.input.certificate.c_str());
    const Collection<BasicString<wchar_t>> remotes = ToCertificateCollection(form.input.remoteCertificates);
    switch (form.binding) {
    case WizardBinding::RouterMapping:
        // The module's string is a temporary; its characters are copied into the returned wstring
        // before it goes.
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
    // Both bounds are tested before subscripting: with four entries 0 to 3 pass, while -1 and 4
    // give entry 0.
    const bool inList = form.adapterIndex >= 0 && form.adapterIndex < int(list.size());
    const std::wstring& adapter = list[inList ? form.adapterIndex : 0].id;
    return (udp ? Inet::UdpEndpointAddress::CreateResourceIdentifier(kAnyHost, port, adapter)
                : Inet::TcpEndpointAddress::CreateResourceIdentifier(kAnyHost, port, adapter, certificate, remotes))
        .GetCStr();
}

std::wstring NetworkDestination(const WizardForm& form, Messages& messages)
{
    const uint16_t port = ParseNetworkPort(form.destination.port, messages);
    // UDP leaves here, so a certificate, proxies or the relay flag left in the form from another
    // type have no effect.
    if (form.type == WizardType::Udp)
        return Inet::UdpEndpointAddress::CreateResourceIdentifier(form.host, port).GetCStr();
    const BasicString<wchar_t> certificate(form.destination.certificate.c_str());
    const Collection<BasicString<wchar_t>> remotes = ToCertificateCollection(form.destination.remoteCertificates);
    // The flag and the list both count: with the flag off a filled list stays unused, and
    // ToProxyList, which is handed the messages, is not called for it.
    const bool withProxies = form.useProxy && !form.proxies.empty();
    const Inet::ProxyList proxies = withProxies ? ToProxyList(form.proxies, messages) : Inet::ProxyList();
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
        return {CreateSerialResourceIdentifier(form.input.serial),
                CreateSerialResourceIdentifier(form.destination.serial)};
    case WizardType::Tcp:
    case WizardType::Udp:
    case WizardType::Ftp:
        break;
    }
    // A braced list is evaluated left to right, so messages about the input come before those
    // about the destination.
    return {NetworkInput(form, adapters, messages), NetworkDestination(form, messages)};
}

} // namespace Editors
