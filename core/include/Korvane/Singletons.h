#pragma once

#include <Korvane/Export.h>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>

namespace Korvane {
namespace Singletons {

// After destruction at exit, the next use creates the object again.
struct PhoenixLifetime
{
    static constexpr bool kRecreate = true;
};

// After destruction at exit, a use throws DeadReferenceException.
struct DefaultLifetime
{
    static constexpr bool kRecreate = false;
};

// Creation once, under a creation mutex, double-checked.
struct MultiThreadingModel
{
};

class KORVANE_API DeadReferenceException : public std::runtime_error
{
public:
    DeadReferenceException();
};

class KORVANE_API CreationFailedException : public std::bad_alloc
{
public:
    const char* what() const noexcept override;
};

// Process singletons. Each instantiation is made once, inside the core library (the headers declare
// them extern), so a module never gets its own copy of the statics.
template <typename T, typename Lifetime, typename ThreadingModel>
class KORVANE_API Holder
{
public:
    static T& GetInstance();

private:
    static T* MakeInstance();
    static void DestroyInstance();

    static std::atomic<T*> m_instancePtr;
    static bool m_isDestroyed;
    static std::mutex m_creationMutex;
};

} // namespace Singletons
} // namespace Korvane
