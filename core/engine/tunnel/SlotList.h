#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Korvane {

// The slots of one tunnel signal, called in the order they were connected. A call takes no lock and
// allocates nothing, since it runs for every block: a change publishes a new list and every published
// list lives as long as the slot list, so a call on any thread reads a list that stays whole. Changes
// are few (a tunnel connects its slots once and disconnects them once).
template <typename Signature>
class SlotList
{
public:
    typedef std::function<Signature> Slot;

    SlotList() { Publish(std::unique_ptr<List>(new List)); }
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;

    void Connect(Slot slot)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<List> next(new List);
        next->slots = m_current.load()->slots;
        next->slots.push_back(std::move(slot));
        Publish(std::move(next));
    }

    // A call in progress calls no further slot of the list it read.
    void DisconnectAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current.load()->isConnected = false;
        Publish(std::unique_ptr<List>(new List));
    }

    // Gives the slots to `call` in order while it returns true.
    template <typename Call>
    void ForEach(Call call) const
    {
        const List& list = *m_current.load(std::memory_order_acquire);
        for (const Slot& slot : list.slots)
            if (!list.isConnected.load(std::memory_order_acquire) || !call(slot))
                return;
    }

    template <typename... Args>
    void CallAll(Args&... args) const
    {
        ForEach([&](const Slot& slot) {
            slot(args...);
            return true;
        });
    }

private:
    struct List
    {
        std::vector<Slot> slots;
        std::atomic<bool> isConnected{true};
    };

    // Under m_mutex, or from the constructor.
    void Publish(std::unique_ptr<List> list)
    {
        m_published.reserve(m_published.size() + 1);
        m_current.store(list.get(), std::memory_order_release);
        m_published.push_back(std::move(list));
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<List>> m_published;
    std::atomic<List*> m_current{nullptr};
};

} // namespace Korvane
