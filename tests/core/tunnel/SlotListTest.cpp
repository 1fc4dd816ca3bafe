/*
 * Checks how a slot list walks its callbacks: in connection order, with an early end, with a
 * disconnection from inside a slot, and with other threads calling while the list changes. The
 * slots append to a string passed by reference, so that string records which of them ran and in
 * what order.
 */
#include "engine/tunnel/SlotList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Korvane {
namespace {

typedef SlotList<bool(std::string&)> Slots;

TEST(SlotList, CallsInConnectionOrderUntilACallAnswersFalse)
{
    Slots slots;
    for (const char* name : {"a", "b", "stop", "d"})
        slots.Connect([name](std::string& trace) {
            trace += name;
            return std::string(name) != "stop";
        });
    std::string trace;
    // The walk ends once "stop" answers false, so "d" is not reached; CallAll below ignores the
    // answers and reaches it.
    slots.ForEach([&](const Slots::Slot& slot) { return slot(trace); });
    EXPECT_EQ("abstop", trace);

    trace.clear();
    slots.CallAll(trace);
    EXPECT_EQ("abstopd", trace);
}

// A disconnection from inside a call ends that call's walk too, and later calls find no slot.
TEST(SlotList, DisconnectingDuringACallStopsTheRestOfThatCall)
{
    Slots slots;
    slots.Connect([&slots](std::string& trace) {
        trace += "first";
        slots.DisconnectAll();
        return true;
    });
    slots.Connect([](std::string& trace) {
        trace += "second";
        return true;
    });
    std::string trace;
    slots.CallAll(trace);
    EXPECT_EQ("first", trace);
    slots.CallAll(trace);
    EXPECT_EQ("first", trace);
}

// Calls on several threads while slots come and go always walk a whole list, in order.
TEST(SlotList, CallsRacingChangesSeeWholeListsInOrder)
{
    Slots slots;
    std::atomic<bool> done{false};
    std::atomic<int> misordered{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            while (!done) {
                std::string trace;
                slots.CallAll(trace);
                // Accepts any prefix of "abc", the empty one included, because slots are connected
                // one at a time: "ab" passes, while "b" or "ac" counts as misordered.
                if (std::string("abc").compare(0, trace.size(), trace) != 0)
                    ++misordered;
            }
        });
    for (int round = 0; round < 200; ++round) {
        for (const char* name : {"a", "b", "c"})
            slots.Connect([name](std::string& trace) {
                trace += name;
                return true;
            });
        slots.DisconnectAll();
    }
    // The callers loop until this is set, so it has to come before the joins.
    done = true;
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(0, misordered.load());
}

} // namespace
} // namespace Korvane
