/*
 * Carries one endpoint through an edit: stored state becomes form values, and the confirmed form
 * becomes identifiers, acceptor and data-log records again. LoadEndpoint lays what ReadChannel
 * finds over the template defaults and keeps the result as the baseline. ConfirmEndpoint compares
 * the edited form with that baseline, works on a copy, and swaps the copy in once the identifiers
 * are accepted and something differs. Loading may append records to the adapter list, and the
 * forms hold indexes into it, so the same list has to be passed on to confirming.
 */
#include "EndpointEditing.h"

#include "AdapterList.h"
#include "RuleListeners.h"

using Korvane::BasicString;

namespace Editors {

// The two type keys hold the texts of ChannelTypeText; the acceptor key holds "reader", "writer"
// or "none".
const char kInputTypeTemplateKey[] = "/Rule/Template/Endpoint/Type/Input";
const char kDestinationTypeTemplateKey[] = "/Rule/Template/Endpoint/Type/Destination";
const char kAcceptorTemplateKey[] = "/Rule/Template/Endpoint/Acceptor";

namespace {

// The dialog's own adapter list where the shared checks ask the service for its kept one.
class ListedAdapters : public Service
{
public:
    explicit ListedAdapters(const std::vector<NetworkAdapter>& adapters) : m_adapters(adapters) {}
    // The refresh flag has no meaning here, as the list is fixed for the life of the object.
    std::vector<NetworkAdapter> GetNetworkAdapters(bool) override { return m_adapters; }
    bool GetUpnpStatus(std::wstring&, std::wstring&) override { return false; }
    std::optional<std::wstring> GetCachedUpnpStatus() override { return std::nullopt; }

private:
    // A reference, not a copy: the list must outlive this object.
    const std::vector<NetworkAdapter>& m_adapters;
};

// Texts are matched exactly. An empty or unknown one leaves the form as it was, so a missing
// template means the built-in defaults.
void ApplyTypeTemplate(const std::wstring& type, ChannelForm& form)
{
    if (type == L"TCP" || type == L"FTP" || type == L"UDP" || type == L"UPnP") {
        form.kind = EndpointKind::Network;
        // "UPnP" selects a network connection but keeps the protocol and the binding already in
        // the form.
        if (type == L"UDP")
            form.protocol = NetworkProtocol::Udp;
        else if (type != L"UPnP")
            form.protocol = NetworkProtocol::Tcp;
    } else if (type == L"pipe") {
        form.kind = EndpointKind::Pipe;
    } else if (type == L"serial") {
        form.kind = EndpointKind::Serial;
    }
}

void ApplyAcceptorTemplate(const std::wstring& acceptor, EndpointForm& form)
{
    // At most one channel accepts afterwards, and "none" clears both. Any other text keeps the
    // default, where the reading channel accepts.
    if (acceptor == L"reader" || acceptor == L"writer" || acceptor == L"none") {
        form.read.accepting = acceptor == L"reader";
        form.write.accepting = acceptor == L"writer";
    }
}

bool IsTrafficLogger(const Korvane::RuleEndpoint::ListenerInfo& listener)
{
    return listener.name.GetCStr() == std::wstring(kTrafficLoggerListener);
}

// The data-log records of the copy; true when they changed.
bool ApplyDataLog(const EndpointForm& form, const EndpointForm& initial, Korvane::RuleEndpoint& copy)
{
    // A reference into the copy, so the edits below reach the working endpoint only through the
    // later swap.
    ListenerList& listeners = copy.GetPreListeners();
    if (form.logEnabled != initial.logEnabled) {
        if (form.logEnabled) {
            listeners.Append({kTrafficLoggerListener, form.logFolder.c_str()});
        } else {
            // Runs from the end so that a removal does not shift records still to be visited. It
            // does not stop at the first hit, so duplicates go too, and an empty list ends the
            // loop at once.
            for (uint32_t index = listeners.GetSize(); index-- > 0;)
                if (IsTrafficLogger(listeners[index]))
                    listeners.Remove(index);
        }
        return true;
    }
    // A folder typed while logging is off is not stored and does not count as a change.
    if (!form.logEnabled || form.logFolder == initial.logFolder)
        return false;
    // Changes the parameter in place, which keeps the record's position among the other listeners.
    for (uint32_t index = 0; index < listeners.GetSize(); ++index) {
        if (IsTrafficLogger(listeners[index])) {
            listeners[index].param = form.logFolder.c_str();
            return true;
        }
    }
    return false;
}

// A rebuilt identifier is made into its address by its module before anything is committed.
bool IsRefused(const ChannelIdentifier& identifier, const LoadedChannel& loaded, Messages& messages)
{
    // The stored text is exempt from the check. An endpoint whose identifier no module can read
    // can therefore still be confirmed, for example to change its log folder.
    if (identifier.text == loaded.identifier)
        return false;
    const std::optional<std::wstring> reason = CheckIdentifier(identifier.text);
    if (reason)
        messages.Warning(*reason);
    return reason.has_value();
}

} // namespace

bool IsAccepting(const ChannelForm& form)
{
    // The flag may still be set on a channel switched to serial, so the kind is tested as well.
    return form.accepting && form.kind != EndpointKind::Serial;
}

EndpointForm DefaultEndpointForm(const EndpointRole& role, const Settings& settings)
{
    EndpointForm form;
    form.read.accepting = true;
    form.write.accepting = false;
    // FTP returns before the settings are read, so templates saved from other rules have no
    // influence on it.
    if (role.isFtp) {
        form.read.port = form.write.port = L"21";
        return form;
    }
    const std::wstring type =
        settings.ReadText(role.isInput ? kInputTypeTemplateKey : kDestinationTypeTemplateKey, std::wstring());
    ApplyTypeTemplate(type, form.read);
    ApplyTypeTemplate(type, form.write);
    if (role.isInput)
        ApplyAcceptorTemplate(settings.ReadText(kAcceptorTemplateKey, std::wstring()), form);
    return form;
}

LoadedEndpoint LoadEndpoint(const Korvane::RuleEndpoint* endpoint, const EndpointRole& role, const Settings& settings,
                            std::vector<NetworkAdapter>& adapters, Messages& messages)
{
    LoadedEndpoint loaded;
    const EndpointForm defaults = DefaultEndpointForm(role, settings);
    // The identifiers stay empty at this point. BuildChannelIdentifier takes an empty one as
    // "nothing stored", so a new endpoint counts as changed even when the user confirms the plain
    // defaults.
    loaded.read.form = defaults.read;
    loaded.write.form = defaults.write;
    if (endpoint) {
        loaded.isNew = false;
        loaded.wasCombined = endpoint->IsCombined();
        loaded.form.logFolder = TrafficLogFolder(*endpoint);
        // Logging has no flag of its own here: an empty folder text loads as switched off.
        loaded.form.logEnabled = !loaded.form.logFolder.empty();
        if (endpoint->IsCombined()) {
            const bool accepting = endpoint->IsCombinedAcceptor() || (role.isFtp && role.isInput);
            loaded.read = ReadChannel(endpoint->GetCombinedResourceIdentifier().GetCStr(), accepting, defaults.read,
                                      role, adapters, messages);
        } else if (!role.isFtp) {
            // The acceptor is one value for both channels, so at most one of them loads as
            // accepting. The second ReadChannel sees adapter records the first one appended, and
            // indexes already handed out stay valid because records are added at the end.
            const Korvane::Endpoint::Acceptor acceptor = endpoint->GetReadWriteAcceptor();
            loaded.read = ReadChannel(endpoint->GetReadResourceIdentifier().GetCStr(),
                                      acceptor == Korvane::Endpoint::ACCEPTOR_READER, defaults.read, role, adapters,
                                      messages);
            loaded.write = ReadChannel(endpoint->GetWriteResourceIdentifier().GetCStr(),
                                       acceptor == Korvane::Endpoint::ACCEPTOR_WRITER, defaults.write, role, adapters,
                                       messages);
            loaded.form.split = true;
        }
    }
    // Copied last, after both channels are final, so that the form shown and the baseline start
    // out equal.
    loaded.form.read = loaded.read.form;
    loaded.form.write = loaded.write.form;
    return loaded;
}

// Derives all rows from the form and role alone, so it can be called again after each edit. For
// example, an accepting TCP input bound to the router mapping shows type, protocol, TCP action,
// adapter, port, external IP and SSL, but no host and no proxy.
ChannelRows VisibleRows(const ChannelForm& form, const EndpointRole& role)
{
    const bool network = form.kind == EndpointKind::Network;
    const bool tcp = network && form.protocol == NetworkProtocol::Tcp;
    ChannelRows rows;
    rows.type = !role.isFtp;
    rows.protocol = !role.isFtp && network;
    const bool action = !role.isFtp && role.isInput && (network || form.kind == EndpointKind::Pipe);
    rows.udpAction = action && network && form.protocol == NetworkProtocol::Udp;
    rows.tcpAction = action && !rows.udpAction;
    rows.adapter = network && role.isInput && IsAccepting(form);
    // Adapter and host exclude each other: a network channel shows exactly one of them.
    rows.host = network && !rows.adapter;
    rows.port = network;
    rows.externalIp = rows.adapter && !role.isFtp && form.binding == BindingKind::RouterMapping;
    rows.pipeName = !role.isFtp && form.kind == EndpointKind::Pipe;
    rows.serial = !role.isFtp && form.kind == EndpointKind::Serial;
    rows.ssl = tcp;
    // A destination gets this row whatever its accepting flag says, since the flag matters for
    // inputs only.
    rows.proxyAndRelay = tcp && !(role.isInput && IsAccepting(form));
    return rows;
}

bool ShowsWritingChannel(const EndpointForm& form, const EndpointRole& role)
{
    return form.split && !role.isFtp;
}

bool ShowsSeparationRow(const EndpointRole& role)
{
    return !role.isFtp;
}

std::wstring ChannelTypeText(const ChannelForm& form, const EndpointRole& role)
{
    switch (form.kind) {
    case EndpointKind::Pipe:
        return L"pipe";
    case EndpointKind::Serial:
        return L"serial";
    case EndpointKind::Network:
        break;
    }
    // A router mapping is reported by its protocol, so "UPnP" is not among the texts this returns.
    if (form.protocol == NetworkProtocol::Udp)
        return L"UDP";
    return role.isFtp ? L"FTP" : L"TCP";
}

void SaveEndpointTemplate(const EndpointForm& form, const EndpointRole& role, Settings& settings)
{
    const bool split = ShowsWritingChannel(form, role);
    const std::wstring type = ChannelTypeText(form.read, role);
    // One key cannot hold two types. With TCP for reading and a pipe for writing, the type
    // templates keep their old values, while an input still saves its acceptor.
    if (!split || type == ChannelTypeText(form.write, role)) {
        // An input sets the type for later destinations as well; a destination leaves the input's
        // template alone.
        settings.WriteText(kDestinationTypeTemplateKey, type);
        if (role.isInput)
            settings.WriteText(kInputTypeTemplateKey, type);
    }
    if (!role.isInput)
        return;
    std::wstring acceptor = L"none";
    if (IsAccepting(form.read))
        acceptor = L"reader";
    else if (split && IsAccepting(form.write))
        acceptor = L"writer";
    settings.WriteText(kAcceptorTemplateKey, acceptor);
}

ConfirmResult ConfirmEndpoint(const EndpointForm& form, const LoadedEndpoint& loaded, const EndpointRole& role,
                              const std::vector<NetworkAdapter>& adapters, Korvane::RuleEndpoint& working,
                              Settings& settings, Messages& messages)
{
    // Every edit goes to this copy, so a refusal can return at any point with the working endpoint
    // untouched.
    Korvane::RuleEndpoint copy(working);
    bool changed = false;
    if (!ShowsWritingChannel(form, role)) {
        const ChannelIdentifier combined =
            BuildChannelIdentifier(form.read, loaded.read, loaded.wasCombined, true, role, adapters, messages);
        if (IsRefused(combined, loaded.read, messages))
            return ConfirmResult::Refused;
        const bool acceptor = role.isInput && IsAccepting(form.read);
        changed = combined.changed || (working.IsCombined() && working.IsCombinedAcceptor() != acceptor);
        copy.SetCombinedResourceIdentifier(combined.text.c_str(), acceptor);
    } else {
        const ChannelIdentifier read =
            BuildChannelIdentifier(form.read, loaded.read, loaded.wasCombined, false, role, adapters, messages);
        const ChannelIdentifier write =
            BuildChannelIdentifier(form.write, loaded.write, loaded.wasCombined, false, role, adapters, messages);
        // The second check is skipped when the first refuses, so one attempt logs one refusal at
        // most.
        if (IsRefused(read, loaded.read, messages) || IsRefused(write, loaded.write, messages))
            return ConfirmResult::Refused;
        // The reading channel wins if both forms are set to accept.
        Korvane::Endpoint::Acceptor acceptor = Korvane::Endpoint::ACCEPTOR_NONE;
        if (role.isInput && IsAccepting(form.read))
            acceptor = Korvane::Endpoint::ACCEPTOR_READER;
        else if (role.isInput && IsAccepting(form.write))
            acceptor = Korvane::Endpoint::ACCEPTOR_WRITER;
        changed = read.changed || write.changed || (!working.IsCombined() && working.GetReadWriteAcceptor() != acceptor);
        copy.SetReadWriteResourceIdentifiers(read.text.c_str(), write.text.c_str(), acceptor);
    }
    if (ApplyDataLog(form, loaded.form, copy))
        changed = true;
    // Templates follow committed edits only; merely opening and confirming a dialog does not alter
    // the defaults.
    if (changed) {
        SaveEndpointTemplate(form, role, settings);
        working.Swap(copy);
    }
    // Runs for an unchanged endpoint too, as its adapter may be inactive without any edit. The
    // result is ignored: the warning does not stop the confirmation.
    CheckEndpointAdapter(working, adapters, messages);
    return changed ? ConfirmResult::Committed : ConfirmResult::Unchanged;
}

bool CheckEndpointAdapter(const Korvane::Endpoint& endpoint, const std::vector<NetworkAdapter>& adapters,
                          Messages& messages)
{
    ListedAdapters listed(adapters);
    return IsEndpointOnInactiveAdapter(endpoint, listed, messages, kSelectedInactiveAdapterMessage);
}

} // namespace Editors
