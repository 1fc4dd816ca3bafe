#pragma once

#include <memory>
#include <mutex>

namespace Korvane {
namespace Mods {
namespace Inet {

// A value that constant operations fill on first use while several opening threads may share the
// address; setters empty it. A reference handed out stays valid until Clear.
template <typename T>
class LazyCache
{
public:
    LazyCache() = default;

    // Copies take the cached value with them.
    LazyCache(const LazyCache& other)
    {
        std::lock_guard<std::mutex> lock(other.m_mutex);
        if (other.m_value)
            m_value.reset(new T(*other.m_value));
    }

    LazyCache& operator=(const LazyCache&) = delete;

    template <typename Make>
    const T& Get(Make make) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_value)
            m_value.reset(new T(make()));
        return *m_value;
    }

    // The value when it is filled, else null; never fills.
    const T* Peek() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value.get();
    }

    void Set(const T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.reset(new T(value));
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.reset();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<T> m_value;
};

} // namespace Inet
} // namespace Mods
} // namespace Korvane
