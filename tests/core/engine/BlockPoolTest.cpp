#include "engine/BlockPool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace KorvaneTest {
namespace {

using Korvane::BlockPool;

TEST(BlockPool, HoldsItsCapacityAndReusesWhatCameBack)
{
    BlockPool pool(64, 3);
    EXPECT_EQ(nullptr, pool.malloc(65));
    std::vector<void*> chunks{pool.malloc(64), pool.malloc(10), pool.malloc(64)};
    for (void* chunk : chunks)
        ASSERT_NE(nullptr, chunk);
    EXPECT_FALSE(pool.CanAllocate());
    EXPECT_EQ(nullptr, pool.malloc(64));

    pool.free(chunks[1]);
    EXPECT_TRUE(pool.CanAllocate());
    EXPECT_EQ(chunks[1], pool.malloc(64));
    for (void* chunk : chunks)
        pool.free(chunk);
}

// A trimmed pool holds nothing: what is cached goes back to the heap, and so does a chunk freed after the
// trim; the capacity counts only what is out.
TEST(BlockPool, ATrimGivesCachedAndLaterFreedChunksBack)
{
    BlockPool pool(64, 2);
    void* cached = pool.malloc(64);
    void* out = pool.malloc(64);
    pool.free(cached);
    pool.Trim();
    EXPECT_TRUE(pool.CanAllocate());
    pool.free(out);
    // Both went to the heap, so two new chunks fit again, and nothing cached is handed out twice.
    void* first = pool.malloc(64);
    void* second = pool.malloc(64);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(nullptr, pool.malloc(64));
    pool.free(first);
    pool.free(second);
}

// The owner allocates while other threads free what it handed them: every chunk comes back exactly once
// and the capacity is never exceeded (run under the thread sanitizer too).
TEST(BlockPool, ChunksFreedOnOtherThreadsComeBackToTheOwner)
{
    const std::size_t capacity = 64;
    const int rounds = 20000;
    BlockPool pool(sizeof(int), capacity);
    // Only the hand-over to the freeing threads is locked; the pool's own calls are not.
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<void*> handed;
    bool isDone = false;
    std::vector<std::thread> freers;
    for (int i = 0; i < 3; ++i)
        freers.emplace_back([&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                condition.wait(lock, [&] { return isDone || !handed.empty(); });
                if (handed.empty())
                    return;
                void* chunk = handed.front();
                handed.pop_front();
                lock.unlock();
                pool.free(chunk);
                lock.lock();
            }
        });
    for (int round = 0; round < rounds;) {
        void* chunk = pool.malloc(sizeof(int));
        if (chunk == nullptr) {
            std::this_thread::yield();
            continue;
        }
        *static_cast<int*>(chunk) = round;
        {
            std::lock_guard<std::mutex> lock(mutex);
            handed.push_back(chunk);
        }
        condition.notify_one();
        if (++round % 1000 == 0)
            pool.Trim();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        isDone = true;
    }
    condition.notify_all();
    for (std::thread& freer : freers)
        freer.join();
    std::vector<void*> all;
    while (void* chunk = pool.malloc(sizeof(int)))
        all.push_back(chunk);
    EXPECT_EQ(capacity, all.size());
    for (void* chunk : all)
        pool.free(chunk);
}

} // namespace
} // namespace KorvaneTest
