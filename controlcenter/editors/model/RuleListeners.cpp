/*
 * Marks and recognizes tunnel rules by the names in their listener and filter lists. The
 * single-list functions do the matching, the endpoint versions repeat them over the pre-listeners
 * of each endpoint, and the FTP functions combine those for the inputs and destinations of a rule.
 * The lists are changed in place, so the caller's rule is altered directly.
 */
#include "RuleListeners.h"

namespace Editors {

const wchar_t kFtpPassiveListener[] = L"Tunnel/Ftp/Passive";
const wchar_t kFtpActiveListener[] = L"Tunnel/Ftp/Active";
const wchar_t kFtpListenerPrefix[] = L"Tunnel/Ftp/";
const wchar_t kTrafficLoggerListener[] = L"TrafficLogger/File";
const wchar_t kPingSorterFilter[] = L"DestinationsSorter/Ping";

std::wstring TrafficLogFolder(const Korvane::RuleEndpoint& endpoint)
{
    const ListenerList& listeners = endpoint.GetPreListeners();
    for (unsigned int index = 0; index < listeners.GetSize(); ++index) {
        // The std::wstring makes this a comparison of characters; two plain pointers would be
        // compared by address.
        if (listeners[index].name.GetCStr() == std::wstring(kTrafficLoggerListener))
            return listeners[index].param.GetCStr();
    }
    return std::wstring();
}

} // namespace Editors

bool HasListenerWithPrefix(const ListenerList& listeners, const std::wstring& prefix)
{
    for (unsigned int index = 0; index < listeners.GetSize(); ++index) {
        // Only the first prefix.size() characters are compared: for "Tunnel/Ftp/Passive" and the
        // FTP prefix these are the 11 characters "Tunnel/Ftp/". A shorter name does not match,
        // while an empty prefix matches every listener.
        if (std::wstring(listeners[index].name.GetCStr()).compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

void AddListener(const std::wstring& name, ListenerList& listeners)
{
    for (unsigned int index = 0; index < listeners.GetSize(); ++index) {
        if (listeners[index].name.GetCStr() == name)
            return;
    }
    Korvane::RuleEndpoint::ListenerInfo listener;
    listener.name = name.c_str();
    listeners.Append(listener);
}

void RemoveListener(ListenerList& listeners, const std::wstring& name)
{
    // Runs from the end because a removal shifts the entries behind it, and those have been
    // checked already. Going forward would skip the neighbour of a removed entry. Testing index >
    // 0 and using index - 1 keeps the unsigned counter from wrapping.
    for (unsigned int index = listeners.GetSize(); index > 0; --index) {
        if (listeners[index - 1].name.GetCStr() == name)
            listeners.Remove(index - 1);
    }
}

bool HasEndpointWithListenerPrefix(const std::wstring& prefix, const RuleEndpoints& endpoints)
{
    for (unsigned int index = 0; index < endpoints.GetSize(); ++index) {
        if (HasListenerWithPrefix(endpoints[index].GetPreListeners(), prefix))
            return true;
    }
    return false;
}

void AddListenerToEndpoints(const std::wstring& name, RuleEndpoints& endpoints)
{
    for (unsigned int index = 0; index < endpoints.GetSize(); ++index)
        AddListener(name, endpoints[index].GetPreListeners());
}

void RemoveListenerFromEndpoints(const std::wstring& name, RuleEndpoints& endpoints)
{
    for (unsigned int index = 0; index < endpoints.GetSize(); ++index)
        RemoveListener(endpoints[index].GetPreListeners(), name);
}

bool IsFtpTunnel(const Korvane::TunnelRule& rule)
{
    // One marked endpoint on either side is enough, so a partly marked rule counts as FTP as well.
    return HasEndpointWithListenerPrefix(Editors::kFtpListenerPrefix, rule.GetInputs()) ||
           HasEndpointWithListenerPrefix(Editors::kFtpListenerPrefix, rule.GetDestinations());
}

void SetFtpTunnel(Korvane::TunnelRule& rule, bool isFtp)
{
    // Removal comes first in both cases, so with isFtp each endpoint ends up with exactly one such
    // listener, new and without a parameter, even if there were duplicates.
    RemoveListenerFromEndpoints(Editors::kFtpPassiveListener, rule.GetInputs());
    RemoveListenerFromEndpoints(Editors::kFtpActiveListener, rule.GetDestinations());
    if (isFtp) {
        AddListenerToEndpoints(Editors::kFtpPassiveListener, rule.GetInputs());
        AddListenerToEndpoints(Editors::kFtpActiveListener, rule.GetDestinations());
    }
}

bool HasDestinationsPingSorter(const Korvane::TunnelRule& rule)
{
    const Korvane::Collection<Korvane::BasicString<wchar_t>>& filters = rule.GetFilters();
    for (unsigned int index = 0; index < filters.GetSize(); ++index) {
        if (filters[index].GetCStr() == std::wstring(Editors::kPingSorterFilter))
            return true;
    }
    return false;
}
