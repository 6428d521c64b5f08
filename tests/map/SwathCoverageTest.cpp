// Swaths from antenna paths and the array geometry; covered, overlapping and
// missed areas of parallel swaths; and a project's coverage from real
// position files.
#include "ArrayGeometry.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "LocalCentreFile.h"
#include "ProfilePositions.h"
#include "ProjectCoverage.h"
#include "SwathCoverage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace {

constexpr double kSpacing = 0.075;
constexpr double kHalfWidth = 0.6; // outermost midpoints 0.6 m left and right

// 17 channels across the array, one spacing apart, from the order's shifts.
ArrayGeometry lineArray(double antennaForward = 0, double antennaRight = 0)
{
    ChannelOrderTable order;
    order.setChannelCount(17);
    for (int i = 0; i < 17; ++i)
        order.rows[std::size_t(i)].xShift = float(-kHalfWidth + i * kSpacing);
    ArrayGeometrySettings s;
    s.antennaForward = antennaForward;
    s.antennaRight = antennaRight;
    return ArrayGeometry(CSequenceTables(), order, s);
}

// A straight line `length` m long starting at `start`, heading `heading`
// radians clockwise from north, one position every 0.1 m.
std::vector<coverage::Sample> line(PlanPoint start, double heading, double length)
{
    std::vector<coverage::Sample> out;
    for (double d = 0; d <= length + 1e-9; d += 0.1)
        out.push_back({start.east + d * std::sin(heading), start.north + d * std::cos(heading)});
    return out;
}

} // namespace

TEST(SwathCoverage, SwathFollowsTheOutermostMidpointsAndTheAntennaOffset)
{
    // The antenna sits 1 m ahead of the reference point: the array trails it.
    const ArrayGeometry g = lineArray(1.0, 0.0);
    EXPECT_NEAR(coverage::channelSpacing(g), kSpacing, 1e-6);
    const coverage::Swath s = coverage::buildSwath(line({0, 0}, 0, 10), g);
    ASSERT_FALSE(s.left.empty());
    EXPECT_NEAR(s.left.front().east, -kHalfWidth, 1e-6);
    EXPECT_NEAR(s.right.front().east, kHalfWidth, 1e-6);
    EXPECT_NEAR(s.left.front().north, -1.0, 1e-6);
    EXPECT_NEAR(s.right.back().north, 9.0, 1e-6);
    EXPECT_NEAR(s.length, 10.0, 1e-6);

    // Heading east: left is north of the path.
    const coverage::Swath e = coverage::buildSwath(line({0, 0}, std::numbers::pi / 2, 10), lineArray());
    EXPECT_NEAR(e.left[5].north, kHalfWidth, 1e-6);
    EXPECT_NEAR(e.right[5].north, -kHalfWidth, 1e-6);

    // A receiver standing still gives one cross-section, not a smear.
    std::vector<coverage::Sample> still(50, {3, 4});
    EXPECT_EQ(coverage::buildSwath(still, g).left.size(), 1u);
}

struct Layout {
    const char* name;
    double offset;       // distance between the two paths, m
    double heading;      // degrees
    int gaps;            // gaps wider than one spacing
    double gapWidth;     // m, when there is one
    double overlapWidth; // m of overlap across the swaths
};

class TwoSwaths : public ::testing::TestWithParam<Layout> {};

TEST_P(TwoSwaths, AreasGapsAndOverlaps)
{
    const Layout& c = GetParam();
    const ArrayGeometry g = lineArray();
    const double h = c.heading * std::numbers::pi / 180;
    const double length = 20;
    // The second path lies `offset` to the right of the first.
    const PlanPoint second{c.offset * std::cos(h), -c.offset * std::sin(h)};
    std::vector<coverage::Swath> swaths{coverage::buildSwath(line({0, 0}, h, length), g),
                                        coverage::buildSwath(line(second, h, length), g)};
    const coverage::Result r = coverage::analyse(swaths, coverage::channelSpacing(g));
    const double width = 2 * kHalfWidth;
    const double tol = 0.03 * length * width; // a few per cent of one swath

    ASSERT_EQ(int(r.gaps.size()), c.gaps) << c.name;
    EXPECT_NEAR(r.overlapArea, c.overlapWidth * length, tol) << c.name;
    EXPECT_NEAR(r.coveredArea, (2 * width - c.overlapWidth) * length, tol) << c.name;
    if (c.gaps > 0) {
        EXPECT_NEAR(r.gaps[0].width, c.gapWidth, 0.05) << c.name;
        EXPECT_NEAR(r.gapArea, c.gapWidth * length, 0.1 * c.gapWidth * length + 0.1) << c.name;
        EXPECT_FALSE(r.gapEdges.empty());
        // The gap's middle lies between the two swaths.
        const PlanPoint mid{(width / 2 + c.gapWidth / 2) * std::cos(h) + length / 2 * std::sin(h),
                            -(width / 2 + c.gapWidth / 2) * std::sin(h) + length / 2 * std::cos(h)};
        EXPECT_NEAR(std::hypot(r.gaps[0].centre.east - mid.east, r.gaps[0].centre.north - mid.north), 0, 0.5);
    } else {
        EXPECT_EQ(r.gapArea, 0.0) << c.name;
        EXPECT_TRUE(r.gapEdges.empty()) << c.name;
    }
    EXPECT_GT(r.outlineArea, r.coveredArea - tol);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TwoSwaths,
    ::testing::Values(Layout{"edges touching", 2 * kHalfWidth, 0, 0, 0, 0},
                      Layout{"one channel spacing apart", 2 * kHalfWidth + kSpacing, 0, 0, 0, 0},
                      Layout{"one spacing apart at an angle", 2 * kHalfWidth + kSpacing, 33, 0, 0, 0},
                      Layout{"gap of 0.30 m", 2 * kHalfWidth + 0.30, 0, 1, 0.30, 0},
                      Layout{"gap of 0.42 m at an angle", 2 * kHalfWidth + 0.42, 71, 1, 0.42, 0},
                      Layout{"overlap of 0.25 m", 2 * kHalfWidth - 0.25, 0, 0, 0, 0.25},
                      Layout{"overlap of 0.40 m at an angle", 2 * kHalfWidth - 0.40, 140, 0, 0, 0.40}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(SwathCoverage, SwathsOfDifferentLengthsLeaveTheOpenCornerAsAGap)
{
    // The outline is the hull of all swaths: the second line stops halfway,
    // so the ground beside the first line's second half is missing.
    const ArrayGeometry g = lineArray();
    std::vector<coverage::Swath> swaths{coverage::buildSwath(line({0, 0}, 0, 20), g),
                                        coverage::buildSwath(line({1.2, 0}, 0, 10), g)};
    const coverage::Result r = coverage::analyse(swaths, 0.075);
    ASSERT_EQ(r.gaps.size(), 1u);
    // The triangle between the short line's end and the long line's end.
    EXPECT_NEAR(r.gapArea, 0.5 * 1.2 * 10, 1.0);
    EXPECT_GT(r.gaps[0].centre.north, 10);
}

TEST(SwathCoverage, CoarseGridForALargeSurveyStillMeasuresTheArea)
{
    const ArrayGeometry g = lineArray();
    std::vector<coverage::Swath> swaths;
    for (int i = 0; i < 5; ++i)
        swaths.push_back(coverage::buildSwath(line({i * 1.2, 0}, 0, 400), g));
    const coverage::Result r = coverage::analyse(swaths, 0.075, 200'000);
    EXPECT_GT(r.cell, 0.0125);
    EXPECT_NEAR(r.coveredArea, 5 * 1.2 * 400, 0.03 * 5 * 1.2 * 400);
    EXPECT_NEAR(r.overlapArea, 0, 0.02 * 5 * 1.2 * 400);
}

TEST(SwathCoverage, NothingToMeasure)
{
    const coverage::Result r = coverage::analyse({}, 0.075);
    EXPECT_EQ(r.coveredArea, 0.0);
    EXPECT_TRUE(r.gaps.empty());
    // A single channel: a swath with no area, and no crash.
    ChannelOrderTable order;
    order.setChannelCount(1);
    const ArrayGeometry none(CSequenceTables(), order, ArrayGeometrySettings{}, 1);
    ASSERT_EQ(none.swathWidth(), 0.0);
    const auto s = coverage::buildSwath(line({0, 0}, 0, 5), none);
    EXPECT_EQ(coverage::analyse({s}, 0.075).coveredArea, 0.0);

    // Broken records (not a number, or far off the planet) are passed over
    // instead of stretching the grid over them.
    auto broken = line({0, 0}, 0, 10);
    broken.insert(broken.begin() + 30, {std::nan(""), 5});
    broken.insert(broken.begin() + 60, {1e300, -1e300});
    const auto b = coverage::buildSwath(broken, lineArray());
    EXPECT_EQ(b.left.size(), line({0, 0}, 0, 10).size());
    const coverage::Result rb = coverage::analyse({b}, 0.075);
    EXPECT_NEAR(rb.coveredArea, 1.2 * 10, 0.3);
    EXPECT_LT(rb.cell, 0.02);
}

namespace {

struct Rec {
    int trace;
    double north, east;
    int quality;
};

void writeProfile(const std::filesystem::path& folder, const std::string& name, const std::vector<Rec>& recs)
{
    ProfilePositions p;
    ASSERT_EQ(p.CreatePositionFile((folder / name).string()), 0);
    for (const Rec& r : recs) {
        PositionRecord pr;
        pr.traceNumber = r.trace;
        pr.north = r.north;
        pr.east = r.east;
        pr.fixQuality = std::int16_t(r.quality);
        p.AppendPosition(pr);
    }
    p.ClosePositionFiles();
}

std::vector<Rec> northLine(double east, int quality, int from = 1, int to = 101)
{
    std::vector<Rec> out;
    for (int t = from; t <= to; ++t)
        out.push_back({t, (t - 1) * 0.1, east, quality});
    return out;
}

} // namespace

TEST(ProjectCoverage, ReadsTheProjectsProfilesAndLeavesOutWheelOnly)
{
    delva::test::TempDir dir("cover");
    LocalCentre centre{59.0, 10.0, 0.0};
    ASSERT_EQ(localcentre::Create((dir / localcentre::kFileName).string(), centre),
              localcentre::CreateResult::Written);
    // GPS with RTK, then float for a stretch and a lost fix (a continuous
    // record of quality 0); a wheel-only profile; a profile of another project.
    auto gps = northLine(0, 4);
    for (int i = 40; i < 60; ++i)
        gps[std::size_t(i)].quality = 5;
    gps.insert(gps.begin() + 70, Rec{0, 0, 0, 0});
    writeProfile(dir.path(), "Site_000", gps);
    writeProfile(dir.path(), "Site_001", northLine(1.5, 0)); // total station: no quality
    std::vector<Rec> wheel;
    for (int t = 1; t <= 50; ++t)
        wheel.push_back({t, 0, (t - 1) * 0.1, 11});
    writeProfile(dir.path(), "Site_002", wheel);
    writeProfile(dir.path(), "Other_000", northLine(5, 4));

    EXPECT_EQ(ProjectCoverage::profilesOf(dir.path(), "Site"),
              (std::vector<std::string>{"Site_000", "Site_001", "Site_002"}));
    ProjectCoverage pc;
    const MapCoverage& m = pc.update(dir.path(), "Site", lineArray(), "Site_001");
    ASSERT_EQ(m.swaths.size(), 2u);
    EXPECT_EQ(m.notPlaced, 0);
    EXPECT_EQ(m.swaths[0].name, "Site_000");
    EXPECT_FALSE(m.swaths[0].live);
    EXPECT_TRUE(m.swaths[1].live);
    // Placed north of the centre, across 1.2 m.
    ASSERT_GE(m.swaths[0].outline.size(), 4u);
    EXPECT_NEAR(m.swaths[0].outline.front().lat, 59.0, 1e-6);
    EXPECT_LT(m.swaths[0].outline.front().lon, 10.0);

    // The track's classes in order: fixed, float, fixed, none, fixed.
    std::vector<FixClass> runs;
    for (FixClass c : m.swaths[0].fix)
        if (runs.empty() || runs.back() != c)
            runs.push_back(c);
    EXPECT_EQ(runs, (std::vector<FixClass>{FixClass::FixedRtk, FixClass::FloatRtk, FixClass::FixedRtk,
                                           FixClass::None, FixClass::FixedRtk}));
    EXPECT_EQ(m.swaths[1].fix.front(), FixClass::TotalStation);

    // 1.5 m between the paths: a 0.3 m gap between the two 1.2 m swaths.
    EXPECT_EQ(m.gapCount, 1);
    EXPECT_NEAR(m.widestGap, 0.3, 0.05);
    EXPECT_NEAR(m.coveredArea, 2 * 1.2 * 10, 0.5);
    EXPECT_FALSE(m.gapEdges.empty());
    EXPECT_EQ(m.surveyOutline.size(), pc.result().outline.size());
}

TEST(ProjectCoverage, TheProfileBeingMeasuredGrows)
{
    delva::test::TempDir dir("cover");
    ASSERT_EQ(localcentre::Create((dir / localcentre::kFileName).string(), LocalCentre{48.0, 11.0, 500.0}),
              localcentre::CreateResult::Written);
    ProfilePositions live;
    ASSERT_EQ(live.CreatePositionFile((dir / "Run_000").string()), 0);
    const auto append = [&](int from, int to) {
        for (const Rec& r : northLine(0, 4, from, to)) {
            PositionRecord pr;
            pr.traceNumber = r.trace;
            pr.north = r.north;
            pr.fixQuality = 4;
            live.AppendPosition(pr);
        }
        live.Flush();
    };
    append(1, 50);
    ProjectCoverage pc;
    const double first = pc.update(dir.path(), "Run", lineArray(), "Run_000").coveredArea;
    EXPECT_NEAR(first, 1.2 * 4.9, 0.2);
    append(51, 151);
    // A record cut short, as while it is being written, is left for later.
    {
        std::ofstream half(dir / "Run_000.cpss", std::ios::binary | std::ios::app);
        half.write("\x01\x02\x03", 3);
    }
    // Swaths only: the outline reaches further, the areas wait.
    const std::size_t shortOutline = pc.coverage().swaths[0].outline.size();
    const MapCoverage& quick = pc.update(dir.path(), "Run", lineArray(), "Run_000", false);
    EXPECT_DOUBLE_EQ(quick.coveredArea, first);
    EXPECT_GE(quick.swaths[0].outline.size(), shortOutline);
    EXPECT_NEAR(quick.swaths[0].outline.back().lat, 48.0, 1e-7); // still starts at the centre
    double north = 0;
    for (const GeoPoint& g : quick.swaths[0].outline)
        north = std::max(north, g.lat);
    EXPECT_GT(north, 48.0 + 14.0 / 111200);
    const MapCoverage& m = pc.update(dir.path(), "Run", lineArray(), "Run_000");
    EXPECT_NEAR(m.coveredArea, 1.2 * 15, 0.4);
    ASSERT_EQ(m.swaths.size(), 1u);
    EXPECT_TRUE(m.swaths[0].live);
    live.ClosePositionFiles();
}

TEST(ProjectCoverage, WithoutALocalCentreAreasAreKeptButNothingIsPlaced)
{
    delva::test::TempDir dir("cover");
    writeProfile(dir.path(), "Site_000", northLine(0, 4));
    writeProfile(dir.path(), "Site_001", northLine(1.2, 4));
    ProjectCoverage pc;
    const MapCoverage& m = pc.update(dir.path(), "Site", lineArray());
    EXPECT_TRUE(m.swaths.empty());
    EXPECT_EQ(m.notPlaced, 2);
    EXPECT_NEAR(m.coveredArea, 2 * 1.2 * 10, 0.5);
    EXPECT_TRUE(m.gapEdges.empty());
    // Nothing there at all.
    EXPECT_TRUE(pc.update(dir / "missing", "Site", lineArray()).empty());
}
