/*
 * Checks how ProactorSet spreads leases over its proactors and how the number of data threads is
 * chosen. A lease counts until its last copy is gone, so the tests shift the load by resetting
 * leases and then look at where the next Assign goes. The thread count is read with an environment
 * variable set to good and bad values, along with the warning a bad one logs.
 */
#include "EngineTestSupport.h"
#include <ScopedEnvironment.h>

#include "engine/io/ProactorSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorvaneTest {
namespace {

using Korvane::Io::Proactor;
using Korvane::Io::ProactorSet;

// The index of the proactor a lease is on.
unsigned IndexOf(ProactorSet& set, const ProactorSet::Lease& lease)
{
    for (unsigned i = 0; i < set.GetCount(); ++i)
        if (&set.Get(i) == lease.get())
            return i;
    // Not found gives the count, which is no valid index, so a comparison with an expected index
    // fails.
    return set.GetCount();
}

TEST(ProactorSet, NewLeasesGoToTheLeastBusyProactorTiesInTurn)
{
    ProactorSet set(3);
    std::vector<ProactorSet::Lease> leases;
    std::vector<unsigned> order;
    for (int i = 0; i < 6; ++i) {
        leases.push_back(set.Assign());
        order.push_back(IndexOf(set, leases.back()));
    }
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 0, 1, 2}), order);

    // Proactor 1 loses both its tunnels: it takes the next two, whatever the turn says.
    leases[1].reset();
    // The lease counts are now 2, 0 and 2; the next two leases make them even at 2 each.
    leases[4].reset();
    EXPECT_EQ(0u, set.GetLeaseCount(1));
    const ProactorSet::Lease first = set.Assign();
    const ProactorSet::Lease second = set.Assign();
    EXPECT_EQ(1u, IndexOf(set, first));
    EXPECT_EQ(1u, IndexOf(set, second));
    // All even again: the turn goes on after the last one chosen.
    EXPECT_EQ(2u, IndexOf(set, set.Assign()));
}

TEST(ProactorSet, APinnedLeaseCountsOnItsProactorAndCopiesCountOnce)
{
    ProactorSet set(2);
    const ProactorSet::Lease busy = set.Assign();
    // Passing a proactor asks for a lease on that very one, although the other is idle.
    ProactorSet::Lease pinned = set.Assign(*busy);
    EXPECT_EQ(busy.get(), pinned.get());
    const ProactorSet::Lease copy = pinned;
    EXPECT_EQ(2u, set.GetLeaseCount(IndexOf(set, busy)));
    pinned.reset();
    EXPECT_EQ(2u, set.GetLeaseCount(IndexOf(set, busy))) << "a copy still holds it";
    // A proactor of another set is none of these: the least busy one is taken.
    Proactor foreign;
    // The busy proactor still has two leases, from busy and copy, and the other has none, so the
    // choice is certain.
    EXPECT_NE(busy.get(), set.Assign(foreign).get());
}

TEST(ProactorSet, TheCountIsClampedFromOneTo64)
{
    EXPECT_EQ(1u, ProactorSet(0).GetCount());
    EXPECT_EQ(64u, ProactorSet(65).GetCount());
}

TEST(ProactorSet, TheEnvironmentChoosesTheDataThreadCountWithinItsRange)
{
    unsigned usable = 0;
    {
        ScopedEnvironment unset("KORVANE_DATA_THREADS", nullptr);
        // The count used without the variable depends on the machine, so it is measured here and
        // serves as the expected result for refused values.
        usable = Korvane::Io::GetDataThreadCount();
    }
    ASSERT_GE(usable, 1u);
    ASSERT_LE(usable, 64u);
    const struct
    {
        const char* value;
        unsigned expected;
        bool isWarned;
    } cases[] = {{"1", 1, false},  {"4", 4, false},  {"64", 64, false}, {"0", usable, true},
                 {"65", usable, true}, {"", usable, true}, {"-2", usable, true}, {"4x", usable, true},
                 {" 4", usable, true}, {"00004", usable, true}};
    // Refusal goes by the text as well as the number: " 4" and "00004" both fall back, though
    // their value would be in range.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.value + "\"");
        LogCapture log;
        ScopedEnvironment set("KORVANE_DATA_THREADS", c.value);
        EXPECT_EQ(c.expected, Korvane::Io::GetDataThreadCount());
        const std::string warning = std::string("KORVANE_DATA_THREADS=\"") + c.value + "\" is not a number from 1 to 64: " +
                                    std::to_string(usable) + " data threads are used.";
        // The capture is new for each case, so a refused value must log its warning exactly once
        // and an accepted one not at all.
        EXPECT_EQ(c.isWarned ? 1u : 0u, log.Count(warning));
    }
}

} // namespace
} // namespace KorvaneTest
