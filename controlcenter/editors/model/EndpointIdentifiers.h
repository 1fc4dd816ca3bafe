#pragma once

// One channel of the endpoint dialog as plain values, and the two ways between it and a resource
// identifier: the identifier the modules will read, built from the fields, and the fields read back from
// an identifier. An unchanged channel always writes back the identifier it was loaded from.

#include "EditorSeams.h"
#include "ProxySettings.h"
#include "SerialIdentifier.h"

#include <Korvane/Collection.h>
#include <Korvane/Endpoint.h>
#include <Korvane/Mods/Inet/Proxy.h>
#include <Korvane/String.h>

#include <optional>
#include <string>
#include <vector>

namespace Editors {

enum class EndpointKind { Network, Pipe, Serial };
enum class NetworkProtocol { Tcp, Udp };

// What the adapter choice of an accepting network input selects.
enum class BindingKind {
    Adapter,       // record adapterIndex of the dialog's adapter list
    StoredHost,    // the host the listener was loaded with, written without an adapter
    RouterMapping  // "UPnP Router Port Mapping"
};

struct ChannelForm
{
    EndpointKind kind = EndpointKind::Network;
    NetworkProtocol protocol = NetworkProtocol::Tcp;
    bool accepting = false;

    BindingKind binding = BindingKind::Adapter;
    int adapterIndex = 0;
    std::wstring storedHost;

    std::wstring host;
    std::wstring port;
    std::wstring certificate;  // empty: no SSL
    std::vector<std::wstring> remoteCertificates;
    bool useProxy = false;
    ProxyCascade proxies;
    bool relay = false;

    std::wstring pipeName;

    SerialFields serial;
};

// Certificate ids as a channel keeps them, and as the address classes and the SSL dialog do.
Korvane::Collection<Korvane::BasicString<wchar_t>> ToCertificateCollection(const std::vector<std::wstring>& ids);
std::vector<std::wstring> ToCertificateList(const Korvane::Collection<Korvane::BasicString<wchar_t>>& ids);
// The cascade as the network module takes it: credentials only where authorization is set; a port that does
// not convert is 65535 after the warning.
Korvane::Mods::Inet::ProxyList ToProxyList(const ProxyCascade& cascade, Messages& messages);

bool operator==(const ProxyInfo& left, const ProxyInfo& right);
bool operator==(const ChannelForm& left, const ChannelForm& right);
inline bool operator!=(const ChannelForm& left, const ChannelForm& right) { return !(left == right); }

extern const wchar_t kStoredHostSuffix[];

// The adapter entry's text of a host kept as stored: the host and " (as stored)".
std::wstring StoredHostEntryText(const std::wstring& host);

// How the dialog edits: an input or a destination, of an FTP tunnel or not.
struct EndpointRole
{
    bool isInput = false;
    bool isFtp = false;
};

// Whether the channel's identifier takes the listener forms (adapter, router mapping).
bool IsOnAdapter(const ChannelForm& form, const EndpointRole& role);

// The identifier of the fields as the modules' builders write it. A port that does not convert is
// written as 65535 after the warning.
std::wstring BuildIdentifier(const ChannelForm& form, const EndpointRole& role,
                             const std::vector<NetworkAdapter>& adapters, Messages& messages);

// A listener's stored binding as an entry of the adapter choice, never wider than it was: an adapter
// id other than "all" selects (or keeps, see SelectAdapter) its record; with no adapter or "all" the
// host "*", "0.0.0.0" or none selects "all", "127.0.0.1" and "localhost" select "loopback", a listed
// adapter's address selects that adapter and any other host is kept as stored.
void MapListenerBinding(const std::wstring& host, const std::wstring& adapter, std::vector<NetworkAdapter>& adapters,
                        ChannelForm& form, Messages& messages);

// One channel as loaded: the fields, and the identifier they came from (empty for a new endpoint).
struct LoadedChannel
{
    ChannelForm form;
    std::wstring identifier;
    // No module read the identifier: the fields show the defaults.
    bool unreadable = false;
};

// Reads the identifier into the defaults. An identifier no module reads logs the core's text as an
// error and leaves the defaults; it is still kept, so an untouched channel writes it back.
// Whether the dialog checks a channel's fields: not while they show an unreadable identifier's defaults
// untouched (the identifier goes back as it was).
bool NeedsFieldChecks(const ChannelForm& form, const LoadedChannel& loaded);
LoadedChannel ReadChannel(const std::wstring& identifier, bool accepting, const ChannelForm& defaults,
                          const EndpointRole& role, std::vector<NetworkAdapter>& adapters, Messages& messages);

// The identifier to store for a channel: the loaded one while the fields are as loaded, else the built one.
struct ChannelIdentifier
{
    std::wstring text;
    bool changed = false;
};
ChannelIdentifier BuildChannelIdentifier(const ChannelForm& form, const LoadedChannel& loaded, bool wasCombined,
                                         bool willBeCombined, const EndpointRole& role,
                                         const std::vector<NetworkAdapter>& adapters, Messages& messages);

// The module's reason for refusing the identifier, made into its address through the modules factory
// as the service will; none when it is read. Nothing is opened.
std::optional<std::wstring> CheckIdentifier(const std::wstring& identifier);

} // namespace Editors
