/*
 * Fills the wizard form from the first input and the first destination of an existing rule. The
 * order matters: the adapter list is completed first, because bindings become indexes into it; the
 * FTP mark is read before the input, because a TCP address alone does not show it; and the input
 * comes before the destination, because the type it settles decides which destination fields are
 * read. Sides that do not fit leave the form's defaults.
 */
#include "WizardLoad.h"

#include "AdapterList.h"
#include "EndpointIdentifiers.h"
#include "RuleListeners.h"
#include "SerialIdentifier.h"

#include <Korvane/Exceptions.h>
#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include <algorithm>
#include <cwctype>

namespace Editors {

namespace {

namespace Inet = Korvane::Mods::Inet;
namespace Serial = Korvane::Mods::Serial;
namespace Upnp = Korvane::Mods::Upnp;

// The rest of "pipe://<rest>", any case of the scheme.
bool ReadPipe(const std::wstring& identifier, WizardSide& side)
{
    std::wstring scheme = IdentifierScheme(identifier);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](wchar_t c) { return std::towlower(c); });
    if (scheme != L"pipe")
        return false;
    side.pipeName = identifier.substr(scheme.size() + 3);
    return true;
}

// The endpoint's address, or none when no module reads its identifier.
Korvane::SharedPtr<const Korvane::EndpointAddress> AddressOf(const Korvane::RuleEndpoint& endpoint)
{
    try {
        return endpoint.GetCombinedAddress();
    } catch (const Korvane::LocalException&) {
        return Korvane::SharedPtr<const Korvane::EndpointAddress>();
    }
}

void ReadInput(const Korvane::RuleEndpoint& input, std::vector<NetworkAdapter>& adapters, WizardForm& form,
               Messages& messages)
{
    const Korvane::SharedPtr<const Korvane::EndpointAddress> address = AddressOf(input);
    // The shared pointer stays in scope while raw is in use. An unreadable identifier gives null,
    // the casts below then give null too, and the pipe test on the stored text decides.
    const Korvane::EndpointAddress* raw = address.Get();
    if (const auto* inet = dynamic_cast<const Inet::InetEndpointAddress*>(raw)) {
        const auto* tcp = dynamic_cast<const Inet::TcpEndpointAddress*>(inet);
        // A TCP address leaves an FTP mark alone, but a UDP one overrides it: FTP with TCP stays
        // FTP, FTP with UDP becomes UDP.
        if (tcp == nullptr || form.type != WizardType::Ftp)
            form.type = tcp != nullptr ? WizardType::Tcp : WizardType::Udp;
        MapWizardBinding(inet->GetHostName(), inet->GetAdapter(), adapters, form, messages);
        form.input.port = std::to_wstring(inet->GetPort());
        if (tcp != nullptr) {
            form.input.certificate = tcp->GetCertificate().GetCStr();
            if (!form.input.certificate.empty())
                form.input.remoteCertificates = ToCertificateList(tcp->GetRemoteCertificates());
        }
    } else if (const auto* upnp = dynamic_cast<const Upnp::UpnpEndpointAddress*>(raw)) {
        const bool udp = dynamic_cast<const Upnp::UpnpUdpEndpointAddress*>(upnp) != nullptr;
        if (form.type != WizardType::Ftp || udp)
            form.type = udp ? WizardType::Udp : WizardType::Tcp;
        form.binding = WizardBinding::RouterMapping;
        form.input.port = std::to_wstring(upnp->GetExternalPort());
        form.input.certificate = upnp->GetCertificate().GetCStr();
        if (!form.input.certificate.empty())
            form.input.remoteCertificates = ToCertificateList(upnp->GetRemoteCertificates());
    } else if (const auto* serial = dynamic_cast<const Serial::SerialEndpointAddress*>(raw)) {
        form.type = WizardType::Serial;
        ReadSerialFields(*serial, form.input.serial);
    } else if (ReadPipe(input.GetCombinedResourceIdentifier().GetCStr(), form.input)) {
        form.type = WizardType::Pipe;
    }
}

void ReadDestination(const Korvane::RuleEndpoint& destination, WizardForm& form)
{
    const Korvane::SharedPtr<const Korvane::EndpointAddress> address = AddressOf(destination);
    const Korvane::EndpointAddress* raw = address.Get();
    // The type was settled by the input. A destination of another scheme leaves the pipe name
    // empty, since ReadPipe writes only on a match.
    if (form.type == WizardType::Pipe) {
        ReadPipe(destination.GetCombinedResourceIdentifier().GetCStr(), form.destination);
        return;
    }
    if (form.type == WizardType::Serial) {
        if (const auto* serial = dynamic_cast<const Serial::SerialEndpointAddress*>(raw))
            ReadSerialFields(*serial, form.destination.serial);
        return;
    }
    const auto* inet = dynamic_cast<const Inet::InetEndpointAddress*>(raw);
    if (inet == nullptr)
        return;
    form.host = inet->GetHostName();
    form.destination.port = std::to_wstring(inet->GetPort());
    const auto* tcp = dynamic_cast<const Inet::TcpEndpointAddress*>(inet);
    if (tcp == nullptr || form.type == WizardType::Udp)
        return;
    form.destination.certificate = tcp->GetCertificate().GetCStr();
    if (!form.destination.certificate.empty())
        form.destination.remoteCertificates = ToCertificateList(tcp->GetRemoteCertificates());
    form.relay = dynamic_cast<const Korvane::Mods::Routeseek::RouteseekEndpointAddress*>(tcp) != nullptr;
    // The authorization flag is derived from the user name: a proxy with a user loads with it on,
    // one with an empty user loads with it off even if a password is there.
    for (const Inet::Proxy& proxy : tcp->GetProxyList())
        form.proxies.push_back({proxy.host, std::to_wstring(proxy.port), !proxy.user.empty(), proxy.user,
                                proxy.password});
    // NetworkDestination writes proxies only with this flag, so it must follow the loaded list or
    // saving would drop them.
    form.useProxy = !form.proxies.empty();
}

} // namespace

void MapWizardBinding(const std::wstring& host, const std::wstring& adapter, std::vector<NetworkAdapter>& adapters,
                      WizardForm& form, Messages& messages)
{
    // The endpoint dialog's mapping, so that both editors keep a binding alike.
    ChannelForm channel;
    channel.adapterIndex = form.adapterIndex;
    MapListenerBinding(host, adapter, adapters, channel, messages);
    // Whatever is not a stored host counts as an adapter here; the router mapping is set by
    // ReadInput and does not pass through this function.
    form.binding = channel.binding == BindingKind::StoredHost ? WizardBinding::StoredHost : WizardBinding::Adapter;
    form.adapterIndex = channel.adapterIndex;
    form.storedHost = channel.storedHost;
}

WizardForm ReadWizardRule(const Korvane::TunnelRule& rule, std::vector<NetworkAdapter>& adapters,
                          Messages& messages)
{
    WizardForm form;
    // Replaces the caller's vector as well, and form.adapterIndex counts in that list; the same
    // index in the list passed in may mean another entry.
    adapters = DialogAdapterList(adapters);
    if (IsFtpTunnel(rule))
        form.type = WizardType::Ftp;
    const Korvane::Collection<Korvane::RuleEndpoint>& inputs = rule.GetInputs();
    // The size is tested first, so an empty list is not indexed. A connecting network input is
    // skipped whole, which leaves the type at TCP, or FTP by its mark, and the destination is
    // still read as that type.
    if (inputs.GetSize() > 0 && inputs[0].IsCombined() && IsWizardInputMode(inputs[0]))
        ReadInput(inputs[0], adapters, form, messages);
    const Korvane::Collection<Korvane::RuleEndpoint>& destinations = rule.GetDestinations();
    if (destinations.GetSize() > 0 && destinations[0].IsCombined() && !destinations[0].IsCombinedAcceptor())
        ReadDestination(destinations[0], form);
    return form;
}

} // namespace Editors
