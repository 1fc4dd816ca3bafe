/*
 * Provides instance ids, a recursive mutex with a scoped lock, and atomic counter steps. Lock
 * takes the mutex in its constructor and releases it by deleting its guard.
 */
#include <Korvane/Sync.h>

#include <Korvane/Error.h>
#include <Korvane/Exceptions.h>

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>

namespace Korvane {

namespace {
std::atomic<uint64_t> g_nextInstanceId(1);
}

Instance::Instance() : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed))
{
}

// A copy gets a new id instead of the source's, so ids stay distinct between objects.
Instance::Instance(const Instance&) : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed))
{
}

class RecursiveMutex::Implementation
{
public:
    std::recursive_mutex mutex;
};

RecursiveMutex::RecursiveMutex() : m_implementation(new Implementation())
{
}

RecursiveMutex::~RecursiveMutex()
{
    delete m_implementation;
}

// Wraps lock_guard so that it can be created inside the try block and held by pointer.
class Lock::Guard
{
public:
    explicit Guard(std::recursive_mutex& mutex) : lock(mutex) {}
    std::lock_guard<std::recursive_mutex> lock;
};

Lock::Lock(RecursiveMutex& mutex) : m_guard(nullptr)
{
    // A failed lock leaves as SystemException with the system's message and code.
    try {
        m_guard = new Guard(mutex.m_implementation->mutex);
    } catch (const std::system_error& e) {
        const int code = e.code().value();
        const std::wstring text = std::wstring(L"Could not lock a mutex: ") + Error(code).GetString().GetCStr() +
                                  L" (" + std::to_wstring(code) + L").";
        throw SystemException(text.c_str());
    }
}

Lock::~Lock()
{
    delete m_guard;
}

// Both operations return the value after the change, which reference counting relies on to detect
// zero.
int32_t Interlocked::Increment(volatile int32_t* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_ACQ_REL);
}

int32_t Interlocked::Decrement(volatile int32_t* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_ACQ_REL);
}

} // namespace Korvane
