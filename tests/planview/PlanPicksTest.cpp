// Picks in the plan view: each pick lies where the mosaic puts its channel's
// trace (total station, GPS in UTM, wheel line), the pick and the trace and
// channel under a ground point are found, and adding, moving and deleting go
// through PROFILE.picks.csv as the radargram's do.
#include "Geodesy.h"
#include "PlanPicks.h"
#include "ProfileGeoref.h"
#include "SliceFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace slicetest;
using delva::test::TempDir;

// Channel c of trace t on the profile's line, as the geometry says.
PlanPoint onLine(const TestProfile& s, int c, int t)
{
    const double h = s.headingDeg * M_PI / 180.0;
    const double along = (t - 1) * kTraceStep, right = channelRight(c, s.channels);
    return {s.startEast + along * std::sin(h) + right * std::cos(h),
            s.startNorth + along * std::cos(h) - right * std::sin(h)};
}

Pick pickAt(int trace, int channel, const std::string& code, int sample = 40)
{
    Pick p;
    p.trace = trace;
    p.channel = channel;
    p.sample = sample;
    p.code = code;
    return p;
}

void writePicks(const fs::path& base, std::vector<Pick> picks)
{
    PickFile f;
    f.picks = std::move(picks);
    ASSERT_TRUE(f.write(PickFile::pathOf(base.string())));
}

std::vector<Pick> storedPicks(const fs::path& base)
{
    PickFile f;
    EXPECT_TRUE(f.read(PickFile::pathOf(base.string()))) << f.error;
    return f.picks;
}

std::string channelFile(const fs::path& dir, const std::string& name) { return (dir / (name + "_A000.rd3")).string(); }

PlanCrs localCrs()
{
    PlanCrs crs;
    crs.kind = PlanCrs::Kind::Local;
    return crs;
}

} // namespace

// Picks written as `delva pick` writes them (no coordinates needed) sit on
// their channel's trace within a centimetre, whatever placed the profile.
TEST(PlanPicks, PickLiesOnItsChannelsTraceForEverySource)
{
    for (const Positions kind : {Positions::TotalStation, Positions::Gps, Positions::Wheel}) {
        SCOPED_TRACE(int(kind));
        TempDir dir("planpicks");
        TestProfile s;
        s.positions = kind;
        s.headingDeg = kind == Positions::Wheel ? 120.0 : 30.0;
        s.traces = 200;
        writeProfile(dir.path(), s);
        SliceSettings settings;
        settings.wheel = {s.startEast, s.startNorth, s.headingDeg};
        LocalCentre centre;
        PlanCrs crs = localCrs();
        if (kind == Positions::Gps) {
            writeCentre(dir.path());
            centre = {kLat0, kLon0, 100.0};
            crs = PlanGeoref::crsFor(PlanGeoref::Source::Gps, centre);
        }
        const std::vector<std::pair<int, int>> placed = {{60, 0}, {101, 3}, {150, 2}};
        std::vector<Pick> picks;
        for (const auto& [t, c] : placed)
            picks.push_back(pickAt(t, c, "Pipe"));
        writePicks(dir / s.name, picks);

        PlanPicks layer;
        layer.setSurvey({channelFile(dir.path(), s.name)}, crs, settings, ArrayGeometrySettings {});
        ASSERT_EQ(layer.marks().size(), placed.size()) << layer.problems();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto [t, c] = placed[i];
            PlanPoint want = onLine(s, c, t);
            if (kind == Positions::Gps) {
                PositionRecord any;
                any.traceNumber = 1;
                any.fixQuality = 4;
                const auto ll = ProfileGeoref({any}, {}, centre, 0).latLon({want.east, want.north});
                ASSERT_TRUE(ll);
                const geo::Utm u = geo::ToUtm(ll->first, ll->second);
                want = {u.easting, u.northing};
            }
            const PlanPickMark& m = layer.marks()[i];
            EXPECT_EQ(m.pick.trace, t);
            EXPECT_NEAR(m.at.east, want.east, 0.01) << "trace " << t << " channel " << c;
            EXPECT_NEAR(m.at.north, want.north, 0.01) << "trace " << t << " channel " << c;
        }
    }
}

// The pick under a point (the nearest within the radius), and the trace and
// channel nearest a point on a swath, of any profile or of one only.
TEST(PlanPicks, HitTestFindsPicksAndTraces)
{
    TempDir dir("planpicks");
    TestProfile a;
    a.name = "H_001";
    a.headingDeg = 30.0;
    writeProfile(dir.path(), a);
    TestProfile b = a;
    b.name = "H_002";
    b.startEast += 0.6;
    writeProfile(dir.path(), b);
    writePicks(dir / a.name, {pickAt(40, 1, "Void"), pickAt(42, 2, "Pipe")});

    PlanPicks layer;
    layer.setSurvey({channelFile(dir.path(), a.name), channelFile(dir.path(), b.name)}, localCrs(), SliceSettings {},
                    ArrayGeometrySettings {});
    ASSERT_EQ(layer.marks().size(), 2u);

    struct HitCase {
        PlanPoint at;
        double radius;
        std::optional<std::string> code;
    };
    const PlanPoint p40 = onLine(a, 1, 40), p42 = onLine(a, 2, 42);
    for (const HitCase& h : std::vector<HitCase> {
             {p40, 0.05, "Void"},
             {{p40.east + 0.03, p40.north}, 0.05, "Void"},
             {{p42.east - 0.02, p42.north + 0.01}, 0.05, "Pipe"},
             {{p40.east + 0.03, p40.north}, 0.02, std::nullopt},
             {onLine(a, 0, 90), 0.1, std::nullopt},
         }) {
        const auto hit = layer.markAt(h.at, h.radius);
        ASSERT_EQ(hit.has_value(), h.code.has_value()) << h.at.east << " " << h.at.north;
        if (hit) {
            EXPECT_EQ(layer.marks()[*hit].pick.code, *h.code);
        }
    }

    struct TargetCase {
        PlanPoint at;
        std::optional<std::size_t> only;
        std::optional<std::tuple<std::size_t, int, int>> want; // profile, trace, channel
    };
    const auto beside = [](PlanPoint p, double de, double dn) { return PlanPoint {p.east + de, p.north + dn}; };
    for (const TargetCase& c : std::vector<TargetCase> {
             {onLine(a, 3, 77), std::nullopt, std::tuple {std::size_t(0), 77, 3}},
             {beside(onLine(b, 0, 5), 0.004, -0.003), std::nullopt, std::tuple {std::size_t(1), 5, 0}},
             {onLine(b, 2, 100), std::nullopt, std::tuple {std::size_t(1), 100, 2}},
             // B's channel 0 is nearer, but only A's traces are asked for.
             {beside(onLine(b, 0, 50), -0.02, 0), std::size_t(0), std::nullopt},
             // 10 cm to the right of A's outermost channel.
             {beside(onLine(a, 3, 50), 0.1 * std::cos(M_PI / 6), -0.1 * std::sin(M_PI / 6)), std::size_t(0),
              std::tuple {std::size_t(0), 50, 3}},
             // Beyond the far end of the lines, and far beside them.
             {onLine(a, 1, 150), std::nullopt, std::nullopt},
             {beside(onLine(a, 0, 50), -1.0, 0), std::nullopt, std::nullopt},
         }) {
        const auto t = layer.targetAt(c.at, 0.15, c.only);
        ASSERT_EQ(t.has_value(), c.want.has_value()) << c.at.east << " " << c.at.north;
        if (!t)
            continue;
        EXPECT_EQ(t->profile, std::get<0>(*c.want));
        EXPECT_EQ(t->trace, std::get<1>(*c.want));
        EXPECT_EQ(t->channel, std::get<2>(*c.want));
        EXPECT_LT(t->distance, 0.15);
    }
}

// Add at a trace and channel with the sample at the window's middle after the
// channel's direct wave; move to another trace and channel (the sample stays);
// delete. The file holds what `delva pick` added meanwhile, and the time,
// depth and coordinates of every pick as the radargram fills them.
TEST(PlanPicks, AddMoveAndDeleteThroughThePicksFile)
{
    TempDir dir("planpicks");
    TestProfile s;
    s.name = "E_001";
    s.delay = {0, 0, 6, 0}; // channel 2's direct wave comes 6 samples late
    writeProfile(dir.path(), s);
    const fs::path base = dir / s.name;
    PlanPicks layer;
    layer.setVelocity(0.1);
    layer.setSurvey({channelFile(dir.path(), s.name)}, localCrs(), SliceSettings {}, ArrayGeometrySettings {});
    ASSERT_TRUE(layer.marks().empty());

    auto target = layer.targetAt(onLine(s, 2, 30), 0.05);
    ASSERT_TRUE(target);
    // 30 ns after time zero at 0.5 ns per sample: 60 samples after the direct wave.
    const int sample = layer.sampleAt(*target, 30.0);
    EXPECT_EQ(sample, kDirectWave + 6 + 60);
    ASSERT_TRUE(layer.add(*target, sample, "Pipe", "under the kerb")) << layer.error();
    std::vector<Pick> file = storedPicks(base);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].trace, 30);
    EXPECT_EQ(file[0].channel, 2);
    EXPECT_EQ(file[0].sample, 76);
    EXPECT_EQ(file[0].code, "Pipe");
    EXPECT_EQ(file[0].note, "under the kerb");
    EXPECT_NEAR(file[0].timeNs, 76 * kSampleNs, 1e-9);
    EXPECT_NEAR(file[0].depthM, 76 * kSampleNs * 0.1 / 2, 1e-9);
    ASSERT_TRUE(file[0].easting && file[0].northing);
    EXPECT_NEAR(*file[0].easting, onLine(s, 2, 30).east, 0.01);
    EXPECT_NEAR(*file[0].northing, onLine(s, 2, 30).north, 0.01);
    ASSERT_EQ(layer.marks().size(), 1u);

    // Another program adds one meanwhile: the move keeps it.
    file.push_back(pickAt(90, 0, "Cable"));
    writePicks(base, file);
    const auto to = layer.targetAt(onLine(s, 0, 55), 0.05, layer.marks()[0].profile);
    ASSERT_TRUE(to);
    ASSERT_TRUE(layer.move(0, *to)) << layer.error();
    file = storedPicks(base);
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].trace, 55);
    EXPECT_EQ(file[0].channel, 0);
    EXPECT_EQ(file[0].sample, 76);
    EXPECT_EQ(file[0].note, "under the kerb");
    EXPECT_NEAR(*file[0].easting, onLine(s, 0, 55).east, 0.01);
    EXPECT_NEAR(*file[0].northing, onLine(s, 0, 55).north, 0.01);
    EXPECT_EQ(file[1].code, "Cable");
    ASSERT_EQ(layer.marks().size(), 2u);
    EXPECT_NEAR(layer.marks()[0].at.north, onLine(s, 0, 55).north, 0.01);

    const auto cable = layer.markAt(onLine(s, 0, 90), 0.02);
    ASSERT_TRUE(cable);
    ASSERT_TRUE(layer.remove(*cable)) << layer.error();
    file = storedPicks(base);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].code, "Pipe");
    EXPECT_EQ(layer.marks().size(), 1u);
}

// A picks file changed by another program shows at the next refresh; a damaged
// one is named, never overwritten, and the other profiles' picks still show.
TEST(PlanPicks, OthersChangesShowAndDamagedFilesAreLeftAlone)
{
    TempDir dir("planpicks");
    TestProfile a;
    a.name = "R_001";
    writeProfile(dir.path(), a);
    TestProfile b = a;
    b.name = "R_002";
    b.startEast += 0.6;
    writeProfile(dir.path(), b);
    PlanPicks layer;
    layer.setSurvey({channelFile(dir.path(), a.name), channelFile(dir.path(), b.name)}, localCrs(), SliceSettings {},
                    ArrayGeometrySettings {});
    EXPECT_FALSE(layer.refresh());

    writePicks(dir / b.name, {pickAt(20, 1, "Manhole")});
    ASSERT_TRUE(layer.refresh());
    ASSERT_EQ(layer.marks().size(), 1u);
    EXPECT_EQ(layer.marks()[0].profile, 1u);
    EXPECT_NEAR(layer.marks()[0].at.east, onLine(b, 1, 20).east, 0.01);
    EXPECT_FALSE(layer.refresh());

    const std::string damaged = "trace,sample\n1,2\n";
    delva::test::writeFileBytes(PickFile::pathOf((dir / a.name).string()), damaged);
    layer.refresh();
    EXPECT_NE(layer.problems().find("R_001"), std::string::npos) << layer.problems();
    EXPECT_EQ(layer.marks().size(), 1u);
    const auto target = layer.targetAt(onLine(a, 1, 30), 0.05);
    ASSERT_TRUE(target);
    EXPECT_FALSE(layer.add(*target, 40, "Pipe", ""));
    EXPECT_NE(layer.error().find("left as it is"), std::string::npos) << layer.error();
    EXPECT_EQ(delva::test::readFileBytes(PickFile::pathOf((dir / a.name).string())), damaged);

    // A profile of another coordinate system than the mosaic's is not placed.
    PlanCrs utm;
    utm.kind = PlanCrs::Kind::Utm;
    utm.zone = 32;
    layer.setSurvey({channelFile(dir.path(), b.name)}, utm, SliceSettings {}, ArrayGeometrySettings {});
    EXPECT_TRUE(layer.marks().empty());
}
