#include "UpnpStatusProbe.h"

#include <Korvane/Mods/Upnp/Client.h>

namespace KorvaneService {

namespace {

const auto kKeptFor = std::chrono::seconds(30);

} // namespace

kors__UpnpStatus UpnpStatusProbe::Get()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (m_hasAnswer && now - m_answeredAt < kKeptFor)
        return m_answer;
    kors__UpnpStatus answer;
    try {
        const Korvane::Mods::Upnp::Client client;
        answer.externalIp = client.GetExternalIpAddress();
        answer.localIp = client.GetLocalIpAddress();
        answer.isDeviceExist = true;
    } catch (...) {
        // No gateway, or one that does not tell its address: not found, as the client shows it.
        answer = kors__UpnpStatus();
    }
    m_answer = answer;
    m_answeredAt = std::chrono::steady_clock::now();
    m_hasAnswer = true;
    return answer;
}

} // namespace KorvaneService
