// The small rules of a measurement: standing still, the end point from the
// wheel, the marker settings, profile names.
#include "CDELVA_Doc.h"
#include "MarkerTable.h"
#include "MemorySettingsStore.h"
#include "PositionCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// One case for the stillness check: the step lengths fed in order and the step at which it first
// reports standing still.
struct StillRow {
    const char* name;
    std::vector<double> steps;
    int endsAt; // 1-based step that ends the wait, 0 never
};

class Stillness : public ::testing::TestWithParam<StillRow> {};

// Feeds the steps one at a time and records the first step for which step() returns true. Each row
// builds a fresh check, so no count carries over between rows.
TEST_P(Stillness, ThreeShortStepsInARow)
{
    StillnessCheck c(0.1); // threshold 0.05 m
    int ended = 0;
    // The loop stops at the first true, so steps after that one are never fed.
    for (std::size_t i = 0; i < GetParam().steps.size() && !ended; ++i)
        if (c.step(GetParam().steps[i]))
            ended = int(i) + 1;
    EXPECT_EQ(ended, GetParam().endsAt);
}

// A step of 0.05 m or more restarts the count, so 0.01, 0.02, 0.06, 0.01, 0.02, 0.03 ends only at
// step 6. A negative step, meaning no position, neither counts nor restarts, so the
// NoPositionIsNoStep row ends at its fifth step.
INSTANTIATE_TEST_SUITE_P(
    Table, Stillness,
    ::testing::Values(StillRow{"ThreeShort", {0.01, 0.02, 0.03}, 3},
                      StillRow{"LongStepRestarts", {0.01, 0.02, 0.06, 0.03}, 0},
                      StillRow{"LongStepThenThree", {0.01, 0.02, 0.06, 0.01, 0.02, 0.03}, 6},
                      StillRow{"NoPositionIsNoStep", {0.01, -1.0, 0.02, -1.0, 0.03}, 5},
                      StillRow{"AtThresholdIsNotShort", {0.05, 0.05, 0.05, 0.05}, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// The waiting alert's line: the criterion, how close the latest steps are
// to it, and the time waited.
TEST(Stillness, ProgressSaysWhatTheWaitNeedsAndHowFarItGot)
{
    // Each row gives the steps fed, the seconds waited, the reason shown while no position has
    // come, and the whole expected line.
    struct Row {
        std::vector<double> steps;
        double seconds;
        const char* reason;
        const char* expected;
    } rows[] = {
        {{}, 0.4, "No stattelites. Check line of sight.",
         "Waiting for the system to stand still: 3 position steps in a row shorter than 0.050 m. No position "
         "received yet (No stattelites. Check line of sight.). Waited 0 s."},
        {{-2.0}, 3.0, "", "Waiting for the system to stand still: 3 position steps in a row shorter than 0.050 m. "
                          "No position received yet. Waited 3 s."},
        {{0.01, 0.02}, 4.7, "", "Waiting for the system to stand still: 3 position steps in a row shorter than "
                                "0.050 m. Now 2 of 3 (last step 0.020 m). Waited 4 s."},
        {{0.01, 0.02, 0.06, -2.0}, 61.0, "", "Waiting for the system to stand still: 3 position steps in a row "
                                             "shorter than 0.050 m. Now 0 of 3 (last step 0.060 m). Waited 61 s."},
        {{0.01, 0.02, 0.03}, 5.0, "", "Waiting for the system to stand still: 3 position steps in a row shorter "
                                      "than 0.050 m. Now 3 of 3 (last step 0.030 m). Waited 5 s."},
    };
    // Seconds are cut to whole numbers, so 4.7 shows as 4 s. The reason appears in brackets only
    // when it is non-empty. A negative step after 0.06 leaves 0.060 m as the last step shown.
    for (const Row& row : rows) {
        StillnessCheck c(0.1);
        for (double s : row.steps)
            c.step(s);
        EXPECT_EQ(PositionCapture::ProgressText(c, row.seconds, row.reason), row.expected);
    }
}

// Only the coordinates are set; every other field keeps its default.
PositionRecord at(double n, double e, double h = 0)
{
    PositionRecord r;
    r.north = n;
    r.east = e;
    r.height = h;
    return r;
}

// The last step, from (0,0) to (3,4), is 5 long with direction (0.6, 0.8). The wheel reads 5 at
// that point and 15 at the end, so the end point lies 10 further on: north 9, east 12, with the
// last height.
TEST(EndPoint, ContinuesAlongTheLastDirection)
{
    const std::vector<PositionRecord> path{at(0, 0), at(3, 4, 7)};
    const auto p = PositionCapture::endPoint(path, 5.0, 15.0, 300);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->north, 3 + 10 * 0.6, 1e-9);
    EXPECT_NEAR(p->east, 4 + 10 * 0.8, 1e-9);
    EXPECT_EQ(p->height, 7);
    EXPECT_EQ(p->traceNumber, 300);
    EXPECT_EQ(p->fixQuality, 10);
}

TEST(EndPoint, StandingStillTakesThePreviousPoint)
{
    // The last step has no length and so no direction, and the end point is that position itself.
    const auto p = PositionCapture::endPoint({at(1, 2), at(1, 2, 3)}, 0.0, 1.0, 9);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->north, 1);
    EXPECT_EQ(p->east, 2);
}

TEST(EndPoint, NotComputable)
{
    EXPECT_FALSE(PositionCapture::endPoint({at(0, 0)}, 0.0, 10.0, 1));                 // one position
    EXPECT_FALSE(PositionCapture::endPoint({at(0, 0), at(1, 0)}, 10.0, 10.0, 1));       // wheel not beyond
    EXPECT_FALSE(PositionCapture::endPoint({at(0, 0), at(1, 0)}, 1.0, std::nan(""), 1)); // no calibration
}

// Texts are split at '|', and keys without a text get a single blank. Colours take four bytes per
// key, low byte first: 11 22 33 00 gives 0x00332211, and the lone 0x44 replaces only the first
// byte of key 2's default. The active mask uses bit k-1 for key k, so 0xFFEF, with bit 4 clear,
// turns key 5 off.
TEST(MarkerTable, StoredTextsFillTheirKeysAndTheRestGetABlank)
{
    MemorySettingsStore store;
    store.setString("settings", "Marker Text", "Pipe|Cable|");
    store.setBinary("settings", "Markers", {0x11, 0x22, 0x33, 0x00, 0x44}); // key 1 whole, key 2 one byte
    store.setInt("settings", "Mrk_Active", 0xFFEF); // key 5 off
    MarkerTable t;
    t.read(store);
    EXPECT_EQ(t.key(1).text, "Pipe");
    EXPECT_EQ(t.key(2).text, "Cable");
    for (int k = 3; k <= 9; ++k)
        EXPECT_EQ(t.key(k).text, " ") << k;
    EXPECT_EQ(t.key(1).colour, 0x00332211u);
    EXPECT_EQ(t.key(2).colour, MarkerTable::rgb(0x44, 255, 0)); // the rest of the default stays
    EXPECT_EQ(t.key(3).colour, MarkerTable::rgb(0, 0, 255));
    EXPECT_FALSE(t.active(5));
    EXPECT_TRUE(t.active(4));

    // Saving and reading back must reproduce every key's colour, active flag and text.
    MarkerTable back;
    t.save(store);
    back.read(store);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(back.key(k).colour, t.key(k).colour) << k;
        EXPECT_EQ(back.key(k).active, t.key(k).active) << k;
        EXPECT_EQ(back.key(k).text, t.key(k).text) << k;
    }
}

// A bar in a text is saved as a slash, so the bar-separated list keeps each later text on its own
// key.
TEST(MarkerTable, ABarInACommentDoesNotMoveTheLaterTexts)
{
    MemorySettingsStore store;
    MarkerTable t;
    t.key(2).text = "a|b";
    t.key(3).text = "Pipe";
    t.save(store);
    MarkerTable back;
    back.read(store);
    EXPECT_EQ(back.key(2).text, "a/b");
    EXPECT_EQ(back.key(3).text, "Pipe");
    EXPECT_EQ(back.key(4).text, " ");
}

// The second input has eleven characters taking more than eleven bytes; the cut keeps the first
// ten characters whole.
TEST(MarkerTable, CommentsAreCutAtTenCharactersNotBytes)
{
    EXPECT_EQ(MarkerTable::cutText("0123456789ABC"), "0123456789");
    EXPECT_EQ(MarkerTable::cutText("ÄÖÜäöüßéèàx"), "ÄÖÜäöüßéèà");
    EXPECT_EQ(MarkerTable::cutText("short"), "short");
}

// An empty folder gives 000. A trailing underscore on the base is not doubled, and an empty base
// becomes Profile.
TEST(ProfileNames, NextFreeNumber)
{
    delva::test::TempDir d("names");
    EXPECT_EQ(CDELVA_Doc::NextProfileName(d.path().string(), "Survey"), "Survey_000");
    EXPECT_EQ(CDELVA_Doc::NextProfileName(d.path().string(), "Site_"), "Site_000");
    EXPECT_EQ(CDELVA_Doc::NextProfileName(d.path().string(), ""), "Profile_000");
    for (const char* f : {"Survey_000_A000.rd3", "Survey_004_A003.rd3", "Survey_002_A000.rd3", "Survey_x.rd3",
                          "Survey_009_A000.rad", "Other_050_A000.rd3"})
        std::ofstream(d / f) << "";
    // Only .rd3 files of the form Survey_NNN_ count. Survey_x, the .rad file and the other base
    // are ignored, so the highest number is 4 and the next is 5.
    EXPECT_EQ(CDELVA_Doc::NextProfileName(d.path().string(), "Survey"), "Survey_005");
    std::ofstream(d / "Survey_1000_A000.rd3") << "";
    // The number grows past three digits: 1000 gives 1001.
    EXPECT_EQ(CDELVA_Doc::NextProfileName(d.path().string(), "Survey"), "Survey_1001");
}

} // namespace

namespace {

// Wheel position, counts per trace, traces already stored, and the filler traces expected before
// the trace at that position.
struct FillerRow {
    const char* name;
    std::int64_t position;
    std::uint32_t countsPerTrace;
    int stored;
    int fillers;
};

class Fillers : public ::testing::TestWithParam<FillerRow> {};

TEST_P(Fillers, OneForEveryIntervalPassedWithoutATrace)
{
    const FillerRow& r = GetParam();
    EXPECT_EQ(CDELVA_Doc::FillerTracesBefore(r.position, r.countsPerTrace, r.stored), r.fillers);
}

// With 10 counts per trace and 5 stored, each multiple of 10 from 70 up to the position asks for
// one filler, so 60 needs none and 70 needs one. Zero counts per trace act as one, so 2 through 12
// give 11. A position of two billion is capped at 100000.
INSTANTIATE_TEST_SUITE_P(
    Table, Fillers,
    ::testing::Values(FillerRow{"TwoMissed", 85, 10, 5, 2},        // e = 70 and 80 are <= 85
                      FillerRow{"ExactlyAtTheNext", 70, 10, 5, 1},
                      FillerRow{"InStep", 60, 10, 5, 0},
                      FillerRow{"Backwards", -500, 10, 5, 0},
                      FillerRow{"ZeroCountsPerTrace", 12, 0, 0, 11}, // taken as one count
                      FillerRow{"CorruptCounterIsBounded", 2000000000, 1, 0, 100000}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
