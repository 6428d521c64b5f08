#include "CMeaBuf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <vector>

TEST(CMeaBuf, PushPopCountAroundTheWrap)
{
    CMeaBuf b(8);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Pop(), 0); // empty: nothing changes
    EXPECT_EQ(b.tail(), 0);
    EXPECT_EQ(b.head(), 0);

    for (int i = 0; i < 499; ++i) {
        b.headSlot().traceNumber = i + 1;
        ASSERT_EQ(b.Push(), 1) << i;
    }
    EXPECT_EQ(b.Count(), 499);
    // Full: the next push drops the oldest trace.
    b.headSlot().traceNumber = 500;
    EXPECT_EQ(b.Push(), 0);
    EXPECT_EQ(b.Count(), 499);
    EXPECT_EQ(b.tailSlot().traceNumber, 2);

    // Drain across the wrap of both indices.
    int expected = 2;
    int more = 1;
    while (more) {
        EXPECT_EQ(b.tailSlot().traceNumber, expected++);
        more = b.Pop();
    }
    EXPECT_EQ(expected, 501);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.head(), 0);
    EXPECT_EQ(b.tail(), 0);
}

TEST(CMeaBuf, PopReportsWhetherMoreWait)
{
    CMeaBuf b(4);
    b.Push();
    b.Push();
    EXPECT_EQ(b.Pop(), 1);
    EXPECT_EQ(b.Pop(), 0);
    EXPECT_EQ(b.Pop(), 0);
    EXPECT_EQ(b.Count(), 0);
}

TEST(CMeaBuf, ResetClearsIndicesAndStamps)
{
    CMeaBuf b(4);
    for (int i = 0; i < 600; ++i) {
        b.headSlot().traceNumber = 7;
        b.headSlot().positionValid = 1;
        b.headSlot().positionA = 9;
        b.Push();
    }
    b.Reset();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.head(), 0);
    for (int i = 0; i < CMeaBuf::kSlots; ++i) {
        EXPECT_EQ(b.slot(i).traceNumber, 0);
        EXPECT_EQ(b.slot(i).positionValid, 0);
        EXPECT_EQ(b.slot(i).samples, 4);
    }
}

TEST(CMeaBuf, ADroppedTracePassesNoStampsOn)
{
    CMeaBuf b(4, 3);
    for (int i = 1; i <= 2; ++i) {
        b.headSlot().traceNumber = i;
        b.headSlot().positionValid = 1;
        b.headSlot().positionA = 10 * i;
        ASSERT_EQ(b.Push(), 1);
    }
    EXPECT_EQ(b.Push(), 0); // full: trace 1 dropped
    // The slot handed out next held the dropped trace.
    EXPECT_EQ(b.headSlot().positionValid, 0);
    EXPECT_EQ(b.headSlot().traceNumber, 0);
    EXPECT_EQ(b.headSlot().positionA, 0);
}

namespace {
long residentKiB()
{
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace

TEST(CMeaBuf, MemoryFollowsTheTracesThatWaitNotTheRingSize)
{
    // 16000 slots of 1024 samples: 32 MB of ring.
    const long before = residentKiB();
    CMeaBuf b(1024, 16000);
    EXPECT_LT(residentKiB() - before, 4 * 1024) << "the empty ring is resident";
    // Hours of traces that are taken out again at once, a few at a time, go
    // round the first slots only.
    std::vector<std::int16_t> samples(1024, 7);
    for (int i = 0; i < 40000; ++i) {
        b.headSlot().assignSamples(samples.data());
        b.Push();
        if (i % 5 == 4)
            while (b.Pop()) {
            }
    }
    EXPECT_LT(residentKiB() - before, 4 * 1024) << "traces passing through made the whole ring resident";
    EXPECT_EQ(b.Count(), 0);
}
