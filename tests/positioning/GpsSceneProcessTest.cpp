// delva-gps-sim walking the profiles of a survey scene, read by delva gps on
// a pseudo-terminal and turned back into the scene's grid.
#include "Geodesy.h"
#include "GpsSimProcess.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using delva::test::TempDir;
using Sim = delva::test::GpsSimProcess;

// Full path of a built program in the test binary folder; every command line in this file is run
// through it.
std::string bin(const std::string& name)
{
    return (delva::test::binDir() / name).string();
}

namespace {

struct GridFix {
    double east = 0, north = 0;
    std::string course;
};

// The RMC lines of `delva gps` in metres from the scene's origin.
std::vector<GridFix> readFixes(const std::string& port, double originE, double originN)
{
    std::vector<GridFix> out;
    // Runs `delva gps` on the simulator's port to completion and keeps only lines that begin with
    // "rmc "; any other output line is skipped.
    for (const std::string& l : delva::test::runShell(bin("delva") + " gps --port " + port).lines) {
        if (l.rfind("rmc ", 0) != 0)
            continue;
        std::istringstream in(l);
        std::string tok;
        double lat = 0, lon = 0;
        GridFix f;
        // Tokens are read as key=value pairs in any order; a line without lat= or lon= keeps 0 for
        // that value and still becomes a fix.
        while (in >> tok) {
            if (tok.rfind("lat=", 0) == 0)
                lat = std::stod(tok.substr(4));
            else if (tok.rfind("lon=", 0) == 0)
                lon = std::stod(tok.substr(4));
            else if (tok.rfind("course=", 0) == 0)
                f.course = tok.substr(7);
        }
        // UTM minus the scene origin gives metres east and north, so a fix exactly at the origin
        // reads 0, 0.
        const geo::Utm u = geo::ToUtm(lat, lon);
        f.east = u.easting - originE;
        f.north = u.northing - originN;
        out.push_back(f);
    }
    return out;
}

// Both profiles move at 1 m/s, so at 20 Hz each epoch is 5 cm; the error test below shows the
// field after the course is the speed.
const char* const kScene = "delva-scene 1\n"
                           "origin utm 32N 597000 6643000\n"
                           "transit 1\n"
                           "profile out 0 0 90 1 4\n"  // east for 4 s
                           "profile back 4 1 270 1 4\n"; // after 1 s of transit, west

TEST(GpsSceneProcess, PositionsFollowTheProfileLine)
{
    TempDir dir;
    const std::string scene = (dir / "site.scene").string();
    std::ofstream(scene) << kScene;
    // Without a start time the walk begins with the first epoch: epoch e is
    // e / 20 s and e * 5 cm along the first profile.
    Sim sim("--scene " + scene + " --rate 20 --count 20");
    ASSERT_FALSE(sim.path().empty());
    const auto fixes = readFixes(sim.path(), 597000.0, 6643000.0);
    ASSERT_EQ(fixes.size(), 20u);
    for (std::size_t e = 0; e < fixes.size(); ++e) {
        // Epoch 10 is 0.5 s in, so it is expected 0.5 m east, within 3 mm.
        EXPECT_NEAR(fixes[e].east, 0.05 * double(e), 0.003) << e;
        EXPECT_NEAR(fixes[e].north, 0.0, 0.003) << e;
        EXPECT_EQ(fixes[e].course, "90") << e;
    }
}

TEST(GpsSceneProcess, AStartTimeInThePastPutsTheWalkOnALaterProfile)
{
    TempDir dir;
    const std::string scene = (dir / "site.scene").string();
    std::ofstream(scene) << kScene;
    // Six seconds into the walk: one second along the way back.
    const double start =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 6.0;
    char startText[64];
    std::snprintf(startText, sizeof startText, "%.3f", start);
    Sim sim("--scene " + scene + " --rate 20 --count 10 --scene-start " + startText);
    ASSERT_FALSE(sim.path().empty());
    const auto fixes = readFixes(sim.path(), 597000.0, 6643000.0);
    ASSERT_EQ(fixes.size(), 10u);
    // The bounds are loose because the process starts a little after `start`. The 10 epochs cover
    // 0.5 s westward, so the last fix is still well east of 0.5.
    EXPECT_LT(fixes.front().east, 3.05);
    EXPECT_GT(fixes.back().east, 0.5);
    for (std::size_t e = 0; e < fixes.size(); ++e) {
        EXPECT_NEAR(fixes[e].north, 1.0, 0.003) << e;
        EXPECT_EQ(fixes[e].course, "270") << e;
        if (e > 0) {
            // Consecutive fixes step 5 cm west: 1 m/s divided by 20 epochs per second.
            EXPECT_NEAR(fixes[e - 1].east - fixes[e].east, 0.05, 0.003) << e;
        }
    }
}

TEST(GpsSceneProcess, BadScenesAndClashingOptions)
{
    TempDir dir;
    const std::string scene = (dir / "site.scene").string();
    std::ofstream(scene) << "delva-scene 1\norigin utm 32N 597000 6643000\nprofile a 0 0 0 fast 4\n";
    auto r = delva::test::runShell(bin("delva-gps-sim") + " --scene " + scene);
    EXPECT_EQ(r.status, 2);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], "delva-gps-sim: " + scene + ": line 3: profile SPEED: 'fast' is not a number");

    // Reopening the ofstream truncates the file, so this is the valid scene again.
    std::ofstream(scene) << kScene;
    // --heading together with --scene is refused with status 2, and the message explains what
    // --scene gives.
    r = delva::test::runShell(bin("delva-gps-sim") + " --scene " + scene + " --heading 90");
    EXPECT_EQ(r.status, 2);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_NE(r.lines[0].find("--scene gives the path"), std::string::npos) << r.lines[0];
    // A --scene-start value that is not a number is also refused with status 2.
    r = delva::test::runShell(bin("delva-gps-sim") + " --scene " + scene + " --scene-start soon");
    EXPECT_EQ(r.status, 2);
}

} // namespace
