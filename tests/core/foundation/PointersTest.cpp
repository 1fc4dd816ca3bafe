/*
 * Checks when the shared and unique pointers destroy what they own, by counting destructor runs.
 * The test objects raise an int that belongs to the test, so an object passed through copies,
 * moves, casts or threads must raise it by one, once its last owner is gone. Inner scopes end the
 * owners' lives before the final count is read.
 */
#include <Korvane/Pointers.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Korvane;

namespace {

struct Counted
{
    explicit Counted(int* deletions) : deletions(deletions) {}
    // Virtual so that a Derived may be deleted through a Counted pointer, and so that dynamic
    // casts between the two work. The counter has to outlive the object.
    virtual ~Counted() { ++*deletions; }
    int* deletions;
};

struct Derived : Counted
{
    using Counted::Counted;
};

} // namespace

TEST(SharedPtr, TheLastCopyDeletesOnce)
{
    int deletions = 0;
    {
        SharedPtr<Counted> first(new Counted(&deletions));
        // Five more owners; clearing them leaves the first one holding the object.
        std::vector<SharedPtr<Counted>> copies(5, first);
        copies.clear();
        EXPECT_EQ(deletions, 0);
        SharedPtr<Counted> assigned;
        assigned = first;
        // From here "assigned" is the only owner.
        first.Reset();
        EXPECT_EQ(deletions, 0);
        EXPECT_FALSE(assigned.IsEmpty());
    }
    EXPECT_EQ(deletions, 1);
}

TEST(SharedPtr, TakesOverAUniquePtrAndLeavesItEmpty)
{
    int deletions = 0;
    UniquePtr<Derived> unique(new Derived(&deletions));
    Derived* raw = unique.Get();
    SharedPtr<Counted> shared(std::move(unique));
    EXPECT_TRUE(unique.IsEmpty());
    EXPECT_EQ(shared.Get(), raw);
    SharedPtr<Counted> assigned;
    // A second object, so the final count is two.
    assigned = UniquePtr<Counted>(new Counted(&deletions));
    EXPECT_EQ(deletions, 0);
    shared.Reset();
    assigned.Reset();
    EXPECT_EQ(deletions, 2);
}

TEST(SharedPtr, DynamicCastSharesOwnership)
{
    int deletions = 0;
    SharedPtr<Counted> base(new Derived(&deletions));
    SharedPtr<Derived> derived = base.DynamicCast<Derived>();
    ASSERT_FALSE(derived.IsEmpty());
    SharedPtr<Counted> plain(new Counted(&deletions));
    // A failed cast gives an empty pointer and leaves "plain" as the owner.
    EXPECT_TRUE(plain.DynamicCast<Derived>().IsEmpty());
    base.Reset();
    EXPECT_EQ(deletions, 0);
    derived.Reset();
    // "plain" is still alive, so only the Derived object has been counted.
    EXPECT_EQ(deletions, 1);
}

TEST(SharedPtr, CopiesOnManyThreadsDeleteOnce)
{
    int deletions = 0;
    {
        SharedPtr<Counted> shared(new Counted(&deletions));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Capturing by value gives each thread its own share, on top of the 20000 short-lived
            // copies it makes.
            threads.emplace_back([shared] {
                for (int i = 0; i < 10000; ++i) {
                    SharedPtr<Counted> copy(shared);
                    SharedPtr<Counted> another = copy;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(UniquePtr, ReleaseHandsTheObjectToTheCaller)
{
    int deletions = 0;
    Counted* raw = nullptr;
    {
        UniquePtr<Counted> unique(new Counted(&deletions));
        raw = unique.Release();
        EXPECT_TRUE(unique.IsEmpty());
    }
    EXPECT_EQ(deletions, 0);
    delete raw;
    EXPECT_EQ(deletions, 1);
}

TEST(UniquePtr, MovesOwnershipAndDeletesOnDestruction)
{
    int deletions = 0;
    {
        UniquePtr<Derived> unique(new Derived(&deletions));
        UniquePtr<Counted> moved(std::move(unique));
        EXPECT_TRUE(unique.IsEmpty());
        UniquePtr<Counted> target;
        target = std::move(moved);
        EXPECT_EQ(deletions, 0);
        EXPECT_TRUE(static_cast<bool>(target));
    }
    EXPECT_EQ(deletions, 1);
    UniquePtr<Counted> empty(nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Release(), nullptr);
}
