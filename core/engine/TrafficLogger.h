#pragma once

#include <Korvane/ModuleExports.h>

namespace Korvane {

class Connection;
class TunnelRule;

// The built-in pre-listener "TrafficLogger/File": dumps every block that passes into a file of its own
// per connection, in the folder the listener's parameter names, and passes the block on unchanged.
// A dump that cannot be opened is logged once; the listener then only passes blocks on. Exported for
// the core's own tests only.
class KORVANE_API TrafficLogger : public PreListener
{
public:
    TrafficLogger(const TunnelRule& rule, const Connection& connection, const RuleEndpoint::ListenerInfo& listener);
    ~TrafficLogger() override;

    DataTransferCommand OnNewMessageBlock(MessageBlock& block) override;

private:
    TrafficLogger(const TrafficLogger&) = delete;
    TrafficLogger& operator=(const TrafficLogger&) = delete;

    int m_file;
};

// The built-in factory bound to "TrafficLogger/File"; the server and the opposite connection are not used.
SharedPtr<PreListener> CreateTrafficLogger(Singletons::ServerPolicy& server, const RuleEndpoint::ListenerInfo& listener,
                                           const TunnelRule& rule, const Connection& current, const Connection& opposite);

// Binds CreateTrafficLogger to "TrafficLogger/File" in the modules factory. The server does it when it
// starts; exported for the core's own tests.
KORVANE_API void RegisterTrafficLogger();

} // namespace Korvane
