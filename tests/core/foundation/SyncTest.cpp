/*
 * Checks that a lock can be nested in one thread while it shuts out others, that the atomic
 * counters return the new value, and that instance ids stay with their object.
 */
#include <Korvane/Sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Korvane;

TEST(Lock, IsRecursiveForItsThreadAndExclusiveForOthers)
{
    RecursiveMutex mutex;
    std::atomic<bool> otherHasLock(false);
    std::thread other;
    {
        Lock outer(mutex);
        Lock inner(mutex);
        other = std::thread([&] {
            Lock lock(mutex);
            otherHasLock = true;
        });
        // Gives the other thread time to reach the lock; if it starts late, the check still holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(otherHasLock.load()) << "a second thread must wait for both locks";
    }
    // Joining inside the block would deadlock, as the other thread waits for this one's locks.
    other.join();
    EXPECT_TRUE(otherHasLock.load());
}

TEST(Interlocked, ReturnsTheNewValue)
{
    volatile int32_t value = 0;
    EXPECT_EQ(Interlocked::Increment(&value), 1);
    EXPECT_EQ(Interlocked::Decrement(&value), 0);
    EXPECT_EQ(Interlocked::Decrement(&value), -1);
}

TEST(Instance, IdsAreUniqueStableAndNotCopied)
{
    Instance a;
    Instance b;
    EXPECT_NE(a.GetInstanceId(), b.GetInstanceId());
    EXPECT_GE(a.GetInstanceId(), 1u);
    const uint64_t id = a.GetInstanceId();
    // Assignment leaves the target's id alone, while copy construction below draws a new one.
    a = b;
    EXPECT_EQ(a.GetInstanceId(), id);
    Instance copy(a);
    EXPECT_NE(copy.GetInstanceId(), id);
}
