// The trace test against the built-in simulator: the exchange over the real
// link, its fault reports, and the search placing the direct wave.
#include "LinkTraceAcquirer.h"
#include "SimLink.h"
#include "TraceRingReader.h"
#include "TraceTestFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace {

// Members are built in declaration order. The acquirer needs the link, the alert interface and the
// lock to exist first, and the logic needs the acquirer.
struct SimBench {
    SimLink sim;
    RecordingUi ui;
    std::mutex linkLock;
    int channels = 8;
    LinkTraceAcquirer unit;
    TraceTestLogic logic;
    // The first callback reads `channels` each time it is called, so a later change to the field
    // reaches the acquirer. The other two always return 1 and false.
    explicit SimBench(SimulatorOptions o = {})
        : sim(o),
          unit(sim.link, ui, linkLock, {[this] { return channels; }, [] { return 1; }, [] { return false; }}),
          logic(unit, ui, 8)
    {
    }
};

// Each value is cut to 16 bits, so a position above 65535 would wrap.
ParameterSet testSet(int samples, int steps, int position, int stacks = 4)
{
    ParameterSet s;
    s.samples = std::uint16_t(samples);
    s.frequencySteps = std::uint16_t(steps);
    s.signalPosition = std::uint16_t(position);
    s.stacks = std::uint16_t(stacks);
    return s;
}

// First sample that reaches half of either peak deviation from the mean, and
// the largest-magnitude sample.
struct Break {
    int first = 0;
    int peak = 0;
};
// Mirrors the onset rule. M and N start at 0, so both peaks include zero, and the mean is
// truncated toward zero by integer division. `n` must be positive.
Break firstBreak(const std::int16_t* t, int n)
{
    long sum = 0;
    int M = 0, N = 0;
    Break b;
    for (int i = 0; i < n; ++i) {
        sum += t[i];
        M = std::max<int>(M, t[i]);
        N = std::min<int>(N, t[i]);
        // A strict comparison keeps the earliest of several equal magnitudes.
        if (std::abs(t[i]) > std::abs(int(t[b.peak])))
            b.peak = i;
    }
    const int L = int(sum / n);
    // The scan stops at n − 1, so a trace with no qualifying sample reports its last index.
    while (b.first < n - 1 && t[b.first] - L < (M - L) / 2 && t[b.first] - L > (N - L) / 2)
        ++b.first;
    return b;
}

} // namespace

TEST(TraceTestSim, RunTestConnectsConfiguresAndKeepsEveryChannel)
{
    SimBench b;
    ASSERT_FALSE(b.sim.link.isConnected());
    TraceTestBuffers out;
    // The acquirer is not connected before this call and is connected after it, so RunTest
    // connects on its own. A stack count of 16 shows up in the simulator as log2 value 4.
    ASSERT_EQ(b.unit.RunTest(testSet(256, 8, 3000, 16), -1, out), 0);
    EXPECT_TRUE(b.sim.link.isConnected());
    EXPECT_TRUE(b.ui.alerts.empty());
    const auto st = b.sim.sim().state();
    EXPECT_EQ(st.samples, 256);
    EXPECT_EQ(st.frequencySteps, 8);
    EXPECT_EQ(st.signalPosition, 3000);
    EXPECT_EQ(st.stacksLog2, 4);
    EXPECT_EQ(st.beeper, 1u);
    // Only the bench's 8 channels get counts. The remaining buffers up to 32 stay 0.
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(out.counts[std::size_t(c)], c < 8 ? 256 : 0) << c;
    // Neighbouring channels see different traces.
    EXPECT_FALSE(std::equal(out.channel(0), out.channel(0) + 256, out.channel(1)));

    // One channel: only its samples are replaced, every count is kept.
    TraceTestBuffers one;
    // Filling with 7 marks every sample the single-channel run does not overwrite.
    std::fill(one.samples.begin(), one.samples.end(), std::int16_t(7));
    ASSERT_EQ(b.unit.RunTest(testSet(256, 8, 3000, 16), 3, one), 0);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(one.counts[std::size_t(c)], 256);
        const bool untouched = std::all_of(one.channel(c), one.channel(c) + 256, [](std::int16_t v) { return v == 7; });
        EXPECT_EQ(untouched, c != 3) << c;
    }
}

TEST(TraceTestSim, SearchPutsTheDirectWavesFirstBreakThirtySamplesDown)
{
    struct Case {
        std::uint32_t directWave;
        int steps;
        int channel;
    };
    // Each case gives a direct-wave position, the operator's steps and a 1-based search channel.
    const Case cases[] = {{4820, 10, 1}, {4820, 4, 5}, {30000, 16, 3}};
    for (const auto& c : cases) {
        SimulatorOptions o;
        o.directWave = c.directWave;
        SimBench b(o);
        b.logic.open(512, 4, 6000, c.steps);
        TraceTestLogic::Controls ctl;
        ctl.searchChannel = c.channel;
        // The typed position is the one open() settled on, so the edit box adds nothing to the
        // search.
        ctl.signalPosition = b.logic.signalPosition();
        b.logic.search(ctl);
        EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.alerts.front();
        EXPECT_EQ(b.logic.lastResult(), 0);
        const int sp = b.logic.signalPosition();
        // Sample 30 lies at or just before the direct wave.
        EXPECT_GE(sp - 30 * c.steps, int(c.directWave) - 10) << c.directWave << "/" << c.steps;
        EXPECT_LE(sp - 30 * c.steps, int(c.directWave) + 60) << c.directWave << "/" << c.steps;
        EXPECT_EQ(b.sim.sim().state().signalPosition, sp);
        // In the final test of all channels the searched channel shows it there.
        const auto& t = b.logic.traces();
        // Trace buffers are 0-based, while the control's channel is 1-based.
        ASSERT_EQ(t.counts[std::size_t(c.channel - 1)], 512);
        const Break br = firstBreak(t.channel(c.channel - 1), 512);
        // The first break must fall within 3 samples of sample 30, and the peak within 8 samples
        // after it.
        EXPECT_GE(br.first, 27) << "signal position " << sp;
        EXPECT_LE(br.first, 33) << "signal position " << sp;
        EXPECT_GE(br.peak, br.first);
        EXPECT_LE(br.peak, br.first + 8);
    }
}

TEST(TraceTestSim, SilentUnitIsReportedAndTheNextTestReconnects)
{
    SimBench b;
    TraceTestBuffers out;
    ASSERT_EQ(b.unit.RunTest(testSet(512, 10, 6000), -1, out), 0);
    b.sim.sim().setSilent(true);
    // A silent unit gives a non-zero code other than the faulty-transfer code. It also produces
    // one alert and one beep, drops the connection and zeroes every count.
    const int rc = b.unit.RunTest(testSet(512, 10, 6000), -1, out);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, TraceAcquirer::kFaultyTransfer);
    ASSERT_EQ(b.ui.alerts.size(), 1u);
    EXPECT_EQ(b.ui.alerts[0], LinkTraceAcquirer::kNoContactText);
    EXPECT_EQ(b.ui.beeps, 1);
    EXPECT_FALSE(b.sim.link.isConnected());
    EXPECT_TRUE(std::all_of(out.counts.begin(), out.counts.end(), [](std::int16_t n) { return n == 0; }));

    b.sim.sim().setSilent(false);
    // Once the unit answers again, the next RunTest reconnects without any other step.
    EXPECT_EQ(b.unit.RunTest(testSet(512, 10, 6000), -1, out), 0);
    EXPECT_TRUE(b.sim.link.isConnected());
    EXPECT_EQ(out.counts[0], 512);
}

TEST(TraceTestSim, WrongTraceLengthIsAFaultyTransfer)
{
    SimBench b;
    TraceTestBuffers out;
    ASSERT_EQ(b.unit.RunTest(testSet(512, 10, 6000), -1, out), 0);
    b.sim.sim().inject(SimFault::ShortTrace, 1); // the next trace comes one sample short
    // A trace one sample short is reported as a faulty transfer. It zeroes the counts but keeps
    // the link connected.
    const int rc = b.unit.RunTest(testSet(512, 10, 6000), -1, out);
    EXPECT_EQ(rc, TraceAcquirer::kFaultyTransfer);
    ASSERT_EQ(b.ui.alerts.size(), 1u);
    EXPECT_EQ(b.ui.alerts[0],
              "Measurement Error! Ethernet malfunction. Could be PC, Kaldor or Ethernet cable. (code 03 11)");
    EXPECT_EQ(b.ui.beeps, 1);
    EXPECT_EQ(out.counts[0], 0);
    EXPECT_TRUE(b.sim.link.isConnected()); // a faulty transfer keeps the connection
    // The next test is whole again.
    b.ui.alerts.clear();
    EXPECT_EQ(b.unit.RunTest(testSet(512, 10, 6000), -1, out), 0);
    EXPECT_TRUE(b.ui.alerts.empty());
}

TEST(TraceTestSim, EveryModuleReportIsShown)
{
    SimBench b;
    TraceTestBuffers out;
    ASSERT_EQ(b.unit.RunTest(testSet(512, 10, 6000), -1, out), 0);
    // The third argument appears one higher as the module number, the fourth is shown as the first
    // code after 05, and the second is shown last.
    b.sim.sim().inject(SimFault::ModuleErrorAfterTraces, 5, 2, 212);
    b.sim.sim().inject(SimFault::ModuleErrorAfterTraces, 0, 6, 12);
    // Module reports still return 0. Each report gets its own alert and beep, in the order they
    // were injected.
    EXPECT_EQ(b.unit.RunTest(testSet(512, 10, 6000), -1, out), 0);
    ASSERT_EQ(b.ui.alerts.size(), 2u);
    EXPECT_EQ(b.ui.alerts[0],
              "Measurement Error! Module 3 Error. Check antenna connection and the module. (code 05 212 5)");
    EXPECT_EQ(b.ui.alerts[1],
              "Measurement Error! Module 7 Error. Check antenna connection and the module. (code 05 12 0)");
    EXPECT_EQ(b.ui.beeps, 2);
    EXPECT_EQ(out.counts[7], 512); // the traces still count
}

// ---------------------------------------------------------------- the ring

namespace {
// Builds one record as big-endian words: a length of 2 + 2 × samples, then the tag in the high
// byte with the index in the low byte, then the samples. appendBigEndian takes the number of
// 16-bit words.
void push(SampleRing& ring, std::uint8_t tag, std::uint8_t index, const std::vector<std::int16_t>& body)
{
    std::vector<std::uint8_t> bytes;
    const auto word = [&](std::uint16_t w) {
        bytes.push_back(std::uint8_t(w >> 8));
        bytes.push_back(std::uint8_t(w));
    };
    word(std::uint16_t(2 + 2 * body.size()));
    word(std::uint16_t((tag << 8) | index));
    for (auto v : body)
        word(std::uint16_t(v));
    // If this assertion fails it returns only from push; the calling test carries on.
    ASSERT_TRUE(ring.appendBigEndian(bytes.data(), std::uint32_t(bytes.size() / 2)));
    ring.commitPartial();
}
} // namespace

TEST(TraceRingReader, KeepsWantedTracesPassesOverOthersAndStopsAtAWrongLength)
{
    SampleRing ring(4096);
    push(ring, kv::kTagTrace, 0, {1, 2, 3, 4});
    push(ring, kv::kTagCounter, 1, {9, 9, 9});        // another tag: passed over
    push(ring, kv::kTagTrace, 1, {-5, 6, -7, 8});
    push(ring, kv::kTagTrace, 8, {1, 2});             // beyond the channel count: passed over
    push(ring, kv::kTagTrace, 2, {1, 2, 3});          // one sample short
    push(ring, kv::kTagTrace, 3, {1, 2, 3, 4});
    TraceTestBuffers out;
    // The arguments are 4 samples, channel 1 wanted, and 4 channels. The short record for channel
    // 2 stops the read, so channel 3 after it is never counted. Channel 0 is counted, but its
    // samples are not copied.
    EXPECT_EQ(traceRing::readTestTraces(ring, 4, 1, 4, out), traceRing::ErrLength);
    EXPECT_EQ(out.counts[0], 4);
    EXPECT_EQ(out.counts[1], 4);
    EXPECT_EQ(out.counts[2], 0);
    EXPECT_EQ(out.counts[3], 0);
    EXPECT_EQ(out.counts[8], 0);
    EXPECT_EQ(out.channel(0)[0], 0); // only channel 1's samples were wanted
    EXPECT_EQ((std::vector<std::int16_t>(out.channel(1), out.channel(1) + 4)), (std::vector<std::int16_t>{-5, 6, -7, 8}));

    SampleRing all(4096);
    push(all, kv::kTagTrace, 0, {1, 2});
    push(all, kv::kTagTrace, 40, {1, 2});  // a channel beyond the 32 buffers
    TraceTestBuffers o2;
    // With every channel wanted, channel 40, beyond the 32 buffers, is passed over, and the read
    // still returns 0.
    EXPECT_EQ(traceRing::readTestTraces(all, 2, -1, 64, o2), 0);
    EXPECT_EQ(o2.counts[0], 2);
    EXPECT_EQ(o2.channel(0)[1], 2);
}

TEST(TraceRingReader, TraceLongerThanTheBufferIsAWrongLength)
{
    SampleRing ring(8192);
    push(ring, kv::kTagTrace, 0, std::vector<std::int16_t>(2050, 1));
    TraceTestBuffers out;
    // A length of 2050 is rejected even though the record matches the expected count, and nothing
    // is counted.
    EXPECT_EQ(traceRing::readTestTraces(ring, 2050, -1, 8, out), traceRing::ErrLength);
    EXPECT_EQ(out.counts[0], 0);
}
