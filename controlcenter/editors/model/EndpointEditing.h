#pragma once

// The endpoint dialog's decisions on a whole endpoint: the defaults and templates, loading an endpoint
// into its two channels, which rows a channel shows, and what confirming commits.

#include "EditorSeams.h"
#include "EndpointIdentifiers.h"

#include <Korvane/Endpoint.h>

#include <optional>
#include <string>
#include <vector>

namespace Editors {

extern const char kInputTypeTemplateKey[];
extern const char kDestinationTypeTemplateKey[];
extern const char kAcceptorTemplateKey[];

// The whole dialog as values: the reading (or combined) channel, the writing one, and the data log.
struct EndpointForm
{
    bool split = false;
    ChannelForm read;
    ChannelForm write;
    bool logEnabled = false;
    std::wstring logFolder;
};

// A channel accepts when it waits for connections and is a network connection or a named pipe.
bool IsAccepting(const ChannelForm& form);

// The defaults of both channels: the reading one accepts, the writing one connects; "21" for FTP;
// then, outside FTP, the type template and, for an input, the acceptor template.
EndpointForm DefaultEndpointForm(const EndpointRole& role, const Settings& settings);

struct LoadedEndpoint
{
    EndpointForm form;
    LoadedChannel read;
    LoadedChannel write;
    bool wasCombined = true;
    bool isNew = true;
};

// A new endpoint (no endpoint) shows the defaults; a combined one is read into the reading channel
// (accepting as stored, and always for an FTP input); a split one into both, except in FTP dialogs,
// which show the defaults under one endpoint.
LoadedEndpoint LoadEndpoint(const Korvane::RuleEndpoint* endpoint, const EndpointRole& role, const Settings& settings,
                            std::vector<NetworkAdapter>& adapters, Messages& messages);

// The rows one channel shows.
struct ChannelRows
{
    bool type = false;
    bool protocol = false;
    bool tcpAction = false;
    bool udpAction = false;
    bool adapter = false;
    bool host = false;
    bool port = false;
    bool externalIp = false;
    bool pipeName = false;
    bool serial = false;
    bool ssl = false;
    bool proxyAndRelay = false;
};
ChannelRows VisibleRows(const ChannelForm& form, const EndpointRole& role);
// The writing channel and the separation row.
bool ShowsWritingChannel(const EndpointForm& form, const EndpointRole& role);
bool ShowsSeparationRow(const EndpointRole& role);

// What confirming did.
enum class ConfirmResult {
    Refused,    // a module refused an identifier (its text is in the GUI log); the dialog stays open
    Unchanged,  // nothing was written
    Committed   // the endpoint took the new identifiers, and the templates were written
};
ConfirmResult ConfirmEndpoint(const EndpointForm& form, const LoadedEndpoint& loaded, const EndpointRole& role,
                              const std::vector<NetworkAdapter>& adapters, Korvane::RuleEndpoint& working,
                              Settings& settings, Messages& messages);

// The type text of a channel: "TCP", "UDP", "FTP" (TCP in an FTP rule), "pipe" or "serial".
std::wstring ChannelTypeText(const ChannelForm& form, const EndpointRole& role);
void SaveEndpointTemplate(const EndpointForm& form, const EndpointRole& role, Settings& settings);

// The inactive-adapter warning for the endpoint, against the dialog's adapter list; at most once.
bool CheckEndpointAdapter(const Korvane::Endpoint& endpoint, const std::vector<NetworkAdapter>& adapters,
                          Messages& messages);

} // namespace Editors
