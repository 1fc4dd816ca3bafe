#pragma once

#include <Korvane/Export.h>

#include <cstdint>

namespace Korvane {

// Base of engine objects that log lines name by number. The number comes from a process-wide 64-bit
// counter (never an address: addresses cut to 32 bits collide on 64-bit) and is never reused.
class KORVANE_API Instance
{
public:
    Instance();
    // A copy is another object, so it gets a number of its own; assignment keeps this object's number.
    Instance(const Instance& other);
    Instance& operator=(const Instance&) { return *this; }

    uint64_t GetInstanceId() const { return m_instanceId; }

private:
    uint64_t m_instanceId;
};

class KORVANE_API RecursiveMutex
{
public:
    RecursiveMutex();
    ~RecursiveMutex();

private:
    friend class Lock;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    class Implementation;
    Implementation* m_implementation;
};

// Scoped lock of a RecursiveMutex. A failed acquisition throws SystemException rather than letting the
// caller run unguarded.
class KORVANE_API Lock
{
public:
    explicit Lock(RecursiveMutex& mutex);
    ~Lock();

private:
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    class Guard;
    Guard* m_guard;
};

class KORVANE_API Interlocked
{
public:
    static int32_t Increment(volatile int32_t* value);
    static int32_t Decrement(volatile int32_t* value);
};

} // namespace Korvane
