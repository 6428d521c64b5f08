// The map in the main window: Ctrl+F4 swaps it with the views (only with GPS
// positioning on, back always), its menu comes and goes with it, the swath
// tracks come from the project's coordinate files when it is shown and
// after a stop, RMC records from the GPS reader thread become the marker,
// and the ten settings are stored at exit even when it was never shown.
#include "CDELVA_App.h"
#include "CMainFrame.h"
#include "CMapView.h"
#include "GpsState.h"
#include "LocalCentreFile.h"
#include "LocalTileServer.h"
#include "MapCoverageFeed.h"
#include "MapWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "ProfilePositions.h"
#include "TempDir.h"
#include "ThreadMessages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using guitest::runUntil;

struct Fixture {
    delva::test::TempDir dir{"mapwire"};
    SilentOperatorUi ui;
    MemorySettingsStore* store = new MemorySettingsStore;
    CDELVA_App app{ui, std::unique_ptr<SettingsStore>(store)};
    Fixture()
    {
        app.setSettingsFolder(dir / "settings");
        EXPECT_TRUE(app.InitInstance());
        fs::create_directories(dir / "project");
        app.settings().currentDir = (dir / "project").string();
        // Downloads would go to the real tile server: none in these tests.
        store->setInt("General", "DownloadTiles", 0);
    }
    void writeCor(const std::string& name, int points)
    {
        std::ofstream out(dir / "project" / name, std::ios::binary);
        for (int i = 1; i <= points; ++i)
            out << i << "\t2026-05-01\t10:00:00\t48.1" << i << "\tN\t11.5" << i << "\tE\t500.00\tM\t4\r\n";
    }
};

} // namespace

TEST(MapWiring, CtrlF4SwapsViewsAndMapWithItsMenuAndTracks)
{
    Fixture f;
    std::ofstream(f.dir / "project" / "Site.delva") << "";
    f.writeCor("Site_000.cor", 3);
    f.writeCor("Site_001.cor", 2);
    f.writeCor("Other_000.cor", 4);

    MapWiring wiring(f.app);
    CMainFrame frame(f.app);
    wiring.install(frame);
    frame.resize(900, 700);
    frame.show();
    ASSERT_NE(wiring.view(), nullptr);
    EXPECT_EQ(wiring.view()->objectName(), "MapWindow");
    EXPECT_FALSE(wiring.mapShown());
    EXPECT_FALSE(wiring.view()->isVisible());
    EXPECT_FALSE(wiring.view()->viewMenu()->menuAction()->isVisible());

    // With GPS positioning off Ctrl+F4 does nothing.
    f.app.positioning().gpsOnOff = 0;
    frame.updateCommandStates();
    EXPECT_FALSE(frame.action(cmd::SwapMap)->isEnabled());
    EXPECT_FALSE(frame.action(cmd::MapRefresh)->isEnabled());

    f.app.positioning().gpsOnOff = 1;
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(cmd::SwapMap)->isEnabled());
    frame.action(cmd::SwapMap)->trigger();
    EXPECT_TRUE(wiring.mapShown());
    EXPECT_TRUE(wiring.view()->isVisible());
    EXPECT_FALSE(frame.radargramView()->isVisible());
    EXPECT_TRUE(wiring.view()->viewMenu()->menuAction()->isVisible());
    EXPECT_TRUE(wiring.view()->importGpxAction()->isVisible());
    EXPECT_TRUE(frame.fileMenu()->actions().contains(wiring.view()->importGpxAction()));
    EXPECT_TRUE(frame.action(cmd::MapRefresh)->isEnabled());
    const auto& tracks = wiring.view()->control().swathTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].points.size(), 3u);
    EXPECT_EQ(tracks[1].points.size(), 2u);

    // A stop while the map is shown reads the files again.
    f.writeCor("Site_002.cor", 5);
    f.app.state().measuring = true;
    emit frame.linkTick();
    f.app.state().measuring = false;
    emit frame.linkTick();
    EXPECT_EQ(wiring.view()->control().swathTracks().size(), 3u);

    // Back to the views, also after GPS was switched off meanwhile.
    f.app.positioning().gpsOnOff = 0;
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(cmd::SwapMap)->isEnabled());
    frame.action(cmd::SwapMap)->trigger();
    EXPECT_FALSE(wiring.mapShown());
    EXPECT_TRUE(frame.radargramView()->isVisible());
    EXPECT_FALSE(wiring.view()->viewMenu()->menuAction()->isVisible());
    EXPECT_FALSE(wiring.view()->importGpxAction()->isVisible());
}

// Wherever the map was left (here the other side of the world), a project's
// map opens on its tracks the first time it is shown; after that the view
// the operator chose is kept.
TEST(MapWiring, MapOpensAtTheExtentOfTheProjectsTracks)
{
    Fixture f;
    f.store->setString("General", "LastLatitude", "-33.868800");
    f.store->setString("General", "LastLongitude", "151.209300");
    f.store->setString("General", "ZoomS", "5.000000");
    std::ofstream(f.dir / "project" / "Site.delva") << "";
    f.writeCor("Site_000.cor", 9); // 48.11 .. 48.19 N, 11.51 .. 11.59 E
    f.app.positioning().gpsOnOff = 1;

    MapWiring wiring(f.app);
    CMainFrame frame(f.app);
    wiring.install(frame);
    frame.resize(900, 700);
    frame.show();
    frame.updateCommandStates();
    frame.action(cmd::SwapMap)->trigger();
    ASSERT_TRUE(wiring.mapShown());
    CMapControl& m = wiring.view()->control();
    EXPECT_FALSE(m.followGps());
    for (const GeoPoint& p : m.swathTracks()[0].points) {
        const QPointF s = m.toScreen(p);
        EXPECT_TRUE(QRectF(m.rect()).contains(s)) << p.lat << " " << p.lon;
    }
    EXPECT_GE(m.zoomLevel(), 10); // fitted, not a view of half a continent

    // Moved away by the operator: showing the map again keeps that.
    m.setZoom(3);
    frame.action(cmd::SwapMap)->trigger();
    frame.action(cmd::SwapMap)->trigger();
    EXPECT_EQ(m.zoomLevel(), 3);
    // "Zoom to Project" goes back to the tracks.
    wiring.view()->action(mapcmd::ZoomToProject)->trigger();
    EXPECT_GE(m.zoomLevel(), 10);
}

TEST(MapWiring, RmcRecordsFromTheReaderThreadBecomeTheMarkerWhileShown)
{
    Fixture f;
    f.app.positioning().gpsOnOff = 1;
    GpsShared shared;
    MapWiring wiring(f.app);
    CMainFrame frame(f.app);
    wiring.install(frame);
    frame.show();
    MessagePoster& poster = wiring.gpsPoster(shared);

    const auto postFromThread = [&](double lat, int hemi) {
        {
            std::lock_guard g(shared.lock);
            shared.rmc.status = 1;
            shared.rmc.latitude.valid = 1;
            shared.rmc.latitude.hemisphere = hemi;
            shared.rmc.latitude.signedDegrees = lat;
            shared.rmc.longitude.valid = 1;
            shared.rmc.longitude.signedDegrees = -3.25;
            shared.rmc.course = 271.5;
            shared.rmc.coursePresent = 1;
            shared.rmc.speed = 4.5;
            shared.rmc.speedPresent = 1;
        }
        std::thread t([&] { poster.post(0x807A, reinterpret_cast<std::intptr_t>(&shared.rmc)); });
        t.join();
    };
    // Hidden map: the fix is not drawn.
    postFromThread(-40.5, 2);
    runUntil([] { return false; }, 100);
    EXPECT_FALSE(wiring.view()->control().gpsFix().has_value());

    frame.action(cmd::SwapMap)->trigger();
    ASSERT_TRUE(wiring.mapShown());
    postFromThread(-40.5, 2);
    ASSERT_TRUE(runUntil([&] { return wiring.view()->control().gpsFix().has_value(); }));
    const MapGpsFix fix = *wiring.view()->control().gpsFix();
    EXPECT_TRUE(fix.valid);
    EXPECT_TRUE(fix.hasPosition);
    EXPECT_DOUBLE_EQ(fix.pos.lat, -40.5);
    EXPECT_DOUBLE_EQ(fix.pos.lon, -3.25);
    EXPECT_TRUE(fix.hasCourse);
    EXPECT_DOUBLE_EQ(fix.course, 271.5);
    EXPECT_DOUBLE_EQ(fix.speedKnots, 4.5);
    EXPECT_NEAR(wiring.view()->control().centre().lat, -40.5, 1e-9);

    // Status "V" and a missing longitude.
    RmcRecord r;
    r.status = 2;
    r.latitude.valid = 1;
    r.latitude.signedDegrees = 10;
    const MapGpsFix v = MapWiring::fixFromRmc(r);
    EXPECT_FALSE(v.valid);
    EXPECT_FALSE(v.hasPosition);
    EXPECT_FALSE(v.hasCourse);
    EXPECT_FALSE(v.hasSpeed);
}

TEST(MapWiring, SettingsAreStoredAtExitWhenTheMapWasNeverShown)
{
    Fixture f;
    {
        MapWiring wiring(f.app);
        CMainFrame frame(f.app);
        wiring.install(frame);
        wiring.view()->control().setZoom(9);
    }
    EXPECT_EQ(f.store->getString("General", "ZoomS", ""), "9.000000");
    for (const char* k : {"LastLongitude", "LastLatitude"})
        EXPECT_FALSE(f.store->getString("General", k, "").empty()) << k;
    for (const char* k : {"TileProvider", "DrawScaleBar", "DrawTileOutlines", "DownloadTiles", "UseNextZoomSqueeze",
                          "UsePrevZoomStretch", "DrawCenterCrossHairs"})
        EXPECT_TRUE(f.store->contains("General", k)) << k;
}

// The whole main window with the map swapped in: tiles from a loopback
// server, the project's swath track and the GPS marker.
TEST(MapWiring, MainWindowScreenshotWithTheMap)
{
    Fixture f;
    LocalTileServer server;
    ASSERT_TRUE(server.ok());
    server.fallback = {200, LocalTileServer::png(QColor(236, 232, 222))};
    f.store->setString("General", "TileServer0", server.baseUrl().toStdString());
    f.store->setInt("General", "DownloadTiles", 1);
    f.store->setString("General", "ZoomS", "15.000000");
    f.store->setString("General", "LastLatitude", "48.137000");
    f.store->setString("General", "LastLongitude", "11.575000");
    f.app.positioning().gpsOnOff = 1;
    std::ofstream(f.dir / "project" / "Site.delva") << "";
    {
        std::ofstream out(f.dir / "project" / "Site_000.cor", std::ios::binary);
        for (int i = 1; i <= 30; ++i)
            out << i << "\t2026-05-01\t10:00:00\t" << 48.1340 + i * 0.0002 << "\tN\t" << 11.5700 + i * 0.0003
                << "\tE\t500.00\tM\t4\r\n";
    }
    MapWiring wiring(f.app);
    CMainFrame frame(f.app);
    wiring.install(frame);
    frame.resize(1000, 700);
    frame.show();
    frame.action(cmd::SwapMap)->trigger();
    ASSERT_TRUE(wiring.mapShown());
    ASSERT_EQ(wiring.view()->control().swathTracks().size(), 1u);
    MapGpsFix fix;
    fix.valid = true;
    fix.hasPosition = true;
    fix.pos = {48.1400, 11.5790};
    fix.hasCourse = true;
    fix.course = 35;
    fix.hasSpeed = true;
    fix.speedKnots = 1.8;
    wiring.view()->control().setFollowGps(false);
    wiring.view()->setGpsFix(fix);
    CMapControl& m = wiring.view()->control();
    ASSERT_TRUE(runUntil([&] {
        m.update();
        return m.lastPaint().exact > 0 && m.lastPaint().missing == 0;
    }, 15000));
    const char* a = std::getenv("DELVA_ARTEFACTS");
    std::error_code ec;
    const fs::path folder = a && *a ? fs::path(a) : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "test-artefacts";
    fs::create_directories(folder);
    EXPECT_TRUE(frame.grab().save(QString::fromStdString((folder / "main-window-map.png").string())));
}

// The swath coverage comes with the tracks, and the profile being measured
// grows on the map every few seconds without a stop.
TEST(MapWiring, CoverageGrowsWhileMeasuring)
{
    Fixture f;
    const fs::path project = f.dir / "project";
    std::ofstream(project / "Site.delva") << "";
    ASSERT_EQ(localcentre::Create((project / localcentre::kFileName).string(), LocalCentre{48.1, 11.5, 500}),
              localcentre::CreateResult::Written);
    ProfilePositions live;
    ASSERT_EQ(live.CreatePositionFile((project / "Site_000").string()), 0);
    int trace = 0;
    const auto walk = [&](int traces) {
        for (int i = 0; i < traces; ++i, ++trace) {
            PositionRecord r;
            r.traceNumber = trace + 1;
            r.north = trace * 0.1;
            r.fixQuality = 4;
            live.AppendPosition(r);
        }
        live.Flush();
    };
    walk(50);

    MapWiring wiring(f.app);
    CMainFrame frame(f.app);
    wiring.install(frame);
    frame.show();
    f.app.positioning().gpsOnOff = 1;
    frame.updateCommandStates();
    f.app.state().measuring = true;
    frame.action(cmd::SwapMap)->trigger();
    ASSERT_TRUE(wiring.mapShown());
    const CMapControl& map = wiring.view()->control();
    ASSERT_EQ(map.coverage().swaths.size(), 1u);
    EXPECT_TRUE(map.coverage().swaths[0].live);
    EXPECT_GT(map.coverage().coveredArea, 0.0);
    const auto northmost = [&] {
        double lat = -90;
        for (const GeoPoint& g : map.coverage().swaths[0].outline)
            lat = std::max(lat, g.lat);
        return lat;
    };
    const double before = northmost();

    // 10 m further north: about 0.00009 degrees.
    walk(100);
    ASSERT_TRUE(runUntil([&] {
        emit frame.linkTick();
        return northmost() > before + 0.00008;
    }, int(MapCoverageFeed::kLiveInterval.count()) + 5000));
    EXPECT_TRUE(map.coverage().swaths[0].live);

    // After the stop the profile is no longer the live one.
    live.ClosePositionFiles();
    f.app.state().measuring = false;
    emit frame.linkTick();
    ASSERT_EQ(map.coverage().swaths.size(), 1u);
    EXPECT_FALSE(map.coverage().swaths[0].live);
}
