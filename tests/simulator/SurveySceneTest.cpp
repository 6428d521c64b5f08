// The survey scene: its file, the walk through it, and the simulated unit's
// traces over what is buried.
#include "CSequenceTables.h"
#include "SimLink.h"
#include "SurveyRun.h"
#include "SurveyScene.h"
#include "SurveySceneOption.h"
#include "SurveyWalk.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

using delva::test::TempDir;

namespace {

const std::string kHead = "delva-scene 1\norigin utm 32N 597000 6643000\n";

struct BadCase {
    bool head; // the lines follow the header and an origin
    const char* text;
    const char* message; // part of the error
};

TEST(SurveyScene, ReadsEveryKindOfLine)
{
    const std::string text = "# a test site\r\n"
                             "delva-scene 1\r\n"
                             "origin geographic 59.9 10.75   # WGS-84\r\n"
                             "altitude 102.5\n"
                             "velocity 0.08\n"
                             "element-spacing 0.08\n"
                             "antenna 0.4 -0.1\n"
                             "transit 3\n"
                             "stand 2.5\n"
                             "\n"
                             "profile P1 0 0 90 0.5 12\n"
                             "profile P2 12 0.6 -90 0.5 12\n"
                             "pipe 6 -5 6 5 0.9 0.16\n"
                             "pipe 1 1 2 2 0.5 0.05 -0.5\n"
                             "void 3 -1 4 1 0.4 0.9\n"
                             "layer 1.5\n"
                             "layer 2.5 0.2 0.01 -0.02\n";
    SurveyScene s;
    std::string error;
    ASSERT_TRUE(parseSurveyScene(text, s, error)) << error;
    EXPECT_EQ(s.originKind, SurveyScene::OriginKind::Geographic);
    EXPECT_DOUBLE_EQ(s.originLatitude, 59.9);
    EXPECT_DOUBLE_EQ(s.altitude, 102.5);
    EXPECT_DOUBLE_EQ(s.velocity, 0.08);
    EXPECT_DOUBLE_EQ(s.elementSpacing, 0.08);
    EXPECT_DOUBLE_EQ(s.antennaForward, 0.4);
    EXPECT_DOUBLE_EQ(s.antennaRight, -0.1);
    EXPECT_DOUBLE_EQ(s.transit, 3.0);
    EXPECT_DOUBLE_EQ(s.stand, 2.5);
    ASSERT_EQ(s.profiles.size(), 2u);
    EXPECT_EQ(s.profiles[1].name, "P2");
    EXPECT_DOUBLE_EQ(s.profiles[1].heading, 270.0); // -90 turned into the compass range
    EXPECT_DOUBLE_EQ(s.profiles[1].start.north, 0.6);
    ASSERT_EQ(s.pipes.size(), 2u);
    EXPECT_DOUBLE_EQ(s.pipes[0].diameter, 0.16);
    EXPECT_DOUBLE_EQ(s.pipes[0].strength, 1.0);
    EXPECT_DOUBLE_EQ(s.pipes[1].strength, -0.5);
    ASSERT_EQ(s.voids.size(), 1u);
    EXPECT_DOUBLE_EQ(s.voids[0].min.north, -1.0);
    EXPECT_DOUBLE_EQ(s.voids[0].bottom, 0.9);
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_DOUBLE_EQ(s.layers[1].slopeNorth, -0.02);

    ASSERT_TRUE(parseSurveyScene(kHead + "profile a 1 2 0 1 5\n", s, error)) << error;
    EXPECT_EQ(s.originKind, SurveyScene::OriginKind::Utm);
    EXPECT_EQ(s.utmZone, 32);
    EXPECT_FALSE(s.southern);
    EXPECT_DOUBLE_EQ(s.originNorthing, 6643000.0);
    EXPECT_LT(s.transit, 0.0); // walked at the next profile's speed
}

TEST(SurveyScene, BadInputNamesTheLineAndTheField)
{
    const BadCase cases[] = {
        {false, "", "the scene is empty"},
        {false, "# only a comment\n\n", "the scene is empty"},
        {false, "profile a 0 0 0 1 5\n", "line 1: a scene starts with the line 'delva-scene 1'"},
        {false, "delva-scene 2\n", "line 1: a scene starts with"},
        {false, "delva-scene 1\nprofile a 0 0 0 1 5\n", "the scene has no origin line"},
        {false, "delva-scene 1\norigin utm 32N 597000 6643000\n", "the scene has no profile line"},
        {false, "delva-scene 1\norigin utm 32X 597000 6643000\n", "line 2: origin ZONE: '32X' is not a UTM zone"},
        {false, "delva-scene 1\norigin utm 61N 597000 6643000\n", "line 2: origin ZONE"},
        {false, "delva-scene 1\norigin utm 32N 597000\n", "line 2: origin takes utm ZONE EASTING NORTHING, found 3 values"},
        {false, "delva-scene 1\norigin lambert 1 2\n", "line 2: origin KIND: 'lambert' is neither utm nor geographic"},
        {false, "delva-scene 1\norigin geographic 91 10\n", "line 2: origin LAT: 91 is outside -80 to 84"},
        {false, "delva-scene 1\norigin geographic 59 10\norigin geographic 59 10\n", "line 3: origin is given twice"},
        {true, "profile a 0 0 0 0 5\n", "line 3: profile SPEED: 0 is outside 0.05 to 10"},
        {true, "profile a 0 0 0 1\n", "line 3: profile takes NAME EAST NORTH HEADING SPEED LENGTH, found 5 values"},
        {true, "profile a/b 0 0 0 1 5\n", "line 3: profile NAME: 'a/b' is not a plain name"},
        {true, "profile a 0 0 0 1 5\nprofile a 1 0 0 1 5\n", "line 4: profile NAME: 'a' names an earlier profile too"},
        {true, "profile a 0 0 0,5 1 5\n", "line 3: profile HEADING: '0,5' is not a number"},
        {true, "profile a 0 0 nan 1 5\n", "line 3: profile HEADING: 'nan' is not a number"},
        {true, "profile a 0 1e999 0 1 5\n", "line 3: profile NORTH: '1e999' is not a number"},
        {true, "profile a 0 0 0 1 5\npipe 0 0 1 1 abc 0.1\n", "line 4: pipe DEPTH: 'abc' is not a number"},
        {true, "profile a 0 0 0 1 5\npipe 0 0 1 1 0.5\n", "line 4: pipe takes EAST1 NORTH1 EAST2 NORTH2 DEPTH DIAMETER"},
        {true, "profile a 0 0 0 1 5\npipe 1 1 1 1 0.5 0.1\n", "line 4: pipe EAST2 NORTH2: the pipe's ends are the same point"},
        {true, "profile a 0 0 0 1 5\npipe 0 0 1 1 0.5 0\n", "line 4: pipe DIAMETER: 0 is outside"},
        {true, "profile a 0 0 0 1 5\nvoid 0 0 1 1 0.8 0.5\n", "line 4: void BOTTOM: the bottom must lie below the top"},
        {true, "profile a 0 0 0 1 5\nvoid 0 0 0 1 0.5 0.8\n", "line 4: void EAST2 NORTH2: the void's corners must differ"},
        {true, "profile a 0 0 0 1 5\nlayer 1 0.2 0.1\n", "line 4: layer takes both slopes or neither"},
        {true, "profile a 0 0 0 1 5\nlayer\n", "line 4: layer takes DEPTH"},
        {true, "profile a 0 0 0 1 5\npipes 0 0 1 1 0.5 0.1\n", "line 4: unknown keyword 'pipes'"},
        {true, "profile a 0 0 0 1 5\nvelocity 0.5\n", "line 4: velocity M_PER_NS: 0.5 is outside 0.01 to 0.3"},
    };
    for (const BadCase& c : cases) {
        const std::string text = c.head ? kHead + c.text : std::string(c.text);
        SurveyScene s;
        s.velocity = 0.2;
        std::string error;
        EXPECT_FALSE(parseSurveyScene(text, s, error)) << text;
        EXPECT_NE(error.find(c.message), std::string::npos) << text << "\n-> " << error;
        EXPECT_DOUBLE_EQ(s.velocity, 0.2) << "a failed read leaves the scene as it was";
    }
    // A NUL byte inside a line.
    SurveyScene s;
    std::string error;
    EXPECT_FALSE(parseSurveyScene(kHead + std::string("profile a 0 0 0 1 5\0\n", 21), s, error));
    EXPECT_NE(error.find("line 3: not text"), std::string::npos) << error;
    // Too large.
    EXPECT_FALSE(parseSurveyScene(kHead + std::string(SurveyScene::kMaxBytes, '#'), s, error));
    EXPECT_NE(error.find("larger than 1 MB"), std::string::npos) << error;
}

TEST(SurveyScene, FilesAndOptions)
{
    TempDir dir;
    const std::string path = (dir.path() / "site.scene").string();
    std::string error;
    SurveyScene s;
    EXPECT_FALSE(loadSurveyScene(path, s, error));
    EXPECT_EQ(error, path + ": cannot be read");
    EXPECT_FALSE(loadSurveyScene(dir.path().string(), s, error)); // a folder
    {
        std::ofstream(path) << kHead << "profile a 0 0 0 1 5\nlayer x\n";
    }
    EXPECT_FALSE(loadSurveyScene(path, s, error));
    EXPECT_EQ(error, path + ": line 4: layer DEPTH: 'x' is not a number");

    SurveySceneOption o;
    EXPECT_FALSE(o.take("--scene", path, error));
    EXPECT_EQ(error, "--scene: " + path + ": line 4: layer DEPTH: 'x' is not a number");
    EXPECT_FALSE(o.take("--scene-start", "yesterday", error));
    EXPECT_FALSE(o.take("--scene-start", "@", error));
    EXPECT_TRUE(o.take("--scene-start", "1797000000.25", error)) << error;
    EXPECT_FALSE(o.check(error));
    EXPECT_EQ(error, "--scene-start needs --scene");
    {
        std::ofstream(path) << kHead << "profile a 0 0 0 1 5\n";
    }
    ASSERT_TRUE(o.take("--scene", path, error)) << error;
    EXPECT_TRUE(o.check(error));
    WalkStart start = o.start();
    EXPECT_DOUBLE_EQ(*start.unixSeconds(), 1797000000.25);

    // One profile of several: the others are left out, and so is standing.
    {
        std::ofstream(path) << kHead << "stand 4\nprofile a 0 0 0 1 5\nprofile b 9 9 90 2 6\n";
    }
    SurveySceneOption one;
    ASSERT_TRUE(one.take("--scene", path, error)) << error;
    ASSERT_TRUE(one.take("--scene-profile", "b", error)) << error;
    ASSERT_TRUE(one.check(error)) << error;
    ASSERT_EQ(one.scene()->profiles.size(), 1u);
    EXPECT_EQ(one.scene()->profiles[0].name, "b");
    EXPECT_DOUBLE_EQ(one.scene()->stand, 0.0);
    SurveySceneOption none;
    ASSERT_TRUE(none.take("--scene-profile", "c", error));
    ASSERT_TRUE(none.take("--scene", path, error));
    EXPECT_FALSE(none.check(error));
    EXPECT_EQ(error, "--scene-profile: the scene has no profile c");

    // The window program's built-in units take the scene of the run.
    SurveySceneOption::setForBuiltIn(o);
    {
        SimulatorAdapterProvider withScene;
        EXPECT_TRUE(withScene.simulator().hasSurvey());
    }
    SurveySceneOption::setForBuiltIn(SurveySceneOption{});
    SimulatorAdapterProvider without;
    EXPECT_FALSE(without.simulator().hasSurvey());
}

TEST(SurveyWalk, AStartFileHoldsTheArrayAtTheStartUntilItSaysWhen)
{
    TempDir dir;
    auto scene = std::make_shared<SurveyScene>();
    std::string error;
    ASSERT_TRUE(parseSurveyScene(kHead + "profile a 0 0 90 1 100\n", *scene, error)) << error;
    const std::string file = (dir.path() / "start").string();
    WalkStart start;
    ASSERT_TRUE(start.parse("@" + file, error)) << error;
    SurveyRun run(scene, start);
    EXPECT_LT(run.walkSeconds(SurveyRun::Clock::now()), 0.0);
    EXPECT_NEAR(run.atNow(SurveyRun::Clock::now()).position.east, 0.0, 1e-9);
    // The walk began ten seconds ago.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f\n", WalkStart::unixNow() - 10.0);
    std::ofstream(file) << text;
    double walked = -1.0;
    for (int i = 0; i < 50 && walked < 0.0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        walked = run.walkSeconds(SurveyRun::Clock::now());
    }
    EXPECT_NEAR(walked, 10.0, 2.0);
    EXPECT_NEAR(run.atNow(SurveyRun::Clock::now()).position.east, walked, 2.0);
}

TEST(SurveyWalk, AStartFileIsReadWhateverDecimalSignTheScriptWrote)
{
    TempDir dir;
    const std::string file = (dir.path() / "start").string();
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"1797491387.732\n", 1797491387.732},
        {"1797491387,732\n", 1797491387.732}, // awk or printf under de_DE
        {"  1797491387\r\n", 1797491387.0},
        {"1797491387,7,32\n", std::nullopt},
        {"1797491387.7,32\n", std::nullopt},
        {"soon\n", std::nullopt},
        {"-5\n", std::nullopt},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::trunc) << c.text;
        WalkStart start;
        std::string error;
        ASSERT_TRUE(start.parse("@" + file, error)) << error;
        const std::optional<double> t = start.unixSeconds();
        ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.text;
        if (t) {
            EXPECT_DOUBLE_EQ(*t, *c.seconds) << c.text;
        }
    }
}

TEST(SurveyWalk, ProfilesInOrderWithTransitsBetween)
{
    SurveyScene s;
    std::string error;
    ASSERT_TRUE(parseSurveyScene(kHead + "transit 2\n"
                                         "profile a 0 0 90 0.5 4\n"  // east, 8 s
                                         "profile b 4 1 270 1 4\n",  // back west, 4 s
                                 s, error))
        << error;
    const SurveyWalk w(s);
    EXPECT_DOUBLE_EQ(w.duration(), 14.0);
    EXPECT_DOUBLE_EQ(w.profileBegins(1), 10.0);
    EXPECT_DOUBLE_EQ(w.profileEnds(0), 8.0);

    struct Case {
        double t, east, north, heading, wheel;
        int profile;
    };
    const Case cases[] = {
        {-5.0, 0.0, 0.0, 90.0, 0.0, -1}, // standing at the first start
        {0.0, 0.0, 0.0, 90.0, 0.0, -1},
        {3.0, 1.5, 0.0, 90.0, 1.5, 0},
        {9.0, 4.0, 0.5, 0.0, 4.0, -1}, // the transit, straight north; the wheel lifted
        {12.0, 2.0, 1.0, 270.0, 6.0, 1},
        {20.0, 0.0, 1.0, 270.0, 8.0, -1}, // standing at the last end
    };
    for (const Case& c : cases) {
        const WalkPose p = w.at(c.t);
        EXPECT_NEAR(p.position.east, c.east, 1e-9) << c.t;
        EXPECT_NEAR(p.position.north, c.north, 1e-9) << c.t;
        EXPECT_NEAR(p.heading, c.heading, 1e-9) << c.t;
        EXPECT_NEAR(p.wheel, c.wheel, 1e-9) << c.t;
        EXPECT_EQ(p.profile, c.profile) << c.t;
        // The wheel reading leads back to the same place on a profile.
        if (c.profile >= 0) {
            const WalkPose q = w.atWheel(c.wheel);
            EXPECT_NEAR(q.position.east, c.east, 1e-9) << c.t;
            EXPECT_NEAR(q.position.north, c.north, 1e-9) << c.t;
        }
    }
    // Standing still a second at each start and end: the walk along the
    // second profile starts 3 s later, and the array stands at its end.
    SurveyScene standing = s;
    standing.stand = 1.0;
    const SurveyWalk ws(standing);
    EXPECT_DOUBLE_EQ(ws.duration(), 18.0);
    EXPECT_DOUBLE_EQ(ws.profileBegins(0), 1.0);
    EXPECT_DOUBLE_EQ(ws.profileBegins(1), 13.0);
    EXPECT_NEAR(ws.at(0.5).position.east, 0.0, 1e-9);
    EXPECT_EQ(ws.at(0.5).speed, 0.0);
    EXPECT_NEAR(ws.at(9.5).position.east, 4.0, 1e-9);
    EXPECT_EQ(ws.at(9.5).profile, -1);
    EXPECT_NEAR(ws.at(14.0).position.east, 3.0, 1e-9);
    EXPECT_NEAR(ws.at(14.0).wheel, 5.0, 1e-9);

    // Right of a pose heading east is south.
    const ScenePoint r = SurveyWalk::offset(w.at(3.0), 0.2, 0.5);
    EXPECT_NEAR(r.east, 1.7, 1e-9);
    EXPECT_NEAR(r.north, -0.5, 1e-9);
}

TEST(SurveyWalk, WithoutAStartTimeTheWalkWaitsForTheFirstAcquisitionStart)
{
    // A single trace half a second before the start (the time-zero search)
    // sees the array at the line's start, and the start's wheel reading 0 is
    // still there.
    auto scene = std::make_shared<SurveyScene>();
    std::string error;
    ASSERT_TRUE(parseSurveyScene(kHead + "profile a 0 0 0 1 5\n", *scene, error)) << error;
    SurveyRun run(scene, WalkStart {});
    const auto t0 = SurveyRun::Clock::now();
    EXPECT_NEAR(run.atNow(t0).position.north, 0.0, 1e-9);
    const auto start = t0 + std::chrono::milliseconds(500);
    EXPECT_NEAR(run.atNow(start).position.north, 0.0, 1e-9);
    run.started(start);
    EXPECT_NEAR(run.atWheel(0.0).position.north, 0.0, 1e-9);
    EXPECT_NEAR(run.wheelSinceStart(start + std::chrono::milliseconds(250)), 0.25, 1e-6);
    EXPECT_NEAR(run.atNow(start + std::chrono::seconds(2)).position.north, 2.0, 1e-6);
}

// The link to the simulated unit with three channels across the array:
// T1R2 on the left, T8R9 in the middle and T15R16 on the right.
struct SurveyLink : SimLink {
    SurveyLink()
    {
        link.pollBudget = 400;
        EXPECT_EQ(link.Connect(true), 1);
        ParameterSet p;
        p.samples = 512;
        p.frequencySteps = 10; // 0.1 ns per sample
        p.signalPosition = 4820; // the direct wave at sample 0
        p.stacks = 16;
        EXPECT_EQ(link.Configure(p, false), 0);
        CSequenceTables tables;
        tables.table(1) = {CSequence(1, {2}), CSequence(8, {9}), CSequence(15, {16})};
        EXPECT_EQ(tables.SendToControlUnit(link, {0, 1, 2}), 0);
    }
    std::map<int, std::vector<std::int16_t>> single()
    {
        EXPECT_EQ(link.SingleTrace(16, 3), 0);
        std::map<int, std::vector<std::int16_t>> out;
        for (DataMessage m; takeMessage(link.ring(), m) == 0;)
            if (m.tag == kv::kTagTrace)
                out[m.index].assign(m.body.begin(), m.body.end());
        return out;
    }
};

// Largest magnitude of samples [from, to] and where it is.
std::pair<int, int> peak(const std::vector<std::int16_t>& x, int from, int to)
{
    int best = 0, at = -1;
    for (int i = from; i <= to && i < int(x.size()); ++i)
        if (std::abs(int(x[std::size_t(i)])) > best) {
            best = std::abs(int(x[std::size_t(i)]));
            at = i;
        }
    return {best, at};
}

TEST(SurveyTraces, APipeShowsAtItsTwoWayTimeUnderTheChannelAboveIt)
{
    // The array stands at the start of a profile heading north; a pipe runs
    // along it under the right-hand channel (0.525 m right of the centre),
    // its top 0.8 m down: 16 ns at 0.1 m/ns.
    auto scene = std::make_shared<SurveyScene>();
    std::string error;
    ASSERT_TRUE(parseSurveyScene(kHead + "profile a 10 20 0 1 5\n"
                                         "pipe 10.525 15 10.525 30 0.8 0.1\n",
                                 *scene, error))
        << error;
    SurveyLink s;
    s.sim().setSurvey(scene);
    const auto traces = s.single();
    ASSERT_EQ(traces.size(), 3u);
    for (const auto& [ch, x] : traces)
        ASSERT_EQ(x.size(), 512u) << ch;

    const auto [right, rightAt] = peak(traces.at(2), 100, 500);
    EXPECT_GT(right, 2500);
    EXPECT_NEAR(rightAt, 160, 4); // the pulse's peak at 16 ns
    // The middle channel sees the pipe's flank later and weaker; the left
    // one, 1.05 m away, nothing near 16 ns.
    const auto [middle, middleAt] = peak(traces.at(1), 100, 500);
    EXPECT_GT(middleAt, rightAt + 10);
    EXPECT_LT(middle, right);
    EXPECT_LT(peak(traces.at(0), 140, 180).first, 600);

    // Without the scene the unit renders its synthetic survey again.
    s.sim().setSurvey(nullptr);
    EXPECT_FALSE(s.sim().hasSurvey());
    EXPECT_NE(s.single().at(2), traces.at(2));
}

TEST(SurveyTraces, EachChannelSeesTheGroundWhereTheProgramsArrayPlacesIt)
{
    // A pipe across the direction of travel, 0.25 m ahead of the array's
    // reference point, its top 0.8 m down (16 ns). The program's array puts
    // channel 0 a quarter metre ahead, channel 1 on the reference point and
    // channel 2 a quarter metre behind: only channel 0 stands over the pipe,
    // whatever the heading.
    std::vector<ChannelPlace> places(3);
    places[0].forward = 0.25;
    places[2].forward = -0.25;
    places[2].right = 0.4;
    for (const double heading : {0.0, 90.0, 180.0, 270.0}) {
        SCOPED_TRACE(heading);
        const double h = heading * M_PI / 180.0;
        const double e = 10.0 + 0.25 * std::sin(h), n = 20.0 + 0.25 * std::cos(h);
        const double re = 3.0 * std::cos(h), rn = -3.0 * std::sin(h);
        char lines[256];
        std::snprintf(lines, sizeof lines, "profile a 10 20 %g 1 5\npipe %.4f %.4f %.4f %.4f 0.8 0.1\n", heading,
                      e - re, n - rn, e + re, n + rn);
        auto scene = std::make_shared<SurveyScene>();
        std::string error;
        ASSERT_TRUE(parseSurveyScene(kHead + lines, *scene, error)) << error;
        SurveyLink s;
        s.sim().setArrayPlaces(places);
        s.sim().setSurvey(scene);
        const auto traces = s.single();
        ASSERT_EQ(traces.size(), 3u);
        const auto [ahead, aheadAt] = peak(traces.at(0), 100, 500);
        EXPECT_GT(ahead, 2500);
        EXPECT_NEAR(aheadAt, 160, 4);
        // The others see it from 0.25 m and 0.5 m along the track: 16.7 and
        // 18.7 ns to the nearest point of its wall.
        EXPECT_NEAR(peak(traces.at(1), 100, 500).second, 167, 4);
        EXPECT_NEAR(peak(traces.at(2), 100, 500).second, 187, 4);
    }
}

TEST(SurveyTraces, AVoidAndALayerReflectWhereTheyLie)
{
    auto scene = std::make_shared<SurveyScene>();
    std::string error;
    ASSERT_TRUE(parseSurveyScene(kHead + "profile a 0 0 0 1 5\n"
                                         "void 0.3 -1 1 1 0.5 0.8\n" // under the right channel only
                                         "layer 1.8 0.6\n",
                                 *scene, error))
        << error;
    SurveyLink s;
    s.sim().setSurvey(scene);
    const auto traces = s.single();
    ASSERT_EQ(traces.size(), 3u);
    // The void's top at 10 ns under the right channel, its bottom 2 ns later
    // (0.3 m of air), reversed; nothing at 10 ns under the left channel.
    const auto [top, topAt] = peak(traces.at(2), 80, 115);
    EXPECT_GT(top, 2500);
    EXPECT_NEAR(topAt, 100, 4);
    EXPECT_LT(peak(traces.at(0), 85, 115).first, 600);
    // The layer at 36 ns under every channel.
    for (int ch = 0; ch < 3; ++ch) {
        const auto [layer, layerAt] = peak(traces.at(ch), 330, 400);
        EXPECT_GT(layer, 700) << ch;
        EXPECT_NEAR(layerAt, 360, 4) << ch;
    }
}

TEST(SurveyTraces, TheWalkTurnsTheWheel)
{
    // The simulated wheel stands still; the scene's walk moves the array, so
    // a distance-triggered measurement still gets its traces.
    auto scene = std::make_shared<SurveyScene>();
    std::string error;
    ASSERT_TRUE(parseSurveyScene(kHead + "profile a 0 0 0 5 100\n", *scene, error)) << error;
    SurveyLink s;
    s.sim().setWheelSpeed(0.0);
    s.sim().setSurvey(scene);
    ASSERT_EQ(s.link.SetTrigger('W'), 0);
    ASSERT_EQ(s.link.SetCountsPerTrace(50), 0); // 5 cm at 1000 counts/m
    ASSERT_EQ(s.link.StartAcquisition(), 0);
    const auto got = s.collect([](const std::vector<DataMessage>& v) { return countTag(v, kv::kTagTrace) >= 30; });
    s.link.StopAcquisition();
    EXPECT_GE(countTag(got, kv::kTagTrace), 30);
    EXPECT_GT(s.sim().state().distanceCounter, 0);
}

} // namespace
