/*
 * Passes services to one background thread, which destroys them in the order they were queued
 * while the caller goes on. Add and the destructor change the shared state under the mutex and
 * then wake the thread.
 */
#include "MappingRemover.h"

#include <Korvane/Log.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Korvane {
namespace Mods {
namespace Upnp {

namespace {

class MappingRemover
{
public:
    MappingRemover() : m_thread(&MappingRemover::Run, this) {}

    // At process exit: whatever is queued is still deleted, each within the router call deadline.
    ~MappingRemover()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex: otherwise the thread could test its condition, miss the wake-up
            // and sleep on while join waits for it.
            m_isEnding = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void Add(std::unique_ptr<UpnpcService> service)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(service));
        }
        m_wake.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_isEnding || !m_queue.empty(); });
            // After the wait an empty queue can only mean the end, so a queue with entries left is
            // emptied first.
            if (m_queue.empty())
                return;
            std::unique_ptr<UpnpcService> service = std::move(m_queue.front());
            m_queue.pop_front();
            // The mutex is free during the destruction, so Add does not wait for a router call.
            lock.unlock();
            service.reset();  // never throws
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<UpnpcService>> m_queue;
    bool m_isEnding = false;
    // Declared last, because the thread starts at once and uses the members above.
    std::thread m_thread;
};

} // namespace

void RemoveLater(std::unique_ptr<UpnpcService> service)
{
    static MappingRemover remover;
    try {
        remover.Add(std::move(service));
    } catch (...) {
        GetLog().AppendDebug("Could not queue a UPnP port mapping for deletion.");
    }
}

} // namespace Upnp
} // namespace Mods
} // namespace Korvane
