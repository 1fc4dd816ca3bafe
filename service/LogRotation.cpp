/*
 * Watches the size of a log file from its own thread and moves the file aside when it has grown
 * past the limit. The thread wakes once a second, or at once when the destructor sets m_stopping,
 * and calls RotateIfFull, which other code may call too.
 */
#include "LogRotation.h"

#include <Korvane/Log.h>
#include <Korvane/Platform/TextCodec.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace KorvaneService {

LogRotation::LogRotation(std::string path, uint64_t maxSize, Guard guard)
    : m_path(std::move(path)), m_maxSize(maxSize), m_guard(std::move(guard))
{
    m_thread = std::thread([this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; })) {
            // Released during the rotation, so that m_mutex guards only m_stopping and is not held
            // while the guard waits.
            lock.unlock();
            RotateIfFull();
            lock.lock();
        }
    });
}

LogRotation::~LogRotation()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Waits for a rotation in progress, so the destroying thread must not hold what m_guard needs.
    m_thread.join();
}

bool LogRotation::RotateIfFull()
{
    struct stat status;
    if (stat(m_path.c_str(), &status) != 0 || static_cast<uint64_t>(status.st_size) <= m_maxSize)
        return false;
    bool rotated = false;
    // The work refers to local variables, so the guard has to run it before returning.
    m_guard([&] {
        Korvane::Singletons::LogPolicy& log = Korvane::GetLog();
        const std::wstring path = Korvane::Platform::NativePathToWide(m_path);
        // Records written until the detach still land in the kept file through its open descriptor.
        if (std::rename(m_path.c_str(), (m_path + ".1").c_str()) != 0) {
            log.AppendError("The log file could not be rotated: " + std::string(std::strerror(errno)));
            return;
        }
        log.DetachFile(path);
        if (!log.AttachFile(path)) {
            log.AppendError("The log file " + m_path + " could not be opened again after its rotation");
            return;
        }
        rotated = true;
    });
    return rotated;
}

} // namespace KorvaneService
