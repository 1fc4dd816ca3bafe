#pragma once

// The listener and filter names the editors write into tunnel rules, and the list operations on them.
// Every comparison is exact and case-sensitive.

#include <Korvane/Rules.h>

#include <string>

namespace Editors {

extern const wchar_t kFtpPassiveListener[];    // on every input of an FTP tunnel
extern const wchar_t kFtpActiveListener[];     // on every destination of an FTP tunnel
extern const wchar_t kFtpListenerPrefix[];
extern const wchar_t kTrafficLoggerListener[]; // parameter: the log folder
extern const wchar_t kPingSorterFilter[];

// The parameter of the first traffic logger of the endpoint; empty without one.
std::wstring TrafficLogFolder(const Korvane::RuleEndpoint& endpoint);

} // namespace Editors

using ListenerList = Korvane::Collection<Korvane::RuleEndpoint::ListenerInfo>;
using RuleEndpoints = Korvane::Collection<Korvane::RuleEndpoint>;

bool HasListenerWithPrefix(const ListenerList& listeners, const std::wstring& prefix);
// Appends the name with an empty parameter unless a listener of that name is there already.
void AddListener(const std::wstring& name, ListenerList& listeners);
// Removes every listener of that name.
void RemoveListener(ListenerList& listeners, const std::wstring& name);

// The same on the pre-listeners of each endpoint.
bool HasEndpointWithListenerPrefix(const std::wstring& prefix, const RuleEndpoints& endpoints);
void AddListenerToEndpoints(const std::wstring& name, RuleEndpoints& endpoints);
void RemoveListenerFromEndpoints(const std::wstring& name, RuleEndpoints& endpoints);

// Whether an input or a destination carries an FTP listener.
bool IsFtpTunnel(const Korvane::TunnelRule& rule);
// Removes the FTP listeners, then, for an FTP tunnel, gives each input the passive and each destination
// the active one. Other listeners stay.
void SetFtpTunnel(Korvane::TunnelRule& rule, bool isFtp);
bool HasDestinationsPingSorter(const Korvane::TunnelRule& rule);
