// The synthetic survey: where the direct wave sits for the time-zero search,
// determinism, stacking, and hyperbolas that move with the wheel.
#include "RadarScene.h"
#include "SimLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

std::vector<std::int16_t> trace(SimLink& s, std::uint16_t samples, std::uint16_t steps, std::uint16_t sigPos,
                                std::uint16_t stacks, int channel)
{
    ParameterSet p;
    p.samples = samples;
    p.frequencySteps = steps;
    p.signalPosition = sigPos;
    p.stacks = stacks;
    EXPECT_EQ(s.link.Configure(p, false), 0);
    EXPECT_EQ(s.link.SingleTrace(stacks, 8), 0);
    std::vector<std::int16_t> out;
    for (DataMessage m; takeMessage(s.link.ring(), m) == 0;)
        if (m.tag == kv::kTagTrace && m.index == channel)
            out.assign(m.body.begin(), m.body.end());
    return out;
}

TEST(RadarScene, TimeZeroSearchPutsTheDirectWaveAboutThirtySamplesDown)
{
    // The trace test's search, run against the simulated unit on channel 1.
    SimLink s;
    ASSERT_EQ(s.link.Connect(true), 1);
    int m = 0, b = 0;
    int S = 65535;
    for (int pass = 0, o = 0; pass < 8; ++pass, o += 2048) {
        auto x = trace(s, 2048, 4, std::uint16_t(S), 2, 0);
        ASSERT_EQ(x.size(), 2048u);
        for (int i = 0; i < 2047; ++i) {
            const int d = std::abs((int(x[std::size_t(i)]) + x[std::size_t(i + 1)]) / 2);
            if (d > m) {
                m = d;
                b = 4 * (o + i);
            }
        }
        S = std::max(S - 8192, 8192);
    }
    const int D = std::min(69535 - b, 65535);
    auto x = trace(s, 2048, 2, std::uint16_t(D), 2, 0);
    ASSERT_EQ(x.size(), 2048u);
    long sum = 0;
    int M = 0, N = 0;
    for (auto v : x) {
        sum += v;
        M = std::max<int>(M, v);
        N = std::min<int>(N, v);
    }
    const int L = int(sum / 2048);
    int k = 0;
    for (int i = 0; i < 2048; ++i)
        if (x[std::size_t(i)] - L >= (M - L) / 2 || x[std::size_t(i)] - L <= (N - L) / 2) {
            k = i;
            break;
        }
    const int F = 10;
    const int found = D + 30 * F - 2 * k;

    auto t = trace(s, 512, F, std::uint16_t(std::clamp(found, 0, 65535)), 4, 0);
    ASSERT_EQ(t.size(), 512u);
    // The search moves the direct wave's first break (the first sample that
    // reaches half of either peak deviation) to sample 30; its peak follows.
    long tsum = 0;
    int tM = 0, tN = 0, peak = 0;
    for (int i = 0; i < 512; ++i) {
        const int v = t[std::size_t(i)];
        tsum += v;
        tM = std::max(tM, v);
        tN = std::min(tN, v);
        if (std::abs(v) > std::abs(int(t[std::size_t(peak)])))
            peak = i;
    }
    const int tL = int(tsum / 512);
    int first = 0;
    while (first < 511 && t[std::size_t(first)] - tL < (tM - tL) / 2 && t[std::size_t(first)] - tL > (tN - tL) / 2)
        ++first;
    EXPECT_GE(first, 27) << "signal position " << found;
    EXPECT_LE(first, 33) << "signal position " << found;
    EXPECT_GE(peak, first);
    EXPECT_LE(peak, first + 6);
}

double noiseSigma(RadarScene& scene, int stacksLog2)
{
    SceneConfig c;
    c.samples = 400;
    c.frequencySteps = 10;
    c.signalPosition = 60000; // far above the direct wave: noise only
    c.stacksLog2 = stacksLog2;
    std::vector<std::int16_t> t(400);
    scene.render(0, 0.0, 7, c, t.data(), 400);
    double s2 = 0;
    for (auto v : t)
        s2 += double(v) * v;
    return std::sqrt(s2 / 400);
}

TEST(RadarScene, SameSeedSameTracesStackingReducesNoise)
{
    RadarScene a(5, 1e-5, 4820), b(5, 1e-5, 4820), c(6, 1e-5, 4820);
    SceneConfig cfg;
    std::vector<std::int16_t> ta(512), tb(512), tc(512);
    a.render(3, 12.5, 99, cfg, ta.data(), 512);
    b.render(3, 12.5, 99, cfg, tb.data(), 512);
    c.render(3, 12.5, 99, cfg, tc.data(), 512);
    EXPECT_EQ(ta, tb);
    EXPECT_NE(ta, tc);
    const double s1 = noiseSigma(a, 0), s64 = noiseSigma(a, 6);
    EXPECT_GT(s1, 100.0);
    EXPECT_LT(s64, s1 / 4);
}

TEST(RadarScene, HyperbolaApexMovesWithTheWheel)
{
    // Along the track a pipe is nearest (earliest) at its apex; away from it
    // the reflection comes later. Compare the noise-free difference between
    // positions against the layered background.
    RadarScene scene(1, 1e-5, 4820);
    SceneConfig cfg;
    cfg.samples = 512;
    cfg.signalPosition = 5120;
    cfg.stacksLog2 = 15; // practically no noise
    std::vector<std::int16_t> ref(512), t(512);
    int differing = 0;
    for (double y = 0; y < 8.0; y += 0.25) {
        scene.render(10, y, 1, cfg, t.data(), 512);
        scene.render(10, y + 40.0 * 3.7, 1, cfg, ref.data(), 512);
        if (t != ref)
            ++differing;
    }
    // Pipes are drawn per position, so distant stretches differ.
    EXPECT_GT(differing, 10);
    // The direct wave does not move.
    scene.render(10, 0.0, 1, cfg, t.data(), 512);
    scene.render(10, 5.0, 1, cfg, ref.data(), 512);
    for (int i = 20; i < 40; ++i)
        EXPECT_NEAR(t[std::size_t(i)], ref[std::size_t(i)], 300) << i;
}

} // namespace
