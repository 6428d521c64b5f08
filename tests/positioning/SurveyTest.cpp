// Tie-in points, point and line features with their code file, and the
// wheel calibration arithmetic and wheel list.
#include "FeatureCodes.h"
#include "Features.h"
#include "ParameterFile.h"
#include "SurveyMeasure.h"
#include "TempDir.h"
#include "TieInPoints.h"
#include "WheelCalibration.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

// Stands in for a GPS or total-station receiver. read() hands back the queued readings in order,
// and a queued nullopt acts as one failed reading. kind() decides which tolerance and which
// no-data message the code under test uses.
class ScriptedSource final : public SurveyPositionSource {
public:
    ScriptedSource(Kind k, std::deque<std::optional<Xyz>> r) : m_kind(k), m_readings(std::move(r)) {}
    Kind kind() const override { return m_kind; }
    std::optional<Xyz> read() override
    {
        // Once the script runs out, every read fails, so an empty deque makes the very first
        // reading fail.
        if (m_readings.empty())
            return std::nullopt;
        auto r = m_readings.front();
        m_readings.pop_front();
        return r;
    }

private:
    Kind m_kind;
    std::deque<std::optional<Xyz>> m_readings;
};

// Wait callback for measure() and setPoint(). Its argument is the requested pause in milliseconds,
// ignored here so the tests never sleep.
const auto kNoWait = [](int) {};
using K = SurveyPositionSource::Kind;

// ---------------------------------------------------------------- tie-in

TEST(TieIn, NextFileNumberFromRawCopies)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int next;
    } cases[] = {
        {"none", {}, 1},
        {"1 and 4", {"Tie_G01.pos.raw", "Tie_G04.pos.raw"}, 5},
        {"exported files do not count", {"Tie_G07.pos", "Tie_G02.pos.raw"}, 3},
        {"99", {"Tie_G99.pos.raw"}, 100},
        {"not a number", {"Tie_Gxx.pos.raw"}, 1},
    };
    // A fresh folder per case keeps one case's files from counting in the next.
    for (const auto& c : cases) {
        TempDir d;
        for (const auto& f : c.files)
            writeFileBytes(d / f, "UNITS:m\r\n");
        // Only raw copies with a numeric group count. The next number is their highest plus one,
        // so G01 and G04 give 5, and exported ".pos" files and "Tie_Gxx" are ignored.
        EXPECT_EQ(nextTieInFileNumber(d.path()), c.next) << c.name;
        // The current group is the next number minus one, but never below 1, so an empty folder
        // (next 1) still reports group 1.
        EXPECT_EQ(tieInGroupFromFolder(d.path()), std::max(1, c.next - 1)) << c.name;
    }
}

TEST(TieIn, MeasureAveragesThreeReadingsWithinTolerance)
{
    TieInLogic t;
    // Rows 1 and 5 already carry IDs 3 and 7, so a newly measured row should get 7 + 1 = 8.
    t.rows[1].id = 3;
    t.rows[5].id = 7;
    // Consecutive x steps of 0.05 and 0.07 are accepted, and the row gets the mean, 30.17 / 3 ≈
    // 10.0567.
    ScriptedSource ok(K::TotalStation, {Xyz{10.00, 5, 1}, Xyz{10.05, 5, 1}, Xyz{10.12, 5, 1}});
    EXPECT_EQ(t.measure(0, ok, kNoWait), "");
    EXPECT_NEAR(t.rows[0].x, (10.00 + 10.05 + 10.12) / 3, 1e-12);
    EXPECT_EQ(t.rows[0].id, 8) << "highest ID plus one";

    // The overall spread here is 0.11, less than the 0.12 accepted above. Yet the single 0.11 step
    // fails, so the check does not rest on the overall spread alone.
    ScriptedSource jump(K::TotalStation, {Xyz{10.00, 5, 1}, Xyz{10.11, 5, 1}, Xyz{10.11, 5, 1}});
    EXPECT_EQ(t.measure(2, jump, kNoWait), kNotExact);
    EXPECT_EQ(t.rows[2].id, 0) << "a failed measurement leaves the row";
    EXPECT_EQ(t.rows[2].x, 0);

    // A 0.2 step in z alone is rejected as well.
    ScriptedSource zJump(K::TotalStation, {Xyz{1, 1, 1}, Xyz{1, 1, 1.2}, Xyz{1, 1, 1.2}});
    EXPECT_EQ(t.measure(2, zJump, kNoWait), kNotExact);

    // One good reading followed by a failed one gives the total-station no-data message.
    ScriptedSource none(K::TotalStation, {Xyz{1, 1, 1}, std::nullopt});
    EXPECT_EQ(t.measure(2, none, kNoWait), kNoTsData);

    int waited = 0;
    // Three readings ask the callback for pauses that add up to 1500 ms, summed through the
    // captured counter.
    ScriptedSource three(K::TotalStation, {Xyz{1, 2, 3}, Xyz{1, 2, 3}, Xyz{1, 2, 3}});
    EXPECT_EQ(t.measure(1, three, [&](int ms) { waited += ms; }), "");
    EXPECT_EQ(waited, 1500);
    EXPECT_EQ(t.rows[1].id, 3) << "an ID is kept";
}

TEST(TieIn, ClearedIdClearsTheRowWhenTheFieldIsLeft)
{
    TieInLogic t;
    t.rows[4] = {5, 1.5, 2.5, 3.5};
    t.rows[6] = {6, 1, 1, 1};
    t.rows[4].id = 0;
    // Zeroing the ID changes nothing by itself. idFieldLeft() then clears the coordinates of row 4
    // and leaves row 6, whose ID is still set.
    t.idFieldLeft();
    EXPECT_EQ(t.rows[4].x, 0);
    EXPECT_EQ(t.rows[4].z, 0);
    EXPECT_EQ(t.rows[6].x, 1);
}

TEST(TieIn, SaveValidatesThenWritesFileAndRawCopy)
{
    TempDir cur, exp;
    TieInLogic t;
    // open() fixes fileNumber from the raw copies in the current folder, and an empty folder gives
    // 1.
    t.open(cur.path());
    EXPECT_EQ(t.fileNumber, 1);
    // Every row still has ID 0, so save refuses and the dialog stays open (close is false).
    auto r = t.save(exp.path(), cur.path());
    EXPECT_FALSE(r.close);
    EXPECT_EQ(r.message, TieInLogic::kNoDataToSave);

    t.rows[1] = {4, 1, 2, 3};
    t.rows[9] = {4, 5, 6, 7};
    // Two rows sharing ID 4 are refused even though their coordinates differ.
    r = t.save(exp.path(), cur.path());
    EXPECT_FALSE(r.close);
    EXPECT_EQ(r.message, TieInLogic::kSameId);

    writeFileBytes(cur / "Tie_G02.pos.raw", "UNITS:m\r\n");
    // fileNumber is read only at open(), so the new G02 raw copy counts after reopening: 2 + 1 =
    // 3.
    t.open(cur.path());
    EXPECT_EQ(t.fileNumber, 3);
    t.rows[1] = {2, 100.25, -20.5, 3.125};
    t.rows[4] = {5, 1, 2, 3};
    const fs::path exportFolder = exp / "Proj_Tomvex";
    // The export subfolder does not exist yet, and the file expected inside it shows that save
    // creates it. Rows 1 and 4 are written in row order, and the empty rows between them are
    // skipped.
    r = t.save(exportFolder, cur.path());
    EXPECT_TRUE(r.close);
    EXPECT_TRUE(r.written);
    // Each file is a "UNITS:m" header followed by "ID x y z" lines with six decimals, every line
    // ending in CRLF.
    const std::string want = "UNITS:m\r\n2 100.250000 -20.500000 3.125000\r\n5 1.000000 2.000000 3.000000\r\n";
    EXPECT_EQ(readFileBytes(exportFolder / "Tie_G03.pos"), want);
    EXPECT_EQ(readFileBytes(cur / "Tie_G03.pos.raw"), want);
    EXPECT_EQ(tieInGroupFromFolder(cur.path()), 3);

    TieInLogic full;
    writeFileBytes(cur / "Tie_G99.pos.raw", "UNITS:m\r\n");
    // G99 makes the next number 100. Save then answers with kRangeMessage and writes no
    // Tie_G100.pos.
    full.open(cur.path());
    full.rows[0] = {1, 1, 1, 1};
    r = full.save(exportFolder, cur.path());
    EXPECT_FALSE(r.close);
    EXPECT_EQ(r.message, TieInLogic::kRangeMessage);
    EXPECT_FALSE(fs::exists(exportFolder / "Tie_G100.pos"));
}

// ---------------------------------------------------------------- features

TEST(FeatureCodesFile, SectionsCodesAndEarlyEnd)
{
    // Section headers start with '#' and match without regard to case. CRLF line ends are
    // accepted.
    auto c = parseFeatureCodes("# points\r\n1 Manhole\r\n# Lines\r\n10 Fence\r\n");
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_EQ(c.points[0].code, 1);
    EXPECT_EQ(c.points[0].name, "Manhole");
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0].code, 10);
    EXPECT_EQ(c.lines[0].name, "Fence");

    // Tabs and spaces between code and name are skipped. The bare "3" ends the whole parse, so "4
    // Tree" and the lines section are never read.
    c = parseFeatureCodes("#POINTS\n2\t \tPost box\n3\n4 Tree\n#LINES\n11 Curb\n");
    ASSERT_EQ(c.points.size(), 1u) << "a bare number ends the reading";
    EXPECT_EQ(c.points[0].name, "Post box");
    EXPECT_TRUE(c.lines.empty());

    // Entries before any known header and under "# other" are ignored. "not a code" there does not
    // end the parse, since 7 is still read.
    c = parseFeatureCodes("5 Outside\n# other\n6 Also outside\nnot a code\n#lines and points\n7 Both\n");
    EXPECT_TRUE(c.lines.empty());
    ASSERT_EQ(c.points.size(), 1u) << "POINTS is checked first";
    EXPECT_EQ(c.points[0].code, 7);

    // A fourteen-digit code still yields an entry; only the count is checked.
    c = parseFeatureCodes("#points\n99999999999999 Huge\n");
    ASSERT_EQ(c.points.size(), 1u);

    // A missing file gives empty lists rather than an error.
    EXPECT_TRUE(readFeatureCodes("/nonexistent/FCODES.TXT").points.empty());
}

TEST(FeatureLines, ThinningKeepsFirstMovedAndLast)
{
    // The two points close to the origin are dropped, and (1, 1) is kept, leaving two points.
    const auto t = thinLine({{0, 0, 0}, {0.03f, 0.01f, 0}, {0.04f, 0.02f, 0}, {1, 1, 0}});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[1].x, 1);
    // The last point lies close to (1, 1) yet is kept because it is last, giving three.
    const auto u = thinLine({{0, 0, 0}, {0.03f, 0.01f, 0}, {0.04f, 0.02f, 0}, {1, 1, 0}, {1.02f, 1.01f, 0}});
    ASSERT_EQ(u.size(), 3u);
    EXPECT_FLOAT_EQ(u[2].x, 1.02f);
    // Moving in x alone is enough to keep a point.
    const auto v = thinLine({{0, 0, 0}, {0.2f, 0.0f, 0}, {0.21f, 0.0f, 5}});
    EXPECT_EQ(v.size(), 3u);
}

TEST(FeatureFiles, SavedFeaturesComeBackAtTheNextOpening)
{
    TempDir cur, exp;
    FeatureCodes codes = parseFeatureCodes("# points\n1 Manhole\n2 Post\n# lines\n10 Fence\n");
    FeaturesLogic f;
    // open() takes the code lists, the current folder and the group number. Nothing is saved for
    // group 4 yet.
    f.open(codes, cur.path(), 4);
    EXPECT_TRUE(f.points.empty());
    // With this list, a selectedPointCode of 1 stores code 2, the "2 Post" entry.
    f.selectedPointCode = 1;
    ScriptedSource ts(K::TotalStation, {Xyz{1, 2, 3}, Xyz{1.05, 2, 3}, Xyz{1.1, 2, 3}});
    EXPECT_EQ(f.setPoint(ts, kNoWait), "");
    ASSERT_EQ(f.points.size(), 1u);
    EXPECT_EQ(f.points[0].code, 2);
    EXPECT_NEAR(f.points[0].p.x, 1.05, 1e-6);

    f.startLine();
    // Before any sample lineState() is -1. A sample raises it to 1, and a failed sample drops it
    // back to -1.
    EXPECT_EQ(f.lineState(), -1);
    f.lineSample(Xyz{0, 0, 0});
    EXPECT_EQ(f.lineState(), 1);
    f.lineSample(std::nullopt);
    EXPECT_EQ(f.lineState(), -1);
    // (0.01, 0.01) is thinned away next to (0, 0), so the saved line keeps just its two end
    // points. The line takes code 10, the only line code.
    f.lineSample(Xyz{0.01, 0.01, 0});
    f.lineSample(Xyz{3, 4, 0.5});
    f.stopLine();
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0].code, 10);
    f.startLine();
    f.lineSample(Xyz{9, 9, 9});
    f.stopLine();
    EXPECT_EQ(f.lines.size(), 1u) << "one sample is no line";

    // The result 2 matches the two export files, points and lines, written for group 4.
    EXPECT_EQ(f.save(exp.path(), cur.path()), 2);
    EXPECT_EQ(readFileBytes(exp / "Points_G04.pos"), "UNITS:m\r\nFCODE=2\r\n1.050000 2.000000 3.000000\r\n");
    EXPECT_EQ(readFileBytes(exp / "Lines_G04.pos"),
              "UNITS:m\r\nFCODE=10\r\n0.000000 0.000000 0.000000\r\n3.000000 4.000000 0.500000\r\n");
    // The raw copy in the current folder holds the same bytes, and it is what open() reads back
    // below.
    EXPECT_EQ(readFileBytes(cur / "Lines_G04.pos.raw"), readFileBytes(exp / "Lines_G04.pos"));

    FeaturesLogic again;
    again.open(codes, cur.path(), 4);
    ASSERT_EQ(again.points.size(), 1u);
    EXPECT_EQ(again.points[0].code, 2);
    ASSERT_EQ(again.lines.size(), 1u);
    EXPECT_EQ(again.lines[0].points.size(), 2u);
    EXPECT_FLOAT_EQ(again.lines[0].points[1].y, 4.0f);

    FeaturesLogic otherGroup;
    otherGroup.open(codes, cur.path(), 5);
    EXPECT_TRUE(otherGroup.points.empty() && otherGroup.lines.empty());

    // The raw copies survive an export folder that cannot be written.
    const fs::path blocked = exp / "file";
    // A plain file sits where a folder would be needed, so blocked/sub cannot be created.
    writeFileBytes(blocked, "x");
    FeaturesLogic g;
    g.open(codes, cur.path(), 6);
    g.points.push_back({1, {5, 5, 5}});
    // No export file is written, so save returns 0, yet the raw copy in the current folder is
    // still written.
    EXPECT_EQ(g.save(blocked / "sub", cur.path()), 0);
    // Reopening shows one point, not two: open() replaces the lists from the raw copies instead of
    // appending.
    g.open(codes, cur.path(), 6);
    EXPECT_EQ(g.points.size(), 1u);
}

TEST(FeaturePoints, ToleranceDependsOnTheSource)
{
    // The x steps between readings are 3.0 and 4.9. They pass for GPS but fail for a total
    // station.
    const std::deque<std::optional<Xyz>> north = {Xyz{1.0, 0, 0}, Xyz{4.0, 0, 0}, Xyz{8.9, 0, 0}};
    FeaturesLogic f;
    ScriptedSource gps(K::Gps, north);
    EXPECT_EQ(f.setPoint(gps, kNoWait), "");
    ScriptedSource ts(K::TotalStation, north);
    EXPECT_EQ(f.setPoint(ts, kNoWait), kNotExact);
    ScriptedSource gpsNone(K::Gps, {});
    EXPECT_EQ(f.setPoint(gpsNone, kNoWait), kNoGpsData);
    ScriptedSource off(K::None, north);
    EXPECT_EQ(f.setPoint(off, kNoWait), "");
    EXPECT_EQ(f.points.size(), 1u) << "no source: nothing happens";
}

TEST(FeatureSelection, CyclesPointsThenLinesThenNone)
{
    FeaturesLogic f;
    f.deleteSelected(); // nothing selected: nothing happens
    f.points = {{1, {}}, {2, {}}};
    f.lines = {{10, {{0, 0, 0}, {1, 1, 1}}}};
    std::vector<int> seen;
    // selection() numbers points from 0 and lines from 1000, then returns to -1 (none) after the
    // last line.
    for (int i = 0; i < 4; ++i) {
        f.selectNext();
        seen.push_back(f.selection());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1000, -1}));
    // From none, two steps select point 1 (code 2). Deleting it removes that point and clears the
    // selection.
    f.selectNext();
    f.selectNext();
    f.deleteSelected();
    EXPECT_EQ(f.points.size(), 1u);
    EXPECT_EQ(f.points[0].code, 1);
    EXPECT_EQ(f.selection(), -1);
    // With one point left, two steps reach the line at 1000, and deleting removes the line.
    f.selectNext();
    f.selectNext();
    f.deleteSelected();
    EXPECT_TRUE(f.lines.empty());
}

TEST(FeaturePlan, ScaleShrinksToFitTheSquare)
{
    PlanScale s;
    // An extent of 1 fits at the largest scale, 70.
    s.fit(1, 1);
    EXPECT_FLOAT_EQ(s.scale, 70);
    s.fit(3, 0); // 3 x 70 = 210 > 157
    EXPECT_FLOAT_EQ(s.scale, 157.0f / 3);
    s.fit(0, -4); // -4 x 52.3 < -158
    EXPECT_FLOAT_EQ(s.scale, 158.0f / 4);
    EXPECT_LE(s.px(3), PlanScale::kLeft + PlanScale::kSize);
    EXPECT_GE(s.py(-4), PlanScale::kTop - 0.001f);
}

// ---------------------------------------------------------------- wheels

class FakeCounter final : public WheelCounterLink {
public:
    // contact sets what connect() returns and value what readCounter() returns, with nullopt as a
    // failed read. starts counts startCounter() calls.
    bool contact = true;
    std::optional<std::int32_t> value;
    int starts = 0;
    bool connect() override { return contact; }
    void startCounter() override { ++starts; }
    std::optional<std::int32_t> readCounter() override { return value; }
};

TEST(WheelCalibration, CountsOverDistance)
{
    // Calibration is counts per metre: 12345 / 10 = 1234.5, and the sign gives the direction. In
    // feet, 3048 counts over 10 ft show 304.800 per foot and are stored as 1000 per metre. A zero
    // distance yields 0.
    struct Case {
        const char* name;
        bool metric;
        std::int32_t count;
        double distance;
        double stored;
        int direction;
        const char* shown;
    } cases[] = {
        {"forward", true, 12345, 10, 1234.5, 1, "1234.500"},
        {"backwards", true, -12345, 10, 1234.5, -1, "-1234.500"},
        {"feet", false, 3048, 10, 1000, 1, "304.800"},
        {"zero distance", true, 500, 0, 0, 1, " 0.000"},
    };
    for (const auto& c : cases) {
        FakeCounter link;
        NewWheelLogic w(c.metric);
        // start() must connect and start the counter before tick() can read it.
        ASSERT_TRUE(w.start(link)) << c.name;
        EXPECT_TRUE(w.counting());
        link.value = c.count;
        w.tick(link);
        w.setDistance(c.distance);
        EXPECT_EQ(w.calibrationText(), c.shown) << c.name;
        const auto r = w.accept();
        EXPECT_FALSE(w.counting());
        EXPECT_NEAR(r.calibration, c.stored, 1e-9) << c.name;
        EXPECT_EQ(r.direction, c.direction) << c.name;
    }
}

TEST(WheelCalibration, NoContactKeepsCountingOff)
{
    FakeCounter link;
    link.contact = false;
    NewWheelLogic w(true);
    // Without contact, start() fails before startCounter() is called, so starts stays 0.
    EXPECT_FALSE(w.start(link));
    EXPECT_FALSE(w.counting());
    EXPECT_EQ(link.starts, 0);
    EXPECT_STREQ(w.unitLabel(), "(meters)");
    EXPECT_STREQ(NewWheelLogic(false).unitLabel(), "(feet)");
    // A failed counter read keeps the last value.
    link.contact = true;
    ASSERT_TRUE(w.start(link));
    link.value = 77;
    w.tick(link);
    link.value.reset();
    w.tick(link);
    EXPECT_EQ(w.wheelValue(), 77);
}

TEST(WheelList, AddDeleteAndLimits)
{
    ParameterFile pf;
    ASSERT_EQ(pf.wheelCount, 3);
    WheelListLogic list(pf);
    EXPECT_EQ(list.names(), (std::vector<std::string>{"Wheel 1", "Wheel 2", "Wheel 3"}));

    // add() appends and returns the new index. The 30-byte name is stored cut to 19 bytes.
    const int i = list.add({"A wheel name of thirty chars!!", 1234.5, -1});
    EXPECT_EQ(i, 3);
    EXPECT_EQ(pf.wheels[3].nameString(), "A wheel name of thi");
    EXPECT_EQ(pf.wheels[3].direction, -1);
    EXPECT_DOUBLE_EQ(pf.wheels[3].calibration, 1234.5);

    // The stored wheel survives the file.
    TempDir d;
    ASSERT_TRUE(pf.save(d / "eeprom.dat"));
    ParameterFile back;
    ASSERT_TRUE(back.load(d / "eeprom.dat", nullptr));
    EXPECT_EQ(back.wheelCount, 4);
    EXPECT_DOUBLE_EQ(back.wheels[3].calibration, 1234.5);
    // A calibrated wheel gives a real trace interval: 0.05 m at 1234.5 counts/m.
    back.selectedWheel = 3;
    const auto tv = triggerValues(back.selectedSet(), back.selectedWheelEntry(), TriggerDistance);
    // 0.05 × 1234.5 = 61.725 counts becomes 61, rounded down, so the interval actually used is 61
    // / 1234.5 ≈ 0.0494 m. The wheel's -1 carries into traceDirection.
    EXPECT_EQ(tv.countsPerTrace, 61u);
    EXPECT_NEAR(tv.actualInterval, 61 / 1234.5, 1e-12);
    EXPECT_EQ(tv.traceDirection, -1);

    // Deleting the last of the list selects the new last.
    EXPECT_EQ(list.remove(3), 2);
    EXPECT_EQ(pf.wheelCount, 3);
    EXPECT_EQ(list.remove(0), 0);
    EXPECT_EQ(list.names(), (std::vector<std::string>{"Wheel 2", "Wheel 3"}));
    // Index -1 removes nothing: it returns -1 and the count stays 2.
    EXPECT_EQ(list.remove(-1), -1);
    EXPECT_EQ(pf.wheelCount, 2);

    // canAdd() turns false at kMaxWheels, and one more add() returns -1.
    while (list.canAdd())
        list.add({"w", 1, 1});
    EXPECT_EQ(pf.wheelCount, kMaxWheels);
    EXPECT_EQ(list.add({"x", 1, 1}), -1);
}

TEST(WheelList, UnicodeNamesAreCutOnCharacterBoundaries)
{
    // 'ß' and 'Ü' take two bytes each, so "Straßenrad-Überma" is exactly 19 bytes and fits.
    EXPECT_EQ(utf8CutBytes("Straßenrad-Übermaß", 19), "Straßenrad-Überma");
    // An 'ä' across byte 19 is left out whole.
    EXPECT_EQ(utf8CutBytes(std::string(18, 'a') + "ä", 19), std::string(18, 'a'));
    // utf8Prefix counts characters rather than bytes: two characters are four bytes here.
    EXPECT_EQ(utf8Prefix("äöü", 2), "äö");
}

} // namespace
