/*
 * Records what a service adapter reports and supplies settings with short time limits, so a test
 * can wait for events instead of hanging. RecordingSink guards its events and times with one mutex
 * and hands out copies; the waits look at such copies every 5 ms. RecordingIndicator takes no
 * lock.
 */
#include "AdapterTestSupport.h"

#include <thread>

namespace KorvaneTest {

void RecordingSink::Post(ServiceAdapter::EventId id)
{
    // Both lists grow under one lock, so an event and its time share the same index.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(id);
    m_times.push_back(Clock::now());
}

std::vector<int> RecordingSink::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<Clock::time_point> RecordingSink::Times() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_times;
}

bool RecordingSink::WaitForCount(std::size_t count, std::chrono::milliseconds time) const
{
    const Clock::time_point deadline = Clock::now() + time;
    while (Events().size() < count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool RecordingSink::WaitFor(int id, std::chrono::milliseconds time, std::size_t after) const
{
    const Clock::time_point deadline = Clock::now() + time;
    for (;;) {
        const std::vector<int> events = Events();
        // Starts at index after, to pass over events already dealt with: for events 3, 7, 3 and
        // after 1, a wait for 3 finds the last one.
        for (std::size_t i = after; i < events.size(); ++i) {
            if (events[i] == id)
                return true;
        }
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void RecordingIndicator::Show(const std::wstring& text)
{
    // Only the first text sets the time, so later texts don't move it.
    if (m_texts.empty())
        m_shownAt = Clock::now();
    m_texts.push_back(text);
}

void RecordingIndicator::Pulse()
{
    ++m_pulses;
}

ServiceAdapter::Settings TestSeams::Settings(std::chrono::milliseconds pollInterval)
{
    ServiceAdapter::Settings settings;
    // The settings hold the addresses of indicator and errors, which have to outlive whatever uses
    // the settings.
    settings.waitIndicator = &indicator;
    settings.errorReporter = &errors;
    settings.pollInterval = pollInterval;
    settings.timeLimits.connect = std::chrono::milliseconds(2000);
    settings.timeLimits.transfer = std::chrono::milliseconds(5000);
    settings.timeLimits.longTransfer = std::chrono::milliseconds(20000);
    settings.timeLimits.poll = std::chrono::milliseconds(2000);
    return settings;
}

} // namespace KorvaneTest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvaneTest {

std::wstring ClosedEndpoint()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 reserves a free port, and closing the socket without ever listening leaves
    // an address that refuses connections for as long as nothing else takes the port.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return L"http://127.0.0.1:" + std::to_wstring(ntohs(address.sin_port)) + L"/";
}

} // namespace KorvaneTest
