#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace KorvaneService {

// Keeps the log file near its size limit: once a second, a file above the limit becomes "<path>.1"
// (replacing the one kept before) and the log goes on in a new file. The rotation runs inside `guard`,
// so that it never interleaves with the host's changes.
class LogRotation
{
public:
    using Guard = std::function<void(const std::function<void()>&)>;

    LogRotation(std::string path, uint64_t maxSize, Guard guard);
    ~LogRotation();
    LogRotation(const LogRotation&) = delete;
    LogRotation& operator=(const LogRotation&) = delete;

    // Rotates now when the file is above the limit; true when it did.
    bool RotateIfFull();

private:
    const std::string m_path;
    const uint64_t m_maxSize;
    const Guard m_guard;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace KorvaneService
