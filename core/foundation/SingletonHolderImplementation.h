#pragma once

// Member definitions of Singletons::Holder, included only where an instantiation is made (the core
// library, and tests with probe objects).

#include <Korvane/Singletons.h>

#include <cstdlib>

namespace Korvane {
namespace Singletons {

template <typename T, typename L, typename M>
std::atomic<T*> Holder<T, L, M>::m_instancePtr(nullptr);

template <typename T, typename L, typename M>
bool Holder<T, L, M>::m_isDestroyed = false;

template <typename T, typename L, typename M>
std::mutex Holder<T, L, M>::m_creationMutex;

template <typename T, typename L, typename M>
T& Holder<T, L, M>::GetInstance()
{
    T* instance = m_instancePtr.load(std::memory_order_acquire);
    if (instance == nullptr)
        instance = MakeInstance();
    return *instance;
}

template <typename T, typename L, typename M>
T* Holder<T, L, M>::MakeInstance()
{
    std::lock_guard<std::mutex> guard(m_creationMutex);
    T* instance = m_instancePtr.load(std::memory_order_acquire);
    if (instance != nullptr)
        return instance;
    if (m_isDestroyed) {
        if (!L::kRecreate)
            throw DeadReferenceException();
        m_isDestroyed = false;
    }
    void* memory = std::malloc(sizeof(T));
    if (memory == nullptr)
        throw CreationFailedException();
    try {
        instance = new (memory) T();
    } catch (...) {
        std::free(memory);
        throw;
    }
    m_instancePtr.store(instance, std::memory_order_release);
    // Once per creation: a log re-created during exit registers again, which glibc supports.
    std::atexit(&Holder::DestroyInstance);
    return instance;
}

template <typename T, typename L, typename M>
void Holder<T, L, M>::DestroyInstance()
{
    T* instance = m_instancePtr.load(std::memory_order_acquire);
    if (instance != nullptr) {
        instance->~T();
        std::free(instance);
    }
    m_isDestroyed = true;
    m_instancePtr.store(nullptr, std::memory_order_release);
}

} // namespace Singletons
} // namespace Korvane
