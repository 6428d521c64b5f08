// Sample ring positions and the overwrite rule of the reply and status queues.
#include "ReplyQueue.h"
#include "SampleRing.h"
#include "StatusQueue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<std::uint8_t> beMessage(std::uint16_t tagIndex, int samples, int first = 0)
{
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v >> 8));
        b.push_back(std::uint8_t(v));
    };
    put(std::uint16_t(2 + 2 * samples));
    put(tagIndex);
    for (int i = 0; i < samples; ++i)
        put(std::uint16_t(first + i));
    return b;
}

void writeMessage(SampleRing& r, std::uint16_t tagIndex, int samples, int first = 0)
{
    auto b = beMessage(tagIndex, samples, first);
    ASSERT_TRUE(r.appendBigEndian(b.data(), std::uint32_t(b.size() / 2)));
    r.commitPartial();
}

TEST(SampleRing, EmptyRingPeeksMinusOneAndSkipStops)
{
    SampleRing r(100);
    EXPECT_EQ(r.Peek(), -1);
    EXPECT_FALSE(r.HasData());
    EXPECT_EQ(r.Skip(), 0);
    EXPECT_EQ(r.readPos(), 0u);
}

TEST(SampleRing, PartialMessageIsInvisibleUntilCommitted)
{
    SampleRing r(100);
    auto b = beMessage(0x6600, 5);
    ASSERT_TRUE(r.appendBigEndian(b.data(), 4));
    EXPECT_EQ(r.Peek(), -1);
    ASSERT_TRUE(r.appendBigEndian(b.data() + 8, std::uint32_t(b.size() / 2 - 4)));
    EXPECT_EQ(r.Peek(), -1);
    r.commitPartial();
    EXPECT_EQ(r.Peek(), 0);
    EXPECT_EQ(r.word(0), 12);
    EXPECT_EQ(r.word(1), 0x6600);
}

TEST(SampleRing, MessagesWrapAroundTheEndIntact)
{
    SampleRing r(50);
    writeMessage(r, 0x6601, 30);
    ASSERT_EQ(r.Skip(), 1);
    writeMessage(r, 0x6602, 30, 100); // 32 words from position 32: wraps
    const std::int32_t p = r.Peek();
    ASSERT_EQ(p, 32);
    std::uint16_t body[64];
    ASSERT_EQ(r.copyBody(std::uint32_t(p), body, 64), 31u);
    EXPECT_EQ(body[0], 0x6602);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(body[1 + i], 100 + i);
    ASSERT_EQ(r.Skip(), 1);
    EXPECT_EQ(r.readPos(), 14u);
    EXPECT_EQ(r.Peek(), -1);
}

TEST(SampleRing, FullRingRefusesAndDiscardsOnlyThePartialMessage)
{
    SampleRing r(40);
    writeMessage(r, 0x6601, 20); // 22 words
    auto b = beMessage(0x6602, 20);
    // 17 words of room remain: the write position may never reach the read position.
    EXPECT_FALSE(r.appendBigEndian(b.data(), 22));
    EXPECT_EQ(r.writePos(), r.commitPos());
    EXPECT_EQ(r.Peek(), 0);
    ASSERT_TRUE(r.appendBigEndian(b.data(), 17));
    EXPECT_FALSE(r.appendBigEndian(b.data(), 1));
}

// What a clear must achieve: nothing from before it is read afterwards, not
// an unread message and not the start of a half-written one, and the ring
// takes its full size again.
TEST(SampleRing, AfterClearOnlyNewMessagesAreRead)
{
    SampleRing r(40);
    writeMessage(r, 0x6601, 12);
    ASSERT_EQ(r.Skip(), 1);
    writeMessage(r, 0x6602, 12); // unread
    auto partial = beMessage(0x6603, 5);
    ASSERT_TRUE(r.appendBigEndian(partial.data(), 3)); // begun, never finished
    r.Clear();
    EXPECT_EQ(r.Peek(), -1);
    EXPECT_FALSE(r.HasData());

    writeMessage(r, 0x6604, 37, 500); // 39 words: fits only in an empty ring
    const std::int32_t p = r.Peek();
    ASSERT_GE(p, 0);
    std::uint16_t body[40];
    ASSERT_EQ(r.copyBody(std::uint32_t(p), body, 40), 38u);
    EXPECT_EQ(body[0], 0x6604);
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(body[1 + i], 500 + i);
    ASSERT_EQ(r.Skip(), 1);
    EXPECT_EQ(r.Peek(), -1);
}

TEST(ReplyQueue, FullQueueKeepsOldestAndOverwritesNewest)
{
    ReplyQueue q;
    for (int i = 0; i < 150; ++i) {
        ReplyEntry e;
        e.sequence = std::uint16_t(i);
        q.append(e);
    }
    std::vector<int> got;
    for (ReplyEntry e; q.take(e);)
        got.push_back(e.sequence);
    // 99 readable entries, the oldest ones; appends beyond that only rewrite
    // the slot in front of the read position.
    ASSERT_EQ(got.size(), 99u);
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(got[std::size_t(i)], i);
    ReplyEntry e;
    EXPECT_FALSE(q.take(e));
}

TEST(StatusQueue, ClearEmptiesAndOrderIsKept)
{
    StatusQueue q;
    q.append({1, 2, 12, 4});
    q.append({2, 0, 212, 5});
    StatusEntry s;
    ASSERT_TRUE(q.take(s));
    EXPECT_EQ(s.module, 1);
    q.clear();
    EXPECT_FALSE(q.take(s));
}

TEST(ReplyEntry, TimeBaseIsALittleEndianDouble)
{
    ReplyEntry e;
    const double v = 1.25e-5;
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        e.payload[std::size_t(i)] = std::uint8_t(bits >> (8 * i));
    EXPECT_EQ(e.valueDouble(), v);
}

} // namespace
