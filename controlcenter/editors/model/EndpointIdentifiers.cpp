/*
 * Translates between identifier texts and the fields of one channel. ReadChannel lets the library
 * make an address from the text, and ReadAddress sorts it by its dynamic type into network, router
 * mapping, serial or pipe fields. BuildChannelIdentifier goes the other way, but returns the
 * stored text itself while the form still equals the loaded one. Adapter choices are indexes into
 * the caller's list, which reading may extend, so reading and building must use the same list.
 */
#include "EndpointIdentifiers.h"

#include "AdapterList.h"
#include "PortText.h"
#include "SerialIdentifier.h"

#include <Korvane/Mods/Inet/TcpEndpointAddress.h>
#include <Korvane/Mods/Inet/UdpEndpointAddress.h>
#include <Korvane/Mods/Routeseek/RouteseekEndpointAddress.h>
#include <Korvane/Mods/Serial/SerialEndpointAddress.h>
#include <Korvane/Mods/Upnp/UpnpEndpointAddress.h>

#include <regex>

using Korvane::BasicString;
using Korvane::Collection;
using Korvane::Mods::Inet::InetEndpointAddress;
using Korvane::Mods::Inet::ProxyList;
using Korvane::Mods::Inet::TcpEndpointAddress;
using Korvane::Mods::Inet::UdpEndpointAddress;
using Korvane::Mods::Routeseek::RouteseekEndpointAddress;
using Korvane::Mods::Serial::SerialEndpointAddress;
using Korvane::Mods::Upnp::UpnpEndpointAddress;
using Korvane::Mods::Upnp::UpnpTcpEndpointAddress;
using Korvane::Mods::Upnp::UpnpUdpEndpointAddress;

namespace Editors {

const wchar_t kStoredHostSuffix[] = L" (as stored)";

namespace {

const wchar_t kAllAdapters[] = L"all";
const wchar_t kLoopbackAdapter[] = L"loopback";

// Gives the first match, or -1 when the list has none.
int FindAdapter(const std::vector<NetworkAdapter>& adapters, const std::wstring& id)
{
    for (std::size_t i = 0; i < adapters.size(); ++i)
        if (IsSameAdapterId(adapters[i].id, id))
            return static_cast<int>(i);
    return -1;
}

// An index the list lacks binds to the loopback address rather than to every address.
std::wstring AdapterIdAt(const std::vector<NetworkAdapter>& adapters, int index)
{
    // With three records, 0 to 2 name a record, while -1 and 3 (the place of the router mapping
    // entry) fall through to loopback.
    if (index >= 0 && static_cast<std::size_t>(index) < adapters.size())
        return adapters[index].id;
    return kLoopbackAdapter;
}

// Picks the address class by binding, protocol, relay and proxies, in that order of precedence.
// The listening cases return first, so host, proxies and relay left in the form have no effect on
// a listener.
std::wstring BuildNetworkIdentifier(const ChannelForm& form, const EndpointRole& role,
                                    const std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    const uint16_t port = ParseNetworkPort(form.port, messages);
    const bool isTcp = form.protocol == NetworkProtocol::Tcp;
    const BasicString<wchar_t> certificate(form.certificate.c_str());
    const Collection<BasicString<wchar_t>> remotes = ToCertificateCollection(form.remoteCertificates);
    if (IsOnAdapter(form, role)) {
        // In an FTP rule this binding is passed over and the channel falls through to the adapter
        // case below.
        if (form.binding == BindingKind::RouterMapping && !role.isFtp)
            return (isTcp ? UpnpTcpEndpointAddress::CreateResourceIdentifier(port, certificate, remotes)
                          : UpnpUdpEndpointAddress::CreateResourceIdentifier(port, certificate, remotes))
                .GetCStr();
        // Writes the kept host itself instead of an adapter id, so an address that matched no
        // adapter survives edits to other fields. The UDP form takes no certificates.
        if (form.binding == BindingKind::StoredHost)
            return (isTcp ? TcpEndpointAddress::CreateResourceIdentifier(form.storedHost, port, certificate, remotes)
                          : UdpEndpointAddress::CreateResourceIdentifier(form.storedHost, port))
                .GetCStr();
        // The host is "*" and the adapter id says where to listen. MapListenerBinding looks at the
        // id before the host, so this text loads back to the same entry.
        const std::wstring adapter = AdapterIdAt(adapters, form.adapterIndex);
        return (isTcp ? TcpEndpointAddress::CreateResourceIdentifier(L"*", port, adapter, certificate, remotes)
                      : UdpEndpointAddress::CreateResourceIdentifier(L"*", port, adapter))
            .GetCStr();
    }
    // Certificates, proxies and relay apply to TCP; values left in the form after a switch to UDP
    // are dropped here.
    if (!isTcp)
        return UdpEndpointAddress::CreateResourceIdentifier(form.host, port).GetCStr();
    // A ticked proxy option with an empty list is treated as no proxy.
    if (form.useProxy && !form.proxies.empty()) {
        const ProxyList proxies = ToProxyList(form.proxies, messages);
        return (form.relay
                    ? RouteseekEndpointAddress::CreateResourceIdentifier(form.host, port, certificate, remotes, proxies)
                    : TcpEndpointAddress::CreateResourceIdentifier(form.host, port, certificate, remotes, proxies))
            .GetCStr();
    }
    return (form.relay ? RouteseekEndpointAddress::CreateResourceIdentifier(form.host, port, certificate, remotes)
                       : TcpEndpointAddress::CreateResourceIdentifier(form.host, port, certificate, remotes))
        .GetCStr();
}

void ReadSsl(const BasicString<wchar_t>& certificate, const Collection<BasicString<wchar_t>>& remotes,
             ChannelForm& form)
{
    form.certificate = certificate.GetCStr();
    form.remoteCertificates = ToCertificateList(remotes);
}

// Overlays the address on a form that already holds the defaults; what the address leaves open
// keeps its default.
void ReadNetwork(const InetEndpointAddress& address, bool accepting, const EndpointRole& role,
                 std::vector<NetworkAdapter>& adapters, ChannelForm& form, Messages& messages)
{
    form.kind = EndpointKind::Network;
    form.protocol = dynamic_cast<const UdpEndpointAddress*>(&address) ? NetworkProtocol::Udp : NetworkProtocol::Tcp;
    // A "*" host and port 0 mean "not given" here. An FTP address with port 0, for instance, still
    // shows the default "21".
    if (address.GetHostName() != L"*")
        form.host = address.GetHostName();
    if (address.GetPort() != 0)
        form.port = std::to_wstring(address.GetPort());
    if (role.isInput && accepting) {
        MapListenerBinding(address.GetHostName(), address.GetAdapter(), adapters, form, messages);
    } else {
        // The channel is not listening, so the host stays in its field and the adapter is just
        // preselected. An index of -1 leaves the default choice.
        const AdapterSelection selection = SelectAdapter(address.GetAdapter(), adapters, messages);
        if (selection.index >= 0)
            form.adapterIndex = selection.index;
    }
    if (const TcpEndpointAddress* tcp = dynamic_cast<const TcpEndpointAddress*>(&address)) {
        // Authorization is inferred from a non-empty user. A password stored without a user loads
        // with authorization off, and ToProxyList would then leave it out of a rebuilt identifier.
        for (const Korvane::Mods::Inet::Proxy& proxy : tcp->GetProxyList())
            form.proxies.push_back({proxy.host, std::to_wstring(proxy.port), !proxy.user.empty(), proxy.user,
                                    proxy.password});
        form.useProxy = !form.proxies.empty();
        // The relay class is looked for among TCP addresses, so relay keeps its default for UDP.
        form.relay = dynamic_cast<const RouteseekEndpointAddress*>(&address) != nullptr;
    }
}

void ReadAddress(const Korvane::EndpointAddress& address, bool accepting, const EndpointRole& role,
                 std::vector<NetworkAdapter>& adapters, ChannelForm& form, Messages& messages)
{
    // Certificates are read ahead of the branches because the TCP and router mapping classes each
    // have their own accessors, and the FTP branch returns early.
    if (const TcpEndpointAddress* tcp = dynamic_cast<const TcpEndpointAddress*>(&address))
        ReadSsl(tcp->GetCertificate(), tcp->GetRemoteCertificates(), form);
    if (const UpnpEndpointAddress* upnp = dynamic_cast<const UpnpEndpointAddress*>(&address))
        ReadSsl(upnp->GetCertificate(), upnp->GetRemoteCertificates(), form);

    // An FTP dialog shows TCP whatever was stored. An address of another class leaves host, port
    // and adapter at their defaults.
    if (role.isFtp) {
        form.kind = EndpointKind::Network;
        form.protocol = NetworkProtocol::Tcp;
        if (const TcpEndpointAddress* tcp = dynamic_cast<const TcpEndpointAddress*>(&address))
            ReadNetwork(*tcp, accepting, role, adapters, form, messages);
        return;
    }
    if (const InetEndpointAddress* inet = dynamic_cast<const InetEndpointAddress*>(&address)) {
        ReadNetwork(*inet, accepting, role, adapters, form, messages);
    } else if (const SerialEndpointAddress* serial = dynamic_cast<const SerialEndpointAddress*>(&address)) {
        form.kind = EndpointKind::Serial;
        ReadSerialFields(*serial, form.serial);
    } else if (const UpnpEndpointAddress* upnp = dynamic_cast<const UpnpEndpointAddress*>(&address)) {
        form.kind = EndpointKind::Network;
        form.binding = BindingKind::RouterMapping;
        // The external port is the one the form edits; 0 keeps the default.
        if (upnp->GetExternalPort() != 0)
            form.port = std::to_wstring(upnp->GetExternalPort());
        form.protocol = dynamic_cast<const UpnpTcpEndpointAddress*>(&address) ? NetworkProtocol::Tcp
                                                                                : NetworkProtocol::Udp;
    } else {
        static const std::wregex kScheme(L"([^:/]+)://(.+)");
        // Must be a named variable: the match results point into this string and are used after
        // the call.
        const std::wstring identifier = address.GetResourceIdentifier().GetCStr();
        std::wsmatch match;
        if (std::regex_match(identifier, match, kScheme) && match[1] == L"pipe") {
            form.kind = EndpointKind::Pipe;
            form.pipeName = match[2];
        } else {
            // An address the dialog cannot show keeps the default kind, but its fields are emptied
            // so that defaults are not mistaken for stored values.
            form.host.clear();
            form.port.clear();
            form.pipeName.clear();
        }
    }
}

} // namespace

// Keeps the order of the cascade. User and password are copied only with authorization on, so
// credentials left in switched-off fields stay out of the identifier.
ProxyList ToProxyList(const ProxyCascade& cascade, Messages& messages)
{
    ProxyList result;
    for (const ProxyInfo& info : cascade) {
        Korvane::Mods::Inet::Proxy proxy;
        proxy.host = info.host;
        proxy.port = ParseNetworkPort(info.port, messages);
        if (info.authorization) {
            proxy.user = info.user;
            proxy.password = info.password;
        }
        result.push_back(proxy);
    }
    return result;
}

Collection<BasicString<wchar_t>> ToCertificateCollection(const std::vector<std::wstring>& ids)
{
    Collection<BasicString<wchar_t>> result;
    for (const std::wstring& id : ids)
        result.Append(BasicString<wchar_t>(id.c_str()));
    return result;
}

std::vector<std::wstring> ToCertificateList(const Collection<BasicString<wchar_t>>& ids)
{
    std::vector<std::wstring> result;
    for (uint32_t i = 0; i < ids.GetSize(); ++i)
        result.push_back(ids[i].GetCStr());
    return result;
}

bool operator==(const ProxyInfo& left, const ProxyInfo& right)
{
    return left.host == right.host && left.port == right.port && left.authorization == right.authorization &&
           left.user == right.user && left.password == right.password;
}

// Decides whether a channel counts as untouched, so it has to cover every field BuildIdentifier
// uses. A field left out would let an edit to it pass unnoticed, and the old identifier would be
// kept.
bool operator==(const ChannelForm& left, const ChannelForm& right)
{
    return left.kind == right.kind && left.protocol == right.protocol && left.accepting == right.accepting &&
           left.binding == right.binding && left.adapterIndex == right.adapterIndex &&
           left.storedHost == right.storedHost && left.host == right.host && left.port == right.port &&
           left.certificate == right.certificate && left.remoteCertificates == right.remoteCertificates &&
           left.useProxy == right.useProxy && left.proxies == right.proxies && left.relay == right.relay &&
           left.pipeName == right.pipeName && left.serial == right.serial;
}

std::wstring StoredHostEntryText(const std::wstring& host)
{
    return host + kStoredHostSuffix;
}

// Tells the builder whether to bind to an adapter or to connect to a host. It must agree with the
// adapter row of VisibleRows, or the text would be built from fields the user does not see.
bool IsOnAdapter(const ChannelForm& form, const EndpointRole& role)
{
    return form.kind == EndpointKind::Network && role.isInput && form.accepting;
}

std::wstring BuildIdentifier(const ChannelForm& form, const EndpointRole& role,
                             const std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    switch (form.kind) {
    case EndpointKind::Serial:
        return CreateSerialResourceIdentifier(form.serial);
    case EndpointKind::Pipe:
        // The same prefix that ReadAddress splits off when loading.
        return L"pipe://" + form.pipeName;
    case EndpointKind::Network:
        break;
    }
    return BuildNetworkIdentifier(form, role, adapters, messages);
}

// Finds the entry for a listener. A specific adapter id wins over the host; without one, or with
// "all", the host decides.
void MapListenerBinding(const std::wstring& host, const std::wstring& adapter, std::vector<NetworkAdapter>& adapters,
                        ChannelForm& form, Messages& messages)
{
    form.binding = BindingKind::Adapter;
    if (!adapter.empty() && !IsSameAdapterId(adapter, kAllAdapters)) {
        // May append a record for an id the list lacks, which is why the list is not const here.
        const AdapterSelection selection = SelectAdapter(adapter, adapters, messages);
        if (selection.index >= 0)
            form.adapterIndex = selection.index;
        return;
    }
    int index = -1;
    if (host.empty() || host == L"*" || host == L"0.0.0.0")
        index = FindAdapter(adapters, kAllAdapters);
    else if (host == L"127.0.0.1" || host == L"localhost")
        index = FindAdapter(adapters, kLoopbackAdapter);
    else
        for (std::size_t i = 0; i < adapters.size() && index < 0; ++i)
            if (adapters[i].ipAddress == host)
                index = static_cast<int>(i);
    if (index >= 0) {
        form.adapterIndex = index;
        return;
    }
    // Reached when no record fits, also when the list lacks the fixed records. The host is kept as
    // its own entry so that it is not silently replaced by another adapter.
    form.binding = BindingKind::StoredHost;
    form.storedHost = host;
}

LoadedChannel ReadChannel(const std::wstring& identifier, bool accepting, const ChannelForm& defaults,
                          const EndpointRole& role, std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    LoadedChannel loaded{defaults, identifier};
    loaded.form.accepting = accepting;
    if (identifier.empty())
        return loaded;
    // Filled separately, so a failure halfway through leaves the defaults in the result rather
    // than a mixture. Adapter records appended before the failure do stay in the list.
    ChannelForm form = loaded.form;
    try {
        Korvane::Endpoint probe(BasicString<wchar_t>(identifier.c_str()), false);
        const Korvane::SharedPtr<Korvane::EndpointAddress> address = probe.GetCombinedAddress();
        if (!address.Get())
            return loaded;
        ReadAddress(*address, accepting, role, adapters, form, messages);
    } catch (const Korvane::LocalException& error) {
        messages.Error(error.GetWhat());
        // Remembers that the form shows defaults and not the stored values; the identifier itself
        // is kept for confirming.
        loaded.unreadable = true;
        return loaded;
    }
    loaded.form = form;
    return loaded;
}

bool NeedsFieldChecks(const ChannelForm& form, const LoadedChannel& loaded)
{
    // While an unreadable channel is left alone its stored text is kept, so checking the default
    // fields shown in its place would be pointless. Any edit brings the checks back.
    return !loaded.unreadable || form != loaded.form;
}

ChannelIdentifier BuildChannelIdentifier(const ChannelForm& form, const LoadedChannel& loaded, bool wasCombined,
                                         bool willBeCombined, const EndpointRole& role,
                                         const std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    ChannelIdentifier result;
    // Compares values, not user actions: an edit that was undone counts as untouched. Keeping the
    // stored text avoids a change that comes merely from rebuilding it in another spelling.
    const bool untouched = !loaded.identifier.empty() && form == loaded.form;
    result.text = untouched ? loaded.identifier : BuildIdentifier(form, role, adapters, messages);
    // Switching between combined and split is a change even with identical text, and so is a
    // channel that had no identifier.
    result.changed = wasCombined != willBeCombined || loaded.identifier.empty() || result.text != loaded.identifier;
    return result;
}

std::optional<std::wstring> CheckIdentifier(const std::wstring& identifier)
{
    try {
        Korvane::Endpoint probe(BasicString<wchar_t>(identifier.c_str()), false);
        // The address is thrown away; the call matters for the exception it raises on a bad
        // identifier. Exceptions of unrelated types pass through to the caller.
        probe.GetCombinedAddress();
    } catch (const Korvane::LocalException& error) {
        return std::wstring(error.GetWhat());
    }
    return std::nullopt;
}

} // namespace Editors
