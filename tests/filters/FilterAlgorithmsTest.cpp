/*
 * Checks the numeric filters against brute-force references written straight from their
 * definitions, plus the running-sum helpers the filters are built on. RandomBlock gives
 * reproducible integer-valued blocks, and RunFilter runs a filter over a samples × traces block
 * and returns its output. Sample s of trace t sits at index t * n + s. The sections cover the
 * running sums and sorted window, the gain filters, per-trace correction (DC, delete mean trace),
 * the FIR family, and the grid and moving filters that work across traces.
 */
#include "FilterTestUtil.h"

#include "CAGCFilter.h"
#include "CCustomGainFilter.h"
#include "CDCFilter.h"
#include "CDelMeanFilter.h"
#include "CFIRFilter.h"
#include "CHFIRFilter.h"
#include "CMeanFilter.h"
#include "CMedianFilter.h"
#include "CMovingAverageFilter.h"
#include "CMovingMedianFilter.h"
#include "CThresholdFilter.h"
#include "CTimeGainFilter.h"
#include "CTriangularFIRFilter.h"
#include "RunningSums.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using filtertest::RunFilter;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {
// Matcher for Pointwise: each (actual, expected) pair must differ by at most eps.
MATCHER_P(NearTo, eps, "") { return std::fabs(std::get<0>(arg) - std::get<1>(arg)) <= eps; }

// Whole numbers in [-30000, 30000] are exact in float, so a seed always gives the same block and
// exact comparisons stay meaningful.
std::vector<float> RandomBlock(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-30000, 30000);
    std::vector<float> v(n);
    for (float& x : v)
        x = static_cast<float>(d(rng));
    return v;
}

// Brute-force references, written straight from the definitions.
std::vector<double> BoxRef(const std::vector<double>& v, long h)
{
    // Averages v over [t - h, t + h] clipped to the trace and divides by the count actually
    // covered, so the edges average fewer samples: for h = 1 and t = 0 the mean is (v[0] + v[1]) /
    // 2.
    const long n = static_cast<long>(v.size());
    std::vector<double> out(n);
    for (long t = 0; t < n; ++t) {
        double s = 0;
        long c = 0;
        for (long j = std::max(0L, t - h); j <= std::min(n - 1, t + h); ++j, ++c)
            s += v[j];
        out[t] = s / c;
    }
    return out;
}
// Triangular weighting over lags -(N-1)..N-1, skipping lags outside the trace and dividing by the
// weights actually used, so edge outputs stay unbiased.
std::vector<double> TriRef(const std::vector<double>& v, long N)
{
    const long n = static_cast<long>(v.size());
    std::vector<double> out(n);
    for (long t = 0; t < n; ++t) {
        double s = 0, w = 0;
        for (long k = -(N - 1); k <= N - 1; ++k) {
            if (t + k < 0 || t + k >= n)
                continue;
            // Weight 1 - |k| / N, except that the centre gets 2: for N = 2 the weights are 0.5, 2,
            // 0.5, summing to 3.
            const double wk = k == 0 ? 2.0 : 1.0 - std::fabs(static_cast<double>(k)) / N;
            s += wk * v[t + k];
            w += wk;
        }
        out[t] = s / w;
    }
    return out;
}
} // namespace

// ---------- running sums against brute force ----------

TEST(RunningSums, BoxAndTriangularMatchDirectSums)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1000, 1000);
    // Sizes down to 1 and 2 make most windows wider than the trace; prefix, p0 and p1 are reused
    // across calls, so each helper must cope with scratch buffers left over from a different size.
    for (int n : {1, 2, 5, 64}) {
        std::vector<double> v(n);
        for (double& x : v)
            x = d(rng);
        std::vector<double> out(n), prefix, p0, p1;
        // h = 1000000 goes far past every n, so every output should be the mean of the whole
        // trace.
        for (long h : {0L, 1L, 3L, 40L, 1000000L}) {
            ClippedBoxMean(v.data(), n, h, out.data(), prefix);
            const auto ref = BoxRef(v, h);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(out[i], ref[i], 1e-6) << "box n=" << n << " h=" << h << " i=" << i;
        }
        for (long N : {1L, 2L, 3L, 8L, 100L}) {
            ClippedTriangularMean(v.data(), n, N, out.data(), p0, p1);
            const auto ref = TriRef(v, N);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(out[i], ref[i], 1e-6) << "tri n=" << n << " N=" << N << " i=" << i;
        }
    }
}

// The median is element size / 2 of the sorted values, so with an even count it is the upper
// middle: {1, 2, 3, 4} gives index 2, value 3.
TEST(RunningSums, SortedWindowMedianIsUpperMiddle)
{
    CSortedWindow w;
    for (float v : {4.f, 1.f, 3.f, 2.f})
        w.Insert(v);
    EXPECT_EQ(w.Median(), 3.f);
    w.Remove(3.f);
    EXPECT_EQ(w.Median(), 2.f); // 1 2 4
    w.Remove(std::nanf(""));    // an unmatched value still leaves
    EXPECT_EQ(w.Size(), 2u);
    // merge: 1 4 -> take out 4, put in 0 and 4 and 9
    w.Replace({4.f}, {0.f, 4.f, 9.f});
    EXPECT_EQ(w.Size(), 4u);
    EXPECT_EQ(w.Median(), 4.f); // 0 1 4 9
    // Only 0, 1, 4 and 9 are held, yet four removals empty the window: the unmatched 2 still takes
    // a value out, as in the NaN case above.
    w.Replace({0.f, 2.f, 4.f, 9.f}, {});
    EXPECT_EQ(w.Size(), 0u);
}

// ---------- gain filters ----------

TEST(TimeGain, TableCases)
{
    struct Case {
        const char* what;
        int32_t start;
        float linear, exponent;
        double freq;
        int sample;
        float gain;
    };
    // Sample and frequency give the time in microseconds: 1000 samples at 1000 per microsecond is
    // 1 us, giving e^1. Sample 20000 is 20 us, and its exponential is capped at e^10. The linear
    // term is not capped: 2 × 3 us + 1 = 7. A start of 100 leaves sample 100 at gain 1.
    const Case cases[] = {
        {"no coefficients: unchanged", 100, 0, 0, 1000, 150, 1.0f},
        {"before start", 100, 5, 5, 1000, 100, 1.0f},
        {"e^1 at 1 us", 0, 0, 1, 1000, 1000, std::exp(1.0f)},
        {"exponential capped at e^10", 0, 0, 1, 1000, 20000, std::exp(10.0f)},
        {"linear part not capped", 0, 2, 0, 1, 3, 1.0f + 6.0f},
        {"frequency 0: unchanged", 0, 3, 3, 0, 50, 1.0f},
    };
    for (const Case& c : cases) {
        CTimeGainFilter f;
        f.start = c.start;
        f.linear = c.linear;
        f.exponent = c.exponent;
        // The trace is just long enough to hold the sample being checked.
        MeasureInfo mi = filtertest::Info(c.sample + 1, 1, c.freq);
        // Relative tolerance, since the capped gain e^10 is about 22026.
        EXPECT_NEAR(f.GainTable(mi)[c.sample], c.gain, c.gain * 1e-5) << c.what;
    }
}

TEST(TimeGain, TableFollowsFrequencyChange)
{
    CTimeGainFilter f;
    f.exponent = 1;
    f.linear = 0;
    std::vector<float> in(11, 1.0f);
    // The same filter object at two frequencies: its table must follow the change. At 10 per us,
    // sample 10 is 1 us (e^1); at 1 per us it is 10 us, which hits the e^10 cap.
    auto a = RunFilter(f, in, 11, 1, 10.0); // 0.1 us per sample
    auto b = RunFilter(f, in, 11, 1, 1.0);  // 1 us per sample
    EXPECT_NEAR(a[10], std::exp(1.0f), 1e-4);
    EXPECT_NEAR(b[10], std::exp(10.0f), 1.0);
}

// A curve value of 0 maps to the lower gain 1 and a value of 1 to the upper gain 20, so constant
// input 2 becomes 2 or 40.
TEST(CustomGain, CurveAndInterpolation)
{
    CCustomGainFilter f;
    std::vector<float> in(62, 2.0f);
    EXPECT_THAT(RunFilter(f, in, 62, 1), Each(FloatNear(2.0f, 1e-5))); // all points 0: lower (1)
    f.curve.fill(1.0f);
    // The gain table is cached; after the curve is edited it must be dropped, or the old table
    // would still be applied.
    f.DropTable();
    EXPECT_THAT(RunFilter(f, in, 62, 1), Each(FloatNear(40.0f, 1e-4))); // all points 1: upper (20)
    // point 1 alone at 1: sample 2 of 62 sits exactly on it
    f.curve.fill(0.0f);
    f.curve[1] = 1.0f;
    f.DropTable();
    const auto& table = f.GainTable(62);
    EXPECT_NEAR(table[2], 20.0f, 1e-4);
    // Sample 1 lies halfway between point 0 (gain 1) and point 1 (gain 20), so linear
    // interpolation gives 1 + 19 × 0.5 = 10.5.
    EXPECT_NEAR(table[1], 1.0f + 19.0f * 0.5f, 1e-4);
}

TEST(AGC, Cases)
{
    CAGCFilter f;
    // Default scale is 5000: a constant 1000 divided by its own mean magnitude 1000 gives 5000; an
    // all-zero trace stays zero rather than dividing by zero.
    EXPECT_THAT(RunFilter(f, std::vector<float>(100, 1000.f), 100, 1), Each(FloatNear(5000.f, 0.01f)));
    EXPECT_THAT(RunFilter(f, std::vector<float>(100, 0.f), 100, 1), Each(0.f));
    // window 0 or 1 divides each sample by its own magnitude
    f.window = 1;
    f.scale = 10;
    // Scale 10: -3 / |-3| × 10 = -10 and 5 / 5 × 10 = 10, while 0 stays 0.
    EXPECT_THAT(RunFilter(f, {-3.f, 5.f, 0.f}, 3, 1), ElementsAre(-10.f, 10.f, 0.f));
    // a window longer than the trace averages over the whole trace
    f.window = 499;
    // Scale 10 still holds; the mean magnitude over both samples is 2, so 1 becomes 5 and -3
    // becomes -15.
    EXPECT_THAT(RunFilter(f, {1.f, -3.f}, 2, 1), ElementsAre(FloatNear(5.f, 1e-5), FloatNear(-15.f, 1e-4)));
}

TEST(AGC, MatchesRunningSumDefinition)
{
    // start, middle and end parts with their floors on a random trace
    CAGCFilter f;
    f.window = 7;
    const auto in = RandomBlock(40, 3);
    const auto out = RunFilter(f, in, 40, 1);
    // Window 7 gives a half-width of 3; the reference clips the window at the trace ends like
    // BoxRef.
    const int h = 3;
    for (int t = 0; t < 40; ++t) {
        double s = 0;
        int c = 0;
        for (int j = std::max(0, t - h); j <= std::min(39, t + h); ++j, ++c)
            s += std::fabs(in[j]);
        // The divisor is the mean magnitude, floored at 0.0005 for the first h + 1 samples and at
        // 0.005 after them.
        EXPECT_NEAR(out[t], 5000.0 * in[t] / std::max(s / c, t <= h ? 0.0005 : 0.005), 0.05) << t;
    }
}

TEST(Threshold, LevelIsInclusive)
{
    CThresholdFilter f;
    // Default level 10: magnitudes up to and including 10 become 0, while 10.5 and -11 pass
    // unchanged.
    EXPECT_THAT(RunFilter(f, {-10.f, 10.f, 9.5f, 10.5f, -11.f}, 5, 1), ElementsAre(0.f, 0.f, 0.f, 10.5f, -11.f));
}

// ---------- trace correction ----------

TEST(DCAdjustment, WindowCases)
{
    struct Case {
        const char* what;
        int32_t start, end;
        int n;
        int a, b;
    };
    // Start and end both 0 ask for the automatic tail window (409..511 for 512 samples). An equal
    // pair gives an empty window. A window past the trace is clamped to the last two samples, and
    // a negative start is clamped to 0.
    const Case cases[] = {
        {"automatic 512", 0, 0, 512, 409, 511},
        {"automatic 4", 0, 0, 4, 2, 3},
        {"empty window", 10, 10, 512, 10, 10},
        {"beyond the trace", 5000, 6000, 1024, 1022, 1023},
        {"negative start", -5, 20, 64, 0, 20},
    };
    for (const Case& c : cases) {
        CDCFilter f;
        f.start = c.start;
        f.end = c.end;
        int a = -1, b = -1;
        f.Window(c.n, a, b);
        EXPECT_EQ(a, c.a) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
    }
}

TEST(DCAdjustment, SubtractsWindowMean)
{
    CDCFilter f;
    EXPECT_THAT(RunFilter(f, std::vector<float>(512, 100.f), 512, 1), Each(0.f));
    // 4 samples: mean is x[2] alone, the sample at b excluded
    EXPECT_THAT(RunFilter(f, {1.f, 2.f, 7.f, 100.f}, 4, 1), ElementsAre(-6.f, -5.f, 0.f, 93.f));
    f.start = f.end = 10;
    const auto in = RandomBlock(64, 1);
    // An empty window (start = end = 10) must leave every sample bit-for-bit unchanged.
    EXPECT_EQ(RunFilter(f, in, 64, 1), in);
}

// Traces are summed side by side: each trace of a block, a partial last
// group included, must lose exactly its own window mean (summed in double in
// sample order), whatever its neighbours hold.
TEST(DCAdjustment, EveryTraceOfABlockLosesItsOwnMean)
{
    // Trace counts 1, 8, 11 and 17 give full and partial groups; the 1000 × t offsets make
    // neighbouring traces differ, so any mixing between them shows.
    for (const int traces : {1, 8, 11, 17}) {
        CDCFilter f;
        const int n = 50;
        auto in = RandomBlock(static_cast<std::size_t>(n) * traces, traces);
        for (int t = 0; t < traces; ++t)
            for (int s = 0; s < n; ++s)
                in[t * n + s] = in[t * n + s] / 7.0f + 1000.0f * static_cast<float>(t);
        const auto out = RunFilter(f, in, n, traces);
        int a = 0, b = 0;
        f.Window(n, a, b);
        for (int t = 0; t < traces; ++t) {
            double sum = 0.0;
            for (int s = a; s < b; ++s)
                sum += in[t * n + s];
            // The reference sums in double in sample order and rounds once to float, which is why
            // the comparison below can be exact.
            const float m = static_cast<float>(sum / (b - a));
            for (int s = 0; s < n; ++s)
                ASSERT_EQ(out[t * n + s], in[t * n + s] - m) << traces << " traces, trace " << t << " sample " << s;
        }
    }
}

TEST(DeleteMeanTrace, RangeCases)
{
    const std::vector<float> block = {1, 2, 3, 3, 4, 5};
    CDelMeanFilter f;
    // Default mode subtracts the mean of all traces sample by sample: the mean trace of (1,2,3)
    // and (3,4,5) is (2,3,4).
    EXPECT_THAT(RunFilter(f, block, 3, 2), ElementsAre(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f));
    f.entire = 0;
    f.first = 5;
    f.last = 2;
    const std::vector<float> eight = {1, 2, 3, 4, 5, 6, 7, 8}; // 8 traces of one sample
    EXPECT_EQ(RunFilter(f, eight, 1, 8), eight); // c = 3 < b = 5: empty range, unchanged
    f.first = 0;
    f.last = 1000;
    int64_t b = 0, c = 0;
    // last = 1000 on 10 traces is clipped to c = 10, so the range is [0, 10).
    f.Range(10, b, c);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 10);
    f.first = 1;
    f.last = 1;
    // first = last = 1 averages trace 1 alone, (3,4,5): trace 0 loses 2 per sample and trace 1
    // becomes zero.
    EXPECT_THAT(RunFilter(f, block, 3, 2), ElementsAre(-2.f, -2.f, -2.f, 0.f, 0.f, 0.f));
}

// ---------- FIR family ----------

TEST(FIR, Cases)
{
    CFIRFilter f;
    // The band-pass removes the mean, so a constant trace comes out near 0.
    EXPECT_THAT(RunFilter(f, std::vector<float>(64, 321.f), 64, 1), Each(FloatNear(0.f, 1e-3)));
    f.low = 1;
    f.high = 3;
    // high = 3 subtracts a half-width 1 box mean, so the impulse 3 loses 1 at samples 1..3; low =
    // 1 gives half-width 0 and leaves that result as it is.
    EXPECT_THAT(RunFilter(f, {0, 0, 3, 0, 0}, 5, 1), ElementsAre(0.f, -1.f, 2.f, -1.f, 0.f));
    f.high = 0;
    // high = 0 gives a half-width 0 box mean, equal to the signal itself, so every output is
    // exactly 0.
    EXPECT_THAT(RunFilter(f, RandomBlock(32, 2), 32, 1), Each(0.f));
}

TEST(FIR, WindowLongerThanTraceIsClipped)
{
    CFIRFilter f;
    // high = 500 gives a half-width of 250 on a 256-sample trace, so each window is clipped; low =
    // 0 passes the difference through.
    f.high = 500;
    f.low = 0;
    const auto in = RandomBlock(256, 4);
    const auto out = RunFilter(f, in, 256, 1);
    const auto mean = BoxRef(std::vector<double>(in.begin(), in.end()), 250);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(out[i], in[i] - mean[i], 0.05) << i;
}

// Several traces go through side by side: every trace of a block must come
// out exactly as when it is filtered alone through the double running sums,
// whatever the number of traces (partial last group) and the windows.
TEST(FIR, BlockOfTracesMatchesSingleTraceSums)
{
    struct Case { int samples, traces, low, high; };
    // Cases include 1- and 2-sample traces and windows far wider than the trace, as well as trace
    // counts that leave a partial last group.
    const Case cases[] = {{64, 13, 5, 15}, {300, 9, 3, 499}, {7, 3, 5, 15}, {1, 2, 5, 15}, {40, 17, 0, 1},
                          {2, 1, 499, 499}};
    for (const Case& c : cases) {
        CFIRFilter f;
        f.low = c.low;
        f.high = c.high;
        const auto in = RandomBlock(static_cast<std::size_t>(c.samples) * c.traces, c.samples + c.traces);
        const auto out = RunFilter(f, in, c.samples, c.traces);
        const std::size_t n = static_cast<std::size_t>(c.samples);
        // Interleaved layout: sample s of lane l sits at s * kLanes + l, and the prefix needs n +
        // 1 rows; each lane holds a copy of the trace, and lane 0 is read back.
        std::vector<double> x(n * kLanes), mean(n * kLanes), prefix((n + 1) * kLanes);
        for (int t = 0; t < c.traces; ++t) {
            for (std::size_t s = 0; s < n; ++s)
                for (int l = 0; l < kLanes; ++l)
                    x[s * kLanes + l] = in[t * n + s];
            // Same two steps as the filter: subtract the high/2 box mean, then smooth the result
            // with the low/2 box mean.
            ClippedBoxMeanLanes(x.data(), c.samples, c.high / 2, mean.data(), prefix.data());
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] -= mean[i];
            ClippedBoxMeanLanes(x.data(), c.samples, c.low / 2, mean.data(), prefix.data());
            for (std::size_t s = 0; s < n; ++s)
                ASSERT_EQ(out[t * n + s], static_cast<float>(mean[s * kLanes]))
                    << c.samples << "x" << c.traces << " trace " << t << " sample " << s;
        }
    }
}

TEST(TriangularFIR, MiddleWeightsAndReference)
{
    CTriangularFIRFilter f;
    f.high = 2; // N1 = 2: weights 0.5, 2, 0.5 over 3
    f.low = 0;  // N2 = 1: lowpass leaves y unchanged
    const auto out = RunFilter(f, {0, 0, 6, 0, 0}, 5, 1);
    // At sample 2 the weighted mean is 2 × 6 / 3 = 4, so 6 - 4 = 2; at sample 1 it is 0.5 × 6 / 3
    // = 1, giving -1.
    EXPECT_NEAR(out[2], 6 - 12.0 / 3, 1e-5);
    EXPECT_NEAR(out[1], 0 - 3.0 / 3, 1e-5);
    // default windows against the direct weighted sums
    CTriangularFIRFilter g;
    const auto in = RandomBlock(80, 5);
    const auto got = RunFilter(g, in, 80, 1);
    std::vector<double> x(in.begin(), in.end());
    // Default windows high 15 and low 5 map to N = window / 2 + 1, that is 8 and 3.
    auto bg = TriRef(x, 15 / 2 + 1);
    for (int i = 0; i < 80; ++i)
        x[i] -= bg[i];
    const auto ref = TriRef(x, 5 / 2 + 1);
    for (int i = 0; i < 80; ++i)
        EXPECT_NEAR(got[i], ref[i], 0.01) << i;
}

TEST(HFIR, EffectiveWindowsAndStart)
{
    CHFIRFilter f;
    const int n = 50;
    auto ten = RandomBlock(static_cast<std::size_t>(n) * 10, 6);
    auto out = RunFilter(f, ten, n, 10);
    // rows above 40 pass; rows from 40 are filtered across the 10 traces (H = L = 5)
    for (int t = 0; t < 10; ++t)
        for (int s = 0; s < 40; ++s)
            ASSERT_EQ(out[t * n + s], ten[t * n + s]);
    std::vector<double> row(10);
    for (int t = 0; t < 10; ++t)
        row[t] = ten[t * n + 45];
    auto m = BoxRef(row, 2);
    for (int t = 0; t < 10; ++t)
        row[t] -= m[t];
    // The reference runs along one row across the 10 traces: subtract the half-width 2 mean, then
    // smooth with half-width 2.
    auto ref = BoxRef(row, 2);
    for (int t = 0; t < 10; ++t)
        EXPECT_NEAR(out[t * n + 45], ref[t], 0.01);
    // 4 traces: H = 2, the block passes
    auto four = RandomBlock(static_cast<std::size_t>(n) * 4, 8);
    EXPECT_EQ(RunFilter(f, four, n, 4), four);
    f.start = 5000;
    EXPECT_EQ(RunFilter(f, ten, n, 10), ten);
}

// ---------- grid and moving ----------

TEST(GridFilters, AverageAndMedianOnSpike)
{
    const std::vector<float> block = {1, 1, 1, 1, 10, 1, 1, 1, 1};
    CMeanFilter mean;
    auto a = RunFilter(mean, block, 3, 3);
    // Default index 0 gives a 3 × 3 window: the centre averages 18 / 9 = 2, while the corner
    // covers 4 values, 13 / 4 = 3.25.
    EXPECT_FLOAT_EQ(a[4], 2.0f);
    EXPECT_FLOAT_EQ(a[0], 3.25f);
    CMedianFilter median;
    EXPECT_THAT(RunFilter(median, block, 3, 3), Each(1.f));
}

TEST(GridFilters, MatchBruteForceOnRandomBlock)
{
    const int T = 9, n = 13;
    const auto in = RandomBlock(T * n, 9);
    for (int index : {0, 2, 5}) {
        CMeanFilter mean;
        CMedianFilter median;
        mean.index = median.index = index;
        const auto a = RunFilter(mean, in, n, T);
        const auto m = RunFilter(median, in, n, T);
        // Half-width index + 1 in both directions, clipped at the block edges; the median is the
        // upper middle, w[size / 2].
        const int h = index + 1;
        for (int t = 0; t < T; ++t)
            for (int s = 0; s < n; ++s) {
                std::vector<float> w;
                for (int u = std::max(0, t - h); u <= std::min(T - 1, t + h); ++u)
                    for (int v = std::max(0, s - h); v <= std::min(n - 1, s + h); ++v)
                        w.push_back(in[u * n + v]);
                double sum = 0;
                for (float x : w)
                    sum += x;
                std::sort(w.begin(), w.end());
                ASSERT_NEAR(a[t * n + s], sum / w.size(), 0.01) << index << " " << t << " " << s;
                ASSERT_EQ(m[t * n + s], w[w.size() / 2]) << index << " " << t << " " << s;
            }
    }
}

TEST(MovingFilters, RowCases)
{
    const std::vector<float> row = {1, 2, 3, 10}; // one sample, four traces
    CMovingAverageFilter avg;
    // Each trace loses the mean of itself and its neighbours within 1, clipped: trace 0 gives 1 -
    // 1.5, trace 2 gives 3 - 5 and trace 3 gives 10 - 6.5.
    EXPECT_THAT(RunFilter(avg, row, 1, 4), Pointwise(NearTo(1e-5f), std::vector<float>{-0.5f, 0.f, -2.f, 3.5f}));
    CMovingMedianFilter med;
    // Same window with the upper median: trace 0 gives 1 - median(1,2) = 1 - 2, and trace 3 gives
    // 10 - median(3,10) = 10 - 10.
    EXPECT_THAT(RunFilter(med, row, 1, 4), ElementsAre(-1.f, 0.f, 0.f, 0.f));
    // a single trace: nothing common to remove but the trace itself
    const auto one = RandomBlock(16, 10);
    EXPECT_THAT(RunFilter(avg, one, 16, 1), Each(0.f));
    EXPECT_THAT(RunFilter(med, one, 16, 1), Each(0.f));
}

TEST(MovingFilters, MedianMatchesBruteForce)
{
    const int T = 12, n = 3;
    const auto in = RandomBlock(T * n, 11);
    CMovingMedianFilter med;
    // index 1 widens the window to 2 traces on each side, clipped at the first and last trace.
    med.index = 1;
    const auto out = RunFilter(med, in, n, T);
    for (int t = 0; t < T; ++t)
        for (int s = 0; s < n; ++s) {
            std::vector<float> w;
            for (int u = std::max(0, t - 2); u <= std::min(T - 1, t + 2); ++u)
                w.push_back(in[u * n + s]);
            std::sort(w.begin(), w.end());
            ASSERT_EQ(out[t * n + s], in[t * n + s] - w[w.size() / 2]);
        }
}
