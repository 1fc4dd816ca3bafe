/*
 * Drives a FlowControl with a limit of 8 through scripted events and compares its answer and its
 * suspended state after each step. Queued raises the count and Sent lowers it. In these tables
 * only Check, made after a read, suspends, while both Check and Sent can resume. Each row gets a
 * fresh object, so no count carries over from one row to the next. The second test reads the room
 * that the same count leaves under the limit.
 */
#include "engine/FlowControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KorvaneTest {
namespace {

using Korvane::FlowControl;

// A limit of 8 blocks: reading stops at 8 queued and goes on below 4.
const long LIMIT = 8;

// One scripted event with the answer and state expected right after it.
struct Step
{
    // 'q' one block queued, 'c' the check after a read, 's' one block sent, 'n' sent while not reading,
    // 'w' one write of four blocks completed while reading.
    char event;
    // The loop takes no answer from Queued, so a 'q' step has to list ANSWER_NOTHING here.
    FlowControl::Answer answer;
    bool isSuspended;
};

struct Case
{
    const char* name;
    // Blocks counted before the first step, with neither answer nor state looked at in between.
    int queuedFirst;
    std::vector<Step> steps;
};

TEST(FlowControl, AnswersSuspendAtTheLimitAndResumeBelowHalf)
{
    const FlowControl::Answer N = FlowControl::ANSWER_NOTHING;
    const FlowControl::Answer S = FlowControl::ANSWER_SUSPEND;
    const FlowControl::Answer R = FlowControl::ANSWER_RESUME;
    // In "below half resumes once" the count starts at 8 and the check suspends. Four sent blocks
    // bring it to 4, which still holds, the fifth brings it to 3 and resumes, and the sixth finds
    // reading already on. In the row that fills up again, five blocks queued on top of 3 make 8,
    // so the next check suspends a second time.
    const Case cases[] = {
        {"below the limit reads on", 7, {{'c', N, false}, {'s', N, false}}},
        {"the limit suspends once", 7, {{'q', N, false}, {'c', S, true}, {'q', N, true}, {'c', N, true}}},
        {"half the limit still holds", 8, {{'c', S, true}, {'s', N, true}, {'s', N, true}, {'s', N, true},
                                           {'s', N, true}}},
        {"below half resumes once", 8, {{'c', S, true}, {'s', N, true}, {'s', N, true}, {'s', N, true},
                                        {'s', N, true}, {'s', R, false}, {'s', N, false}}},
        {"a check below half resumes as well", 8, {{'c', S, true}, {'n', N, true}, {'n', N, true},
                                                   {'n', N, true}, {'n', N, true}, {'n', N, true},
                                                   {'c', R, false}}},
        {"not reading stays suspended", 8, {{'c', S, true}, {'n', N, true}, {'n', N, true}, {'n', N, true},
                                            {'n', N, true}, {'n', N, true}, {'n', N, true}}},
        {"full again after resuming suspends again", 8, {{'c', S, true}, {'s', N, true}, {'s', N, true},
                                                         {'s', N, true}, {'s', N, true}, {'s', R, false},
                                                         {'q', N, false}, {'q', N, false}, {'q', N, false},
                                                         {'q', N, false}, {'q', N, false}, {'c', S, true}}},
        {"a write of four counts four", 8, {{'c', S, true}, {'w', N, true}, {'s', R, false}}},
        {"a write that passes half resumes once", 8, {{'c', S, true}, {'s', N, true}, {'w', R, false},
                                                      {'w', N, false}}},
        // A write that completes before its block was counted takes the count below zero for a moment.
        {"a sent block before its count", 0, {{'s', N, false}, {'c', N, false}, {'q', N, false}, {'c', N, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowControl flow(LIMIT);
        for (int i = 0; i < c.queuedFirst; ++i)
            flow.Queued();
        // The steps of a row build on each other, so one wrong step can make the later ones fail
        // too; the step number in the message shows where it began.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            FlowControl::Answer answer = FlowControl::ANSWER_NOTHING;
            if (step.event == 'q')
                flow.Queued();
            else if (step.event == 'c')
                answer = flow.Check();
            else if (step.event == 'w')
                answer = flow.Sent(4, true);
            else
                answer = flow.Sent(1, step.event == 's');
            EXPECT_EQ(step.answer, answer) << "step " << i;
            EXPECT_EQ(step.isSuspended, flow.IsSuspended()) << "step " << i;
        }
    }
}

TEST(FlowControl, RoomIsWhatTheLimitLeavesAndAtLeastOne)
{
    FlowControl flow(LIMIT);
    EXPECT_EQ(8u, flow.GetRoom());
    for (int i = 0; i < 5; ++i)
        flow.Queued();
    // Five of eight are queued, which leaves 3.
    EXPECT_EQ(3u, flow.GetRoom());
    for (int i = 0; i < 5; ++i)
        flow.Queued();
    // Ten queued blocks are two over the limit, yet the room is held at 1 and does not drop to
    // zero or wrap around as an unsigned number.
    EXPECT_EQ(1u, flow.GetRoom());
}

} // namespace
} // namespace KorvaneTest
