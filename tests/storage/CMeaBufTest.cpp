#include "CMeaBuf.h"

#include <gtest/gtest.h>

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
