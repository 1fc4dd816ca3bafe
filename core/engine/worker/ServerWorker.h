#pragma once

#include "engine/tunnel/ConnectionOpeningFailure.h"

#include <Korvane/Export.h>
#include <Korvane/Pointers.h>
#include <Korvane/String.h>

namespace Korvane {

class EndpointAddress;
class Rule;
class RuleSet;

namespace Singletons {
class ServerPolicy;
}

// The running engine behind the server facade: its threads, its tables and the hand-off through which
// every rule change runs on the one updating thread. Construction starts the threads; destruction ends
// acceptors, tunnels and services and joins every thread. Exported for the core's own tests only.
class KORVANE_API ServerWorker
{
public:
    template <typename Base>
    using ConnectionOpeningExceptionImpl = ConnectionOpeningFailure<Base>;

    struct ActiveRule;
    struct RuleInfo;
    struct OpenedEndpoint;
    struct TunnelEntry;
    class Implementation;

    explicit ServerWorker(Singletons::ServerPolicy& server);
    ~ServerWorker();
    ServerWorker(const ServerWorker&) = delete;
    ServerWorker& operator=(const ServerWorker&) = delete;

    // Service rules first, then tunnel rules, each in list order; false when any update returned false.
    bool ActivateRuleSet(const RuleSet& rules);
    // Runs the change on the updating thread; its error arrives as LocalException with the same text.
    // False without doing anything once the worker is stopping.
    bool UpdateRule(const Rule& rule);
    // Runs on the caller's thread.
    bool DeleteRule(const BasicString<wchar_t>& ruleUuid);
    bool IsRuleEnabled(const BasicString<wchar_t>& ruleUuid) const;
    UniquePtr<EndpointAddress> GetRealOpenedEndpointAddress(const BasicString<wchar_t>& ruleUuid,
                                                           const BasicString<wchar_t>& endpointUuid) const;
    unsigned int GetTunnelsNumber() const;
    unsigned int GetOpenedEndpointsNumber() const;

    Implementation& GetImplementation() { return *m_implementation; }

private:
    Implementation* m_implementation;
};

} // namespace Korvane
