// The acquisition thread's treatment of data messages, fed through a sample
// ring written by hand: no unit, no files, one pass at a time.
#include "CAcquisitionThread.h"
#include "CProfileSet.h"
#include "KV_Ethernet.h"
#include "PositionSource.h"
#include "ThreadMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ThreadBench {
    KV_Ethernet link{1u << 16};
    CProfileSet profiles;
    AcquisitionShared shared;
    QueuedPoster poster;
    NullPositionSource noPositions;
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    CAcquisitionThread thread{link, profiles, shared, poster, &noPositions, measuring, stopping};

    explicit ThreadBench(AcquisitionParams p, int samples = 4)
    {
        for (int c = 0; c < p.channels; ++c)
            profiles.profiles.push_back(std::make_unique<CProfile>(c, std::string(), samples));
        // The thread ends at once (not measuring) but keeps the parameters.
        thread.start(p);
        thread.join();
        measuring = true;
    }

    // One message: length word (bytes after it), tag and index, body.
    void message(std::uint8_t tag, std::uint8_t index, const std::vector<std::uint16_t>& body)
    {
        std::vector<std::uint16_t> words{std::uint16_t(2 + 2 * body.size()), std::uint16_t(tag << 8 | index)};
        words.insert(words.end(), body.begin(), body.end());
        std::vector<std::uint8_t> bytes;
        for (std::uint16_t w : words) {
            bytes.push_back(std::uint8_t(w >> 8));
            bytes.push_back(std::uint8_t(w));
        }
        ASSERT_TRUE(link.ring().appendBigEndian(bytes.data(), std::uint32_t(words.size())));
        link.ring().commitPartial();
    }
    void trace(int channel, std::int16_t value)
    {
        message(kv::kTagTrace, std::uint8_t(channel), std::vector<std::uint16_t>(4, std::uint16_t(value)));
    }
    // Short trace-number message: distance and time of the trace's trigger.
    void traceNumber(std::int32_t distance, std::uint32_t time)
    {
        message(kv::kTagTraceNumber, 0,
                {std::uint16_t(std::uint32_t(distance) >> 16), std::uint16_t(distance), std::uint16_t(time >> 16),
                 std::uint16_t(time)});
    }
    void counter(std::uint8_t index, std::uint32_t v)
    {
        message(kv::kTagCounter, index, {std::uint16_t(v >> 16), std::uint16_t(v)});
    }
    CMeaBuf& ring(int channel) { return *profiles.profiles[std::size_t(channel)]->buffer; }
};

AcquisitionParams params(int trigger, std::uint32_t cpt, int direction = 1, bool missed = false, int channels = 1)
{
    AcquisitionParams p;
    p.triggerSource = trigger;
    p.countsPerTrace = cpt;
    p.traceDirection = direction;
    p.missedTraces = missed;
    p.channels = channels;
    return p;
}

struct WheelRow {
    std::uint32_t counter;
    std::uint32_t countsPerTrace;
    int direction;
    std::int32_t traces;
};

class WheelCounter : public ::testing::TestWithParam<WheelRow> {};

TEST_P(WheelCounter, IsASignedCount)
{
    const WheelRow& r = GetParam();
    ThreadBench b(params(0, r.countsPerTrace, r.direction));
    b.counter(16, r.counter);
    ASSERT_EQ(b.thread.pass(), 0);
    EXPECT_EQ(b.shared.traceCounter, r.traces);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WheelCounter,
    ::testing::Values(WheelRow{500, 50, 1, 10},
                      WheelRow{0xFFFFFFFFu, 50, 1, 0},            // one count back at the start
                      WheelRow{std::uint32_t(-120), 50, 1, -2},   // well back
                      WheelRow{std::uint32_t(-120), 50, -1, 2},
                      WheelRow{0x7FFFFFFFu, 1, 1, 0x7FFFFFFF}));

// Missed-traces mode, one channel, a trace every 10 counts: trace k is at
// 10 k. The trace-number message of trace 4 never arrives.
struct LostNumberRow {
    const char* name;
    bool numberFirst; // the unit sends a trace's number before its trace (or after)
};

class LostTraceNumber : public ::testing::TestWithParam<LostNumberRow> {};

TEST_P(LostTraceNumber, CostsOnlyThatTracesPlacement)
{
    ThreadBench b(params(0, 10, 1, true));
    for (int k = 1; k <= 7; ++k) {
        const bool sendNumber = k >= 2 && k != 4;
        if (sendNumber && GetParam().numberFirst)
            b.traceNumber(10 * k, 0);
        b.trace(0, std::int16_t(k));
        if (sendNumber && !GetParam().numberFirst)
            b.traceNumber(10 * k, 0);
    }
    ASSERT_EQ(b.thread.pass(), 0);
    CMeaBuf& ring = b.ring(0);
    ASSERT_EQ(ring.Count(), 7);
    for (int k = 1; k <= 7; ++k) {
        CTrace& t = ring.slot(ring.tail() + k - 1);
        EXPECT_EQ(t.data()[0], k);
        if (k == 4) {
            EXPECT_EQ(t.positionValid, 0) << "trace 4 has no information of its own";
            continue;
        }
        EXPECT_EQ(t.positionValid, 1) << k;
        EXPECT_EQ(t.positionA, k == 1 ? 0 : 10 * k) << "trace " << k << " has another trace's position";
    }
    EXPECT_EQ(b.shared.lostTraceNumbers.load(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, LostTraceNumber,
                         ::testing::Values(LostNumberRow{"NumberBeforeTrace", true},
                                           LostNumberRow{"NumberAfterTrace", false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(AcquisitionThread, ARingThatDropsItsOldestTraceHandsOutACleanSlot)
{
    // Missed-traces mode: a slot still marked placed would let its new trace
    // be stored before its own information came.
    ThreadBench b(params(0, 10, 1, true));
    b.profiles.profiles[0]->buffer = std::make_unique<CMeaBuf>(4, 3);
    for (int k = 1; k <= 2; ++k) {
        if (k >= 2)
            b.traceNumber(10 * k, 0);
        b.trace(0, std::int16_t(k));
    }
    ASSERT_EQ(b.thread.pass(), 0);
    ASSERT_EQ(b.ring(0).Count(), 2);
    // Full: trace 3 drops trace 1, and trace 4 goes into trace 1's old slot.
    b.trace(0, 3);
    b.trace(0, 4);
    ASSERT_EQ(b.thread.pass(), 0);
    EXPECT_GE(b.shared.droppedTraces.load(), 1u);
    CMeaBuf& ring = b.ring(0);
    for (int i = 0; i < ring.Count(); ++i) {
        const CTrace& t = ring.slot((ring.tail() + i) % ring.slots());
        if (t.data()[0] >= 3) {
            EXPECT_EQ(t.positionValid, 0) << "trace " << t.data()[0] << " waits for its information";
        }
    }
}

} // namespace
