#pragma once

#include "ServiceAdapter.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace KorvaneTest {

using Clock = std::chrono::steady_clock;

// The three seams as recorders.
class RecordingSink : public ServiceAdapter::EventSink
{
public:
    void Post(ServiceAdapter::EventId id) override;
    std::vector<int> Events() const;
    std::vector<Clock::time_point> Times() const;
    // Waits until count events arrived; false after the time.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds time) const;
    // Waits for the id after the first `after` events; false after the time.
    bool WaitFor(int id, std::chrono::milliseconds time, std::size_t after = 0) const;

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_events;
    std::vector<Clock::time_point> m_times;
};

class RecordingErrors : public ServiceAdapter::ErrorReporter
{
public:
    void ShowError(const std::wstring& text) override { m_texts.push_back(text); }
    std::vector<std::wstring> m_texts;
};

class RecordingIndicator : public ServiceAdapter::WaitIndicator
{
public:
    void Show(const std::wstring& text) override;
    void Pulse() override;
    void Close() override { ++m_closes; }

    std::vector<std::wstring> m_texts;
    Clock::time_point m_shownAt;
    int m_pulses = 0;
    int m_closes = 0;
};

// The seams wired into settings with short rhythms for tests.
struct TestSeams
{
    RecordingErrors errors;
    RecordingIndicator indicator;
    ServiceAdapter::Settings Settings(std::chrono::milliseconds pollInterval = std::chrono::milliseconds(100));
};

} // namespace KorvaneTest

namespace KorvaneTest {

// A loopback endpoint on which nothing listens (a port just given back by the system).
std::wstring ClosedEndpoint();

} // namespace KorvaneTest
