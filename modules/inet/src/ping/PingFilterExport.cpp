/*
 * Creates the destination-pinging filter for a tunnel rule and returns it as a shared filter; the
 * module-start check runs first, before the filter object exists.
 */
#include "ping/DestinationPingFilter.h"

#include <Korvane/Mods/Common/ModuleEntry.h>
#include <Korvane/Mods/Inet/ModuleExports.h>

Korvane::SharedPtr<Korvane::Filter> CreateDestinationPingFilter(Korvane::SharedPtr<Korvane::TunnelRule> rule,
                                                               Korvane::SharedPtr<Korvane::RecursiveMutex> ruleMutex)
{
    Korvane::Mods::Common::CheckModuleStarted();
    return Korvane::SharedPtr<Korvane::Filter>(new Korvane::Mods::Inet::DestinationPingFilter(rule, ruleMutex));
}
