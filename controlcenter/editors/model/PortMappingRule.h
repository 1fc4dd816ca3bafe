#pragma once

// The router port-mapping rule as its dialog edits it: one "Upnpc" service whose parameter names the
// protocol, the router's external port, the destination and the force option.

#include "EditorSeams.h"
#include "InputChecks.h"

#include <Korvane/Rules.h>

#include <functional>
#include <string>

namespace Editors {

extern const wchar_t kPortMappingServiceName[];
extern const wchar_t kUnreadableRuleMessage[];

// The values the dialog's controls show; the protocol is "TCP" or "UDP".
struct PortMappingFields
{
    std::wstring protocol = L"TCP";
    std::wstring externalPort;
    std::wstring destinationHost;
    std::wstring destinationPort;
    bool force = false;
};

// A new rule maps to this machine as the router sees it (localAddress). A rule whose first service is
// "Upnpc" shows its parameter; one that cannot be read gives its error and the rule's one and shows
// ports "0" (which the port check refuses, so the user types real ones).
PortMappingFields ReadPortMapping(const Korvane::ServiceRule& rule, bool isNewRule, const std::wstring& localAddress,
                                  Messages& messages);

// The record as the fields give it: a new UUID when it has none, the name "Upnpc", a persistent
// mapping's parameter. True when any of them changed. Unusable ports become 65535 with a warning.
bool SavePortMappingService(Korvane::ServiceRule::Service& service, const PortMappingFields& fields,
                            Messages& messages);

// Leaves the rule exactly one service (the first, or a new empty one) and saves it with saveService.
// True when that reports a change or the rule did not hold exactly one service.
bool SaveSingleService(Korvane::ServiceRule& rule,
                       const std::function<bool(Korvane::ServiceRule::Service&)>& saveService);

// A port field of the mapping: digits as the port check wants them, and never 0: a router may take an
// external port 0 as every port, and 0 is no destination.
FieldCheck CheckMappedPort(const std::wstring& text);

} // namespace Editors
