#pragma once

#include "ServiceProtocol.h"

#include <chrono>
#include <mutex>

namespace KorvaneService {

// What the UPnP module's router client finds: a gateway is "found" once the client was made and the
// external address read. One discovery at a time; an answer is kept for 30 seconds, so that every
// endpoint dialog does not discover anew. The client is the one of the module the engine loads, so
// both share one router cache.
class UpnpStatusProbe
{
public:
    kors__UpnpStatus Get();

private:
    std::mutex m_mutex;
    bool m_hasAnswer = false;
    std::chrono::steady_clock::time_point m_answeredAt;
    kors__UpnpStatus m_answer;
};

} // namespace KorvaneService
