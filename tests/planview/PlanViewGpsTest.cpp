// The Plan View while the window program measures a simulated survey with a
// GPS receiver: the built-in unit and the GPS emulator walk the same line of
// a scene, the mosaic grows in UTM coordinates along that line, and the
// array's arrow follows the receiver. The screenshot is kept as an artefact.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "GpsSimProcess.h"
#include "GuiTestSupport.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "MainWindowSupport.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PlanCanvas.h"
#include "PlanViewWindow.h"
#include "PlanViewWiring.h"
#include "PositioningWiring.h"
#include "ProjectWiring.h"
#include "SurveySceneOption.h"
#include "TempDir.h"
#include "ViewWiring.h"

#include <QAction>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using delva::test::GpsSimProcess;
using delva::test::TempDir;
using guitest::artefactFolder;
using guitest::pressWhenShown;
using guitest::runUntil;

// One line 4 m north at 0.5 m/s from (597000, 6643000) in UTM zone 32N.
constexpr double kEast = 597000.0, kNorth = 6643000.0, kLength = 4.0;
const char* const kScene = "delva-scene 1\n"
                           "origin utm 32N 597000 6643000\n"
                           "velocity 0.1\n"
                           "antenna 0 0\n"
                           "stand 0\n"
                           "profile L1 0 0 0 0.5 4\n"
                           "pipe -1 2 1 2 0.6 0.1\n";

// The built-in unit's scene is set for the process; the next test must not
// find it.
struct BuiltInScene {
    ~BuiltInScene() { SurveySceneOption::setForBuiltIn(SurveySceneOption{}); }
};

TEST(PlanViewGps, MosaicGrowsAlongTheWalkedLineInUtm)
{
    TempDir dir("plangps");
    const fs::path scene = dir / "line.scene";
    const fs::path startFile = dir / "start";
    std::ofstream(scene) << kScene;

    GpsSimProcess gps({"--scene", scene.string(), "--scene-start", "@" + startFile.string(), "--rate", "10"});
    ASSERT_FALSE(gps.path().empty()) << "delva-gps-sim did not start";

    SurveySceneOption option;
    std::string why;
    ASSERT_TRUE(option.take("--scene", scene.string(), why)) << why;
    ASSERT_TRUE(option.take("--scene-start", "@" + startFile.string(), why)) << why;
    ASSERT_TRUE(option.check(why)) << why;
    BuiltInScene restore;
    SurveySceneOption::setForBuiltIn(option);

    auto store = std::make_unique<MemorySettingsStore>();
    store->setInt("Settings", "GPS_ONOFF", 1);
    store->setString("GPS Set", "Comm. Device", gps.path());
    SilentOperatorUi operatorUi;
    CDELVA_App app(operatorUi, std::move(store));
    ASSERT_TRUE(guitest::startFresh(app, dir.path(), "Walk"));
    ParameterSet& set = app.parameters().selectedSet();
    set.samples = 256;
    set.stacks = 1;
    app.parameters().triggerSource = TriggerDistance;

    // The project's local centre: the scene's origin, as set in the GPS
    // parameters dialog.
    std::ofstream(dir / "project" / "gps_local.csc")
        << "GPS: Center of the Local Coordinate System\n59.91306364667 10.73462982333 96.50000000000\n";

    LinkWiring link(app, true);
    ViewWiring view(app, link);
    PositioningWiring positioning(app, link);
    ProjectWiring projectWiring(app, link.doc());
    PlanViewWiring planView(app, link.doc(), projectWiring, view);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    positioning.install(frame);
    projectWiring.install(frame);
    planView.install(frame);
    // A failed check returns while measuring: stop before the window goes,
    // as the program does when it quits.
    struct StopFirst {
        CDELVA_Doc& doc;
        ~StopFirst()
        {
            if (doc.measuring())
                doc.OnStop();
        }
    } stopFirst{link.doc()};
    guitest::UnexpectedDialogs unexpected(link.measurementUi());
    frame.resize(1100, 750);
    frame.show();

    frame.action(cmd::Connect)->trigger();
    ASSERT_TRUE(app.connected());
    frame.action(cmd::PlanView)->trigger();
    PlanViewWindow* w = planView.window();
    ASSERT_NE(w, nullptr);
    w->resize(700, 700);
    w->setTimeWindow(10.5, 3.0); // the pipe's top at 0.6 m

    pressWhenShown(link.measurementUi(), "Start Measurement");
    frame.updateCommandStates();
    frame.action(cmd::Start)->trigger();
    CDELVA_Doc& doc = link.doc();
    // The start position is read standing still; then the walk begins.
    ASSERT_TRUE(runUntil([&] { return doc.measuring(); }, 30000))
        << (unexpected.seen.empty() ? doc.lastErrorText() : unexpected.seen.front());
    {
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        char text[64];
        std::snprintf(text, sizeof text, "%.3f\n", now + 0.5);
        std::ofstream(startFile.string() + ".new") << text;
        fs::rename(startFile.string() + ".new", startFile);
    }

    const auto snapshot = [&]() -> const PlanViewSnapshot& {
        w->refresh();
        return w->canvas()->snapshot();
    };
    const auto stored = [&doc] {
        const auto& ps = doc.profiles().profiles;
        return ps.empty() ? -1 : ps.front()->tracesStored;
    };
    ASSERT_TRUE(runUntil([&] { return snapshot().traceValues > 0; }, 30000))
        << snapshot().message << " (" << stored() << " traces stored, measuring " << doc.measuring() << ")";
    const long long first = snapshot().traceValues;
    ASSERT_TRUE(runUntil([&] { return snapshot().traceValues > first + 400 && snapshot().arrayKnown; }, 30000))
        << snapshot().traceValues << " " << snapshot().message;
    const PlanViewSnapshot& s = snapshot();
    EXPECT_EQ(s.crs.epsg(), 32632) << s.crs.name();
    EXPECT_TRUE(s.message.empty()) << s.message;
    // The arrow stands on the walked line, between its ends, heading north.
    EXPECT_NEAR(s.array.east, kEast, 0.15);
    EXPECT_GT(s.array.north, kNorth - 0.3);
    EXPECT_LT(s.array.north, kNorth + kLength + 0.3);
    EXPECT_LT(std::min(std::fabs(s.heading), std::fabs(s.heading - 360.0)), 15.0) << s.heading;
    // The mosaic lies around the line: its cells span the array's width
    // across it and reach along it from the start.
    const SliceRaster& r = s.raster;
    ASSERT_GT(r.width, 0);
    EXPECT_LT(r.originEast, kEast - 0.4);
    EXPECT_GT(r.originEast + r.width * r.cell, kEast + 0.4);
    EXPECT_GT(r.originNorth, kNorth + 0.3);
    EXPECT_LT(r.originEast + r.width * r.cell, kEast + 1.5);

    fs::create_directories(artefactFolder());
    EXPECT_TRUE(w->grab().save(QString::fromStdString((artefactFolder() / "plan-view-gps-measuring.png").string())));

    frame.action(cmd::Stop)->trigger();
    ASSERT_TRUE(runUntil([&] { return !doc.measuring(); }, 30000));
    for (const auto& t : unexpected.seen)
        ADD_FAILURE() << "unexpected window: " << t;
}

} // namespace
