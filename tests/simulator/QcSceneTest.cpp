// Channel health on simulated traces: the clean scene raises nothing, and each
// simulated channel fault is flagged on its own channel only.
#include "RadarScene.h"
#include "SimLink.h"
#include "SimulatorControl.h"
#include "TraceQc.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceQcOnScene, CleanProfileOfTwentyThousandTracesRaisesNothing)
{
    // Unstacked (the most noise), the direct wave near the top, the wheel
    // moving 5 cm a trace so pipes and boulders pass under every channel.
    RadarScene scene(7, 0.00001, 4820);
    // Unstacked means stacksLog2 0, so 2^0 = 1 sweep per trace.
    SceneConfig cfg;
    cfg.samples = 512;
    cfg.frequencySteps = 10;
    cfg.signalPosition = 5120;
    cfg.stacksLog2 = 0;
    constexpr int kChannels = 16;
    // Default thresholds and one slot per channel; results() reports one entry for each of the 16
    // channels.
    TraceQc qc({}, kChannels);
    std::vector<std::int16_t> t(512);
    // Counts every render across channels and positions, so each call gets its own index: 20000 ×
    // 16 = 320000 in all.
    std::uint64_t index = 0;
    for (int k = 0; k < 20000; ++k)
        for (int ch = 0; ch < kChannels; ++ch) {
            // Trace k is rendered at k × 0.05 m along the track, so trace 100 lies at 5 m.
            scene.render(ch, k * 0.05, index++, cfg, t.data(), 512);
            const TraceVerdict v = qc.addTrace(ch, t.data(), 512);
            // ASSERT stops at the first bad trace instead of reporting thousands, and names the
            // check that failed.
            ASSERT_FALSE(v.bad()) << "trace " << k << " channel " << ch << " flat=" << v.flat
                                  << " saturated=" << v.saturated << " noisy=" << v.noisy;
        }
    for (const ChannelQcStats& c : qc.results()) {
        EXPECT_EQ(c.status, QcStatus::Ok) << c.channel;
        // The inner loop feeds each channel once per position, so every channel must count exactly
        // 20000 traces.
        EXPECT_EQ(c.traces, 20000u);
        EXPECT_GT(c.noiseFloor, 0.0);
        EXPECT_GT(c.peakAbs, c.meanAbs);
    }
}

ParameterSet set512()
{
    ParameterSet s;
    s.samples = 512;
    s.frequencySteps = 10;
    s.signalPosition = 5120;
    s.stacks = 4;
    return s;
}

TEST(TraceQcOnScene, SimulatedChannelFaultsAreFlaggedOnTheirChannelOnly)
{
    SimLink s;
    // A patient budget, so that a slow scheduler does not turn a late reply into a failure.
    s.link.pollBudget = 400;
    ASSERT_EQ(s.link.Connect(true), 1);
    ASSERT_EQ(s.link.Configure(set512(), false), 0);
    SimulatorControl control(s.sim());
    // Channel 6 is made noisy and then healed, so it must end Ok; each accepted line answers
    // exactly "ok".
    for (const char* line : {"fault flat 1", "fault saturate 3", "fault noise 5", "fault noise 6", "fault heal 6"}) {
        std::string answer;
        control.apply(line, answer);
        ASSERT_EQ(answer, "ok") << line;
    }
    // Malformed lines have a missing channel, a non-number, a negative channel or an extra
    // argument; rfind with position 0 tests that the answer begins with "error".
    for (const char* bad : {"fault flat", "fault noise x", "fault saturate -1", "fault flat 1 2"}) {
        std::string answer;
        control.apply(bad, answer);
        EXPECT_EQ(answer.rfind("error", 0), 0u) << bad;
    }

    TraceQc qc({}, 8);
    for (int k = 0; k < 40; ++k) {
        // One single trace of 4 stacks on all 8 channels per round, 40 rounds; only trace messages
        // are fed, keyed by their channel index.
        ASSERT_EQ(s.link.SingleTrace(4, 8), 0);
        for (const auto& m : s.drain())
            if (m.tag == kv::kTagTrace)
                qc.addTrace(m.index, reinterpret_cast<const std::int16_t*>(m.body.data()), int(m.body.size()));
    }
    const QcStatus expected[8] = {QcStatus::Ok, QcStatus::Flat,  QcStatus::Ok, QcStatus::Saturated,
                                  QcStatus::Ok, QcStatus::Noisy, QcStatus::Ok, QcStatus::Ok};
    const auto r = qc.results();
    ASSERT_EQ(r.size(), 8u);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(r[ch].status, expected[ch]) << "channel " << ch << " is " << qcStatusName(r[ch].status);
        // At least 40, because each of the 40 rounds delivers one trace per channel.
        EXPECT_GE(r[ch].traces, 40u);
    }

    // Cleared: the next traces are sound again.
    std::string answer;
    control.apply("fault clear", answer);
    // A fresh checker, so that statistics gathered while the faults were active do not carry over.
    TraceQc after({}, 8);
    for (int k = 0; k < 10; ++k) {
        ASSERT_EQ(s.link.SingleTrace(4, 8), 0);
        for (const auto& m : s.drain())
            if (m.tag == kv::kTagTrace)
                after.addTrace(m.index, reinterpret_cast<const std::int16_t*>(m.body.data()), int(m.body.size()));
    }
    for (const ChannelQcStats& c : after.results())
        EXPECT_EQ(c.status, QcStatus::Ok) << c.channel;
}

} // namespace
