// The search arithmetic and the cell geometry, without a unit or a screen.
#include "TraceCells.h"
#include "TraceSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace ts = tracesearch;
namespace tc = tracecells;

namespace {
// Builds one coarse-pass trace of ts::kWindow samples, all set to `fill`. The cases below write
// indices up to 2047 into it.
std::vector<std::int16_t> window(std::int16_t fill = 0) { return std::vector<std::int16_t>(ts::kWindow, fill); }
} // namespace

TEST(TraceSearch, CoarsePassesStepOneWindowDownToTheLastRaisedOne)
{
    // Each value is 8192 below the one before it, except the last step, which is 8191 (16383 →
    // 8192).
    const int expected[8] = {65535, 57343, 49151, 40959, 32767, 24575, 16383, 8192};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(ts::coarsePosition(p), expected[p]) << "pass " << p;
}

TEST(TraceSearch, FineStartIsFourThousandAboveTheStrongestSpotAndLimited)
{
    // The result traces as 69535 − b, capped at 65535. Here 69535 − 400 = 69135, which is capped.
    EXPECT_EQ(ts::fineStart(400), 65535);            // first pass, sample 100: 69135 limited
    // 69535 − 4 × 4106 = 69535 − 16424 = 53111, under the cap.
    EXPECT_EQ(ts::fineStart(4 * (2 * 2048 + 10)), 53111); // third pass, sample 10
    // With b = 0 the sum is 69535, so the cap gives 65535.
    EXPECT_EQ(ts::fineStart(0), 65535);
    // 4 × 16382 = 65528, and 69535 − 65528 = 4007.
    EXPECT_EQ(ts::fineStart(4 * (7 * 2048 + 2046)), 4007); // the last pair of the last pass
}

// The pairs are written over a zeroed window, and `offset` is passed to scanCoarse as the pass's
// start. In every case the expected b equals 4 × (offset + the first index of the winning pair).
struct CoarseCase {
    const char* name;
    std::vector<std::pair<int, std::int16_t>> samples; // index, value over a zero trace
    int offset;
    int m, b;
};

TEST(TraceSearch, CoarseScanFindsTheFirstStrongestAveragedPair)
{
    // Pairs overlap, so 3 at sample 500 makes the pairs (499,500) and (500,501) both average 1,
    // and the earlier one gives 4 × 499. Likewise (−7 − 8) / 2 = −7.5 truncates to −7 and counts
    // as 7. A single 9000 averages to 4500 with its zero neighbour. Among equal clipped pairs the
    // first, at 300, is kept. Two −32768 samples give a magnitude of 32768, which an int16 cannot
    // hold.
    const CoarseCase cases[] = {
        {"flat trace leaves nothing found", {}, 0, 0, 0},
        {"pair averages truncate toward zero", {{500, 3}}, 0, 1, 4 * 499},
        {"negative pair counts by magnitude", {{10, -7}, {11, -8}}, 2048, 7, 4 * (2048 + 10)},
        {"wave at the window's last sample", {{2047, 9000}}, 4096, 4500, 4 * (4096 + 2046)},
        {"wave at the window's first sample", {{0, 9000}}, 0, 4500, 0},
        {"clipped wave: first of the equal pairs",
         {{300, 32767}, {301, 32767}, {302, 32767}, {303, 32767}},
         0,
         32767,
         4 * 300},
        {"negative clip does not overflow", {{40, -32768}, {41, -32768}}, 0, 32768, 4 * 40},
    };
    for (const auto& c : cases) {
        auto x = window();
        for (auto [i, v] : c.samples)
            x[std::size_t(i)] = v;
        // A fresh CoarseBest for each case, so no case's result carries into the next.
        ts::CoarseBest best;
        ts::scanCoarse(x.data(), c.offset, best);
        EXPECT_EQ(best.m, c.m) << c.name;
        EXPECT_EQ(best.b, c.b) << c.name;
    }
}

// One CoarseBest is carried across passes. An equal strength in a later pass leaves b at 4 × 100 =
// 400, and only a strictly stronger pair replaces it.
TEST(TraceSearch, LaterPassMustBeStrongerToWin)
{
    auto x = window();
    x[100] = x[101] = 5000;
    ts::CoarseBest best;
    ts::scanCoarse(x.data(), 0, best);
    ts::scanCoarse(x.data(), 2048, best); // the same strength again
    EXPECT_EQ(best.b, 400);
    x[100] = x[101] = 5001;
    ts::scanCoarse(x.data(), 4096, best);
    EXPECT_EQ(best.b, 4 * (4096 + 100));
}

TEST(TraceSearch, OnsetIsTheFirstSampleAtHalfAPeakDeviation)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::int16_t>> samples;
        std::int16_t base;
        int k;
    };
    // Traced with a truncated mean L, up half (M − L) / 2 and down half (N − L) / 2. For the
    // rising edge, L = 12000 / 2048 = 5 and the up half is 4997: sample 1000 deviates 1995, sample
    // 1001 deviates 5995 and is the first. For a flat 300 trace, M = 300 and the up half is 0, so
    // sample 0 already qualifies.
    const Case cases[] = {
        {"flat zero trace", {}, 0, 0},
        {"flat positive trace qualifies at once", {}, 300, 0},
        {"rising edge of a wave with a negative lobe",
         {{1000, 2000}, {1001, 6000}, {1002, 10000}, {1003, 6000}, {1500, -12000}},
         0,
         1001},
        {"negative lobe first", {{699, -3000}, {700, -5000}, {701, -9000}, {1500, 10000}}, 0, 700},
        {"wave at the last sample over a raised baseline", {{2047, 8000}}, 100, 2047},
        // The negative peak starts at 0: a baseline of exactly 0 lies below
        // the mean by more than half of that range.
        {"zero baseline under a positive-only wave", {{1000, 9000}}, 0, 0},
        {"offset trace measured from its mean", {{899, 1150}, {900, 1250}, {901, 1400}}, 1000, 900},
    };
    for (const auto& c : cases) {
        auto x = window(c.base);
        for (auto [i, v] : c.samples)
            x[std::size_t(i)] = v;
        EXPECT_EQ(ts::onsetIndex(x.data()), c.k) << c.name;
    }
}

TEST(TraceSearch, AllNegativeTraceMeasuresItsPositiveHalfFromZero)
{
    // Both peaks start at 0, so a trace wholly below zero has 0 as its
    // largest value; a single deep sample sets the negative half.
    auto x = window(-1000);
    // The mean is −2048600 / 2048 → −1000. Every other sample deviates 0, which neither reaches
    // +500 nor falls to −300, while sample 1200 deviates −600.
    x[1200] = -1600;
    // mean -1000 (truncated), up half = 500, down half = -300: sample 1200 is the first.
    EXPECT_EQ(ts::onsetIndex(x.data()), 1200);
}

TEST(TraceSearch, NewSignalPositionUsesTheOperatorsSteps)
{
    // Each result traces as position + 30 × 10 − 2 × k, for example 53111 + 300 − 0 = 53411.
    EXPECT_EQ(ts::signalPositionFor(53111, 10, 0), 53411);
    EXPECT_EQ(ts::signalPositionFor(8800, 10, 1980), 8800 + 300 - 3960);
    // 4007 + 30 − 4094 = −57, a negative result.
    EXPECT_EQ(ts::signalPositionFor(4007, 1, 2047), 4007 + 30 - 4094); // below 0: validation raises it
}

// ---------------------------------------------------------------- cells

TEST(TraceCells, AtLeastEightCellsAndNothingInNarrowAreas)
{
    // Asking for 3 cells still yields 8, each 1000 / 8 − 3 = 122 wide. With 8 cells, a width of 99
    // is too narrow to draw and 100 is enough.
    const auto l = tc::layoutCells(0, 0, 1000, 400, 3);
    EXPECT_EQ(l.count, 8);
    EXPECT_EQ(l.cellWidth, 1000 / 8 - 3);
    EXPECT_TRUE(l.drawable);
    EXPECT_FALSE(tc::layoutCells(0, 0, 99, 400, 8).drawable);
    EXPECT_TRUE(tc::layoutCells(0, 0, 100, 400, 8).drawable);

    const auto w = tc::layoutCells(0, 0, 1000, 400, 16);
    EXPECT_EQ(w.count, 16);
    EXPECT_EQ(w.cellWidth, 59);        // 1000 / 16 - 3
    // A cell starts 2 past its boundary at i × 1000 / 16, truncated. Its separator spans one unit
    // either side of that boundary: 61 and 63 around 62.
    EXPECT_EQ(w.cellX(0), 2);
    EXPECT_EQ(w.cellX(15), 937 + 2);   // 15 × 1000 / 16 = 937
    EXPECT_EQ(w.separatorLeft(1), 61); // 62 - 1
    EXPECT_EQ(w.separatorRight(1), 63);
}

TEST(TraceCells, SamplesDrawnWithAndWithoutResampling)
{
    // Without resampling, at most height − 10 = 290 samples are drawn. With resampling, all of
    // them are drawn if any room is left. Heights of 10 and 8 leave none.
    EXPECT_EQ(tc::drawnSamples(512, 300, false), 290);
    EXPECT_EQ(tc::drawnSamples(100, 300, false), 100);
    EXPECT_EQ(tc::drawnSamples(512, 300, true), 512);
    // Resampled rows scale by 290 / 512: 511 × 290 / 512 = 289.4, truncated to 289.
    EXPECT_EQ(tc::curveY(511, 512, 300, true), 289); // 511 × 290 / 512
    EXPECT_EQ(tc::curveY(256, 512, 300, true), 145);
    EXPECT_EQ(tc::curveY(200, 512, 300, false), 200);
    EXPECT_EQ(tc::drawnSamples(512, 10, false), 0);
    EXPECT_EQ(tc::drawnSamples(512, 8, true), 0);

    std::vector<std::int16_t> s(512, 0);
    std::vector<tc::Point> pts;
    // Zero samples sit in the middle column of a 40-wide cell, and the last of 512 resampled
    // points lands on row 289.
    tc::curvePoints(s.data(), 512, 40, 300, true, pts);
    ASSERT_EQ(pts.size(), 512u);
    EXPECT_EQ(pts.back(), (tc::Point{20, 289}));
}

TEST(TraceCells, CurveColumnSpansTheCell)
{
    // The full int16 range spans columns 0 to width − 1, and 0 maps to width / 2.
    EXPECT_EQ(tc::curveX(0, 40), 20);
    EXPECT_EQ(tc::curveX(-32768, 40), 0);
    EXPECT_EQ(tc::curveX(32767, 40), 39);
    EXPECT_EQ(tc::curveX(16384, 41), 30); // 1.5 × 41 × 0.5 = 30.75
}

TEST(TraceCells, MaximumLineAndDcValue)
{
    std::vector<std::int16_t> alt(64);
    for (std::size_t i = 0; i < alt.size(); ++i)
        alt[i] = i % 2 ? 0 : -1;
    // The 32 values of −1 sum to −32, and −32 / 64 truncates to 0. With no sample above 0, the
    // maximum row is 0.
    EXPECT_EQ(tc::dcValue(alt.data(), 64), 0); // -0.5 truncates toward zero
    EXPECT_EQ(tc::maximumRow(alt.data(), 64, 300, false), 0);

    std::vector<std::int16_t> s(400, 0);
    s[0] = 30000; // sample 0 is not looked at
    s[50] = 900;
    s[70] = 900;  // equal: the first stays
    s[350] = 5000; // beyond the 290 drawn rows
    EXPECT_EQ(tc::maximumRow(s.data(), 400, 300, false), 50);
    // Resampled, every sample is drawn and rows are scaled.
    EXPECT_EQ(tc::maximumRow(s.data(), 400, 300, true), 350 * 290 / 400);
    // 36800 / 400 = 92, and sample 0 counts here even though the maximum search skips it.
    EXPECT_EQ(tc::dcValue(s.data(), 400), (30000 + 900 + 900 + 5000) / 400);
    // The DC value covers the whole trace, whatever part is drawn.
    std::vector<std::int16_t> tail(600, 0);
    tail[599] = 6000;
    EXPECT_EQ(tc::dcValue(tail.data(), 600), 10);
}

TEST(TraceCells, TraceViewChoiceAndCross)
{
    // With the first flag set, the result is the last of the 5 traces, or none when there are 0.
    // Otherwise the given index is used only if it lies in 0..4.
    EXPECT_EQ(tc::traceViewIndex(true, 5, 2), std::optional<std::size_t>(4));
    EXPECT_EQ(tc::traceViewIndex(true, 0, 2), std::nullopt);
    EXPECT_EQ(tc::traceViewIndex(false, 5, 2), std::optional<std::size_t>(2));
    EXPECT_EQ(tc::traceViewIndex(false, 5, 5), std::nullopt);
    EXPECT_EQ(tc::traceViewIndex(false, 5, -1), std::nullopt);

    // 300 × 512 / 600 = 256.
    const auto c = tc::mouseCross(false, 512, 300, 600, 40, 400); // v = 256
    EXPECT_TRUE(c.shown);
    EXPECT_EQ(c.x, 20);
    EXPECT_EQ(c.y, 256);
    EXPECT_FALSE(tc::mouseCross(true, 512, 300, 600, 40, 400).shown);
    // An extent of 0 shows no cross.
    EXPECT_FALSE(tc::mouseCross(false, 512, 300, 0, 40, 400).shown);
    // 590 × 512 / 600 = 503.46, truncated to 503.
    EXPECT_FALSE(tc::mouseCross(false, 512, 590, 600, 40, 400).shown); // 503 is below the text room
}
