// The map window's commands, its ten settings, GPX import through the menu,
// the GPS marker and a screenshot with a swath track (kept as an artefact).
#include "MapDialogs.h"
#include "MapTestUtil.h"
#include "SwathTracks.h"

#include <QAction>
#include <QBuffer>
#include <QGuiApplication>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <fstream>

namespace fs = std::filesystem;
using namespace maptest;

namespace {

using guitest::artefactFolder;

} // namespace

TEST(MapWindow, ZoomItemsAreCheckedAndTogglesFlipTheirOption)
{
    // Each test builds the view on a fresh temporary folder and an in-memory settings store, so
    // neither settings nor cached tiles carry over between tests; the second argument is the cache
    // root that per-source folders go under.
    delva::test::TempDir dir("mapw");
    MemorySettingsStore store;
    CMapView v(&store, dir / "OSMCtrlApp");
    // Zoom commands are consecutive ids starting at Zoom0, so Zoom0 + 7 is level 7; triggering it
    // both sets the level and checks that item.
    v.action(mapcmd::Zoom0 + 7)->trigger();
    EXPECT_EQ(v.control().zoomLevel(), 7);
    EXPECT_TRUE(v.action(mapcmd::Zoom0 + 7)->isChecked());
    v.action(mapcmd::Zoom18)->trigger();
    EXPECT_EQ(v.control().zoomLevel(), 18);
    EXPECT_TRUE(v.action(mapcmd::Zoom18)->isChecked());
    // The zoom items act as one exclusive group: checking level 18 must clear level 7.
    EXPECT_FALSE(v.action(mapcmd::Zoom0 + 7)->isChecked());
    // Zooming by other means moves the check too.
    v.control().setZoom(3);
    // Calling setZoom on the control, not through an action, still moves the check, so the menu
    // follows the control's zoom and not only its own commands.
    EXPECT_TRUE(v.action(mapcmd::Zoom0 + 3)->isChecked());

    // Each row pairs a command id with the MapSettings flag it flips and that flag's default in an
    // empty store, so one loop covers all eleven toggles.
    struct Toggle {
        int id;
        // A pointer to member, read below as state().*field to get the matching flag from the
        // current settings.
        bool MapSettings::*field;
        bool initially;
    } const toggles[] = {
        {mapcmd::AutoDownload, &MapSettings::downloadTiles, true},
        {mapcmd::DownloadCentreOutwards, &MapSettings::downloadCentreOutwards, true},
        {mapcmd::DrawCenterCrossHairs, &MapSettings::drawCenterCrossHairs, true},
        {mapcmd::DrawScaleBar, &MapSettings::drawScaleBar, true},
        {mapcmd::DrawTileOutlines, &MapSettings::drawTileOutlines, false},
        {mapcmd::AllowDrag, &MapSettings::allowDrag, true},
        {mapcmd::AllowKeyboard, &MapSettings::allowKeyboard, true},
        {mapcmd::AllowMouseZoom, &MapSettings::allowMouseZoom, true},
        {mapcmd::AllowDoubleClickZoom, &MapSettings::allowDoubleClickZoom, true},
        {mapcmd::AllowPrevZoomStretch, &MapSettings::usePrevZoomStretch, true},
        {mapcmd::AllowNextZoomSqueeze, &MapSettings::useNextZoomSqueeze, true},
    };
    // Each toggle is triggered exactly once, so its default must still hold on entry; rows flip
    // independent fields and can be reordered.
    for (const Toggle& t : toggles) {
        QAction* a = v.action(t.id);
        // ASSERT ends the test rather than dereferencing a null action; streaming the id tells
        // which row failed.
        ASSERT_NE(a, nullptr) << t.id;
        EXPECT_EQ(v.control().state().*t.field, t.initially) << t.id;
        EXPECT_EQ(a->isChecked(), t.initially) << t.id;
        // Triggering a checkable action flips its check, and the setting must flip with it.
        a->trigger();
        EXPECT_EQ(v.control().state().*t.field, !t.initially) << t.id;
        EXPECT_EQ(a->isChecked(), !t.initially) << t.id;
    }
    // Every command is in the "&View" menu and in the context menu.
    QStringList texts;
    // Only the texts are compared; Refresh carries its shortcut after a tab in the text, while
    // Goto Coordinates' shortcut is checked separately below.
    for (QAction* a : v.viewMenu()->actions())
        texts << a->text();
    for (const char* t : {"Auto Download Tiles", "Clear Cache", "Refresh\tCtrl+F5", "Refresh Tile", "Map Operations",
                          "Goto Coordinates", "Use the Mapnik map provider", "Allow Next Zoom Squeeze"})
        EXPECT_TRUE(texts.contains(t)) << t;
    EXPECT_EQ(v.action(mapcmd::GotoCoordinates)->shortcut(), QKeySequence("Ctrl+G"));
    // The context menu holds everything in the View menu plus exactly two more entries.
    EXPECT_EQ(v.contextMenu()->actions().size(), v.viewMenu()->actions().size() + 2);
}

TEST(MapWindow, SourceCommandsSwitchCacheFolderAndTheTenSettingsAreStoredAtExit)
{
    delva::test::TempDir dir("mapw");
    MemorySettingsStore store;
    // Provider 7 is not a known source; the checks below show the view falling back to provider 0,
    // Mapnik.
    store.setInt("General", "TileProvider", 7);
    // Zoom and position are stored as text with six decimals and must come back in exactly that
    // form.
    store.setString("General", "ZoomS", "11.000000");
    store.setString("General", "LastLatitude", "-33.868800");
    store.setString("General", "LastLongitude", "151.209300");
    store.setInt("General", "DrawTileOutlines", 1);
    {
        // Never shown.
        CMapView v(&store, dir / "OSMCtrlApp");
        // Must hold before anything else: an unusable cache root leaves the view unavailable, as
        // the next test shows.
        ASSERT_TRUE(v.available());
        EXPECT_EQ(v.control().tileSource().provider, 0);
        EXPECT_TRUE(v.action(mapcmd::UseMapnik)->isChecked());
        // The selected source gets its own subfolder under the cache root, even though the window
        // is never shown.
        EXPECT_TRUE(fs::is_directory(dir / "OSMCtrlApp" / "Mapnik"));
        EXPECT_EQ(v.control().zoomLevel(), 11);
        EXPECT_NEAR(v.control().centre().lat, -33.8688, 1e-9);
        EXPECT_TRUE(v.control().state().drawTileOutlines);
        // Switching source moves the fetcher's cache folder to that source's subfolder and moves
        // the check between the source items.
        v.action(mapcmd::UseCyclemap)->trigger();
        EXPECT_EQ(v.control().tileSource().provider, 1);
        EXPECT_TRUE(v.action(mapcmd::UseCyclemap)->isChecked());
        EXPECT_FALSE(v.action(mapcmd::UseMapnik)->isChecked());
        EXPECT_EQ(v.control().fetcher().cacheFolder(), dir / "OSMCtrlApp" / "Cyclemap");
        EXPECT_TRUE(fs::is_directory(dir / "OSMCtrlApp" / "Cyclemap"));
        // The scale bar goes from its default on to off, so saving at destruction has a changed
        // value to write.
        v.action(mapcmd::DrawScaleBar)->trigger();
    }
    // The settings were written when the view was destroyed at the end of the block; the provider
    // is the last one chosen, 1.
    EXPECT_EQ(store.getInt("General", "TileProvider", -1), 1);
    EXPECT_EQ(store.getString("General", "ZoomS", ""), "11.000000");
    EXPECT_EQ(store.getString("General", "LastLatitude", ""), "-33.868800");
    EXPECT_EQ(store.getString("General", "LastLongitude", ""), "151.209300");
    // DrawScaleBar was toggled, so 0; DrawTileOutlines keeps the 1 it was loaded with.
    EXPECT_EQ(store.getInt("General", "DrawScaleBar", -1), 0);
    EXPECT_EQ(store.getInt("General", "DrawTileOutlines", -1), 1);
    // Settings never touched are still written, each with its default of 1.
    for (const char* k : {"DownloadTiles", "UseNextZoomSqueeze", "UsePrevZoomStretch", "DrawCenterCrossHairs"})
        EXPECT_EQ(store.getInt("General", k, -1), 1) << k;

    // An unknown stored source is written back as the standard one.
    MemorySettingsStore other;
    other.setInt("General", "TileProvider", 7);
    { CMapView v(&other, dir / "OSMCtrlApp"); }
    // Only constructing and destroying a view is enough to rewrite the unknown 7 as 0.
    EXPECT_EQ(other.getInt("General", "TileProvider", -1), 0);
}

TEST(MapWindow, UnusableCacheFolderMakesTheMapUnavailable)
{
    delva::test::TempDir dir("mapw");
    // A plain file sits where a folder is needed, so creating the cache root under it fails.
    std::ofstream(dir / "file") << "x";
    MemorySettingsStore store;
    CMapView v(&store, dir / "file" / "OSMCtrlApp");
    EXPECT_FALSE(v.available());
    // The full reason is streamed on failure to show what the view reported.
    EXPECT_TRUE(v.unavailableReason().contains("cannot be created")) << v.unavailableReason().toStdString();
}

TEST(MapWindow, GpxImportThroughTheCommandRunsOnAWorker)
{
    delva::test::TempDir dir("mapw");
    MemorySettingsStore store;
    CMapView v(&store, dir / "OSMCtrlApp");
    QStringList messages;
    // The sink stands in for a message box; each call appends a title and a detail, so one failure
    // adds two entries.
    v.setMessageSink([&](const QString& t, const QString& d) { messages << t << d; });
    int finished = 0;
    // gpxImported fires once per finished import, whether it succeeded, failed or was cancelled;
    // the counter is what the test waits on.
    QObject::connect(&v, &CMapView::gpxImported, [&](bool) { ++finished; });
    const fs::path bad = dir / "bad.gpx";
    // A GPX 1.0 file is rejected, and the detail message mentions the namespace.
    std::ofstream(bad) << "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"/>";
    QString chosen = QString::fromStdString(bad.string());
    // The chooser captures chosen by reference, so reassigning chosen later picks the next file
    // without a new lambda.
    v.setFileChooser([&] { return chosen; });
    v.importGpxAction()->trigger();
    // runUntil pumps events until the predicate holds or it times out; the import finishes on a
    // worker and reaches the window only through the event loop.
    ASSERT_TRUE(runUntil([&] { return finished == 1; }));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "Failed to import file '" + chosen +
                               "'. Please ensure the file is a valid 1.1 schema GPX file");
    EXPECT_TRUE(messages[1].contains("namespace")) << messages[1].toStdString();
    EXPECT_TRUE(v.control().importedTracks().empty());

    // A day of tracks: the command returns at once with the import under
    // way and shown; the window thread gets the result only when it is done.
    const fs::path good = dir / "walk.gpx";
    {
        std::ofstream out(good);
        out << R"(<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)"
               R"(<wpt lat="47.5" lon="8.25"><name>Gate</name></wpt><trk><trkseg>)";
        // 100000 points keep the worker busy long enough for the in-progress checks; longitude
        // cycles through 500 steps of 1e-5.
        for (int i = 0; i < 100000; ++i)
            out << "<trkpt lat=\"" << 47.51 + i * 1e-6 << "\" lon=\"" << 8.26 + (i % 500) * 1e-5 << "\"/>\n";
        out << "</trkseg></trk></gpx>";
    }
    // Following is switched on so the later check can show that the import turned it off.
    v.control().setFollowGps(true);
    chosen = QString::fromStdString(good.string());
    v.importGpxAction()->trigger();
    // No events have been processed since the trigger, so the worker's result cannot have arrived:
    // importing is true and nothing has been added yet.
    EXPECT_TRUE(v.importing());
    EXPECT_TRUE(v.control().importedTracks().empty());
    const auto* bar = v.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // The progress bar, a child of the view, is visible while the import runs.
    EXPECT_FALSE(bar->isHidden());
    // One import at a time.
    EXPECT_FALSE(v.importGpx(chosen));
    // The longer 30-second timeout allows for parsing the large file.
    ASSERT_TRUE(runUntil([&] { return finished == 2; }, 30000));
    EXPECT_FALSE(v.importing());
    // A successful import adds no messages.
    EXPECT_EQ(messages.size(), 2);
    ASSERT_EQ(v.control().importedTracks().size(), 1u);
    EXPECT_EQ(v.control().importedTracks()[0].points.size(), 100000u);
    // Names are built from the file name plus track and segment numbers, and waypoints are
    // numbered separately.
    EXPECT_EQ(v.control().importedTracks()[0].name, "walk.gpx, Track 1, Track Segment: 1");
    ASSERT_EQ(v.control().waypoints().size(), 1u);
    EXPECT_EQ(v.control().waypoints()[0].name, "walk.gpx, Waypoint 1");
    // The centre lands on latitude 47.51, the first track point's, not the waypoint's 47.5.
    EXPECT_NEAR(v.control().centre().lat, 47.51, 1e-9);
    // Showing what came in is going somewhere: the GPS is no longer followed.
    EXPECT_FALSE(v.control().followGps());
    // Swath tracks replace each other; imported ones stay.
    v.setSwathTracks({{"Swath", {{1, 1}, {2, 2}}}});
    // An empty list clears the swath tracks without touching imported tracks.
    v.setSwathTracks({});
    EXPECT_EQ(v.control().importedTracks().size(), 1u);

    // Cancelled: nothing is added.
    v.importGpxAction()->trigger();
    // Cancelling right after the trigger, before any event is processed, still produces exactly
    // one gpxImported, with no message and no new track.
    v.cancelImport();
    ASSERT_TRUE(runUntil([&] { return finished == 3; }, 30000));
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(v.control().importedTracks().size(), 1u);
}

TEST(MapWindow, GotoCoordinatesDialogTakesDegreesMinutesSeconds)
{
    CGotoCoordinatesDlg dlg;
    // setPosition splits decimal degrees into degrees, minutes and seconds for the fields, and
    // position() rebuilds them: -12.5 is 12° 30' 0" south, -45.25 is 45° 15' 0" west.
    dlg.setPosition({-12.5, -45.25});
    GeoPoint p;
    ASSERT_TRUE(dlg.position(p));
    EXPECT_NEAR(p.lat, -12.5, 1e-9);
    EXPECT_NEAR(p.lon, -45.25, 1e-9);
    dlg.setPosition({52.520008, 13.404954});
    ASSERT_TRUE(dlg.position(p));
    // The looser 1e-6 tolerance allows for rounding in the seconds field.
    EXPECT_NEAR(p.lat, 52.520008, 1e-6);
    EXPECT_NEAR(p.lon, 13.404954, 1e-6);
    // 90° 0' 1" north is past the pole.
    dlg.setPosition({90.0, 0.0});
    auto spins = dlg.findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(spins.size(), 2);
    // The test relies on the second of exactly two double spin boxes being the latitude seconds.
    spins[1]->setValue(1.0); // latitude seconds
    // position() reports false for a latitude past 90°.
    EXPECT_FALSE(dlg.position(p));
    dlg.accept();
    // accept() does not close the dialog as Accepted while the position is invalid.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST(MapWindow, GpsFixMovesTheMapWhenFollowing)
{
    delva::test::TempDir dir("mapw");
    MemorySettingsStore store;
    CMapView v(&store, dir / "OSMCtrlApp");
    MapGpsFix fix;
    fix.valid = true;
    fix.hasPosition = true;
    fix.pos = {46.5, 7.25};
    v.setGpsFix(fix);
    // In a fresh view, following is on, so the first fix with a position moves the centre.
    EXPECT_NEAR(v.control().centre().lat, 46.5, 1e-9);
    v.control().setFollowGps(false);
    fix.pos = {40.0, 1.0};
    v.setGpsFix(fix);
    // With following off, the centre stays put but the fix is still stored.
    EXPECT_NEAR(v.control().centre().lat, 46.5, 1e-9);
    ASSERT_TRUE(v.control().gpsFix().has_value());
    EXPECT_NEAR(v.control().gpsFix()->pos.lat, 40.0, 1e-9);
    // Following again goes to the last fix at once.
    v.control().setFollowGps(true);
    EXPECT_NEAR(v.control().centre().lat, 40.0, 1e-9);
    // A fix without both coordinates leaves the centre alone.
    fix.hasPosition = false;
    // The {0, 0} position must be ignored because hasPosition is false, not taken as a real place.
    fix.pos = {0, 0};
    v.setGpsFix(fix);
    EXPECT_NEAR(v.control().centre().lat, 40.0, 1e-9);
}

// Whatever the operator does to look elsewhere stops following; the
// button, the F key and the menu item resume it.
TEST(MapWindow, LookingElsewhereStopsFollowingTheGps)
{
    delva::test::TempDir dir("mapw");
    MemorySettingsStore store;
    CMapView v(&store, dir / "OSMCtrlApp");
    // Showing the view at a set size gives the mouse events and the follow button real geometry.
    v.resize(400, 300);
    v.show();
    CMapControl& m = v.control();
    m.setZoom(12);
    MapGpsFix fix;
    fix.valid = fix.hasPosition = true;
    const auto sendFix = [&](double lat) {
        fix.pos = {lat, 7.0};
        v.setGpsFix(fix);
    };
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // Keys go straight to the control, where keyboard handling lives.
        QCoreApplication::sendEvent(&m, &press);
    };
    const auto drag = [&] {
        // A 40-pixel left-button drag: press at x 100, move to 140 with the button held, then
        // release.
        for (auto [type, x] : {std::pair{QEvent::MouseButtonPress, 100}, {QEvent::MouseMove, 140},
                               {QEvent::MouseButtonRelease, 140}}) {
            // The changed button is Left on press and release and none on the move; buttons held
            // is Left except after the release.
            QMouseEvent e(type, QPointF(x, 100), QPointF(x, 100), type == QEvent::MouseButtonRelease ? Qt::LeftButton
                          : type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&m, &e);
        }
    };
    // The follow button is found by object name.
    auto* button = m.findChild<QToolButton*>("FollowGps");
    ASSERT_NE(button, nullptr);
    const struct {
        const char* what;
        std::function<void()> lookAway;
        std::function<void()> resume;
    } cases[] = {
        {"drag / button", drag, [&] { button->click(); }},
        {"arrow key / F", [&] { key(Qt::Key_Left); }, [&] { key(Qt::Key_F); }},
        {"goto / menu", [&] { v.goTo({10.0, 20.0}); }, [&] { v.action(mapcmd::FollowGps)->trigger(); }},
        {"zoom to project / F", [&] {
             // zoomToProject fits the view to the swath tracks and returns true here because there
             // are tracks to fit.
             v.setSwathTracks({{"Swath", {{30.0, 5.0}, {30.01, 5.01}}}});
             EXPECT_TRUE(v.zoomToProject());
         }, [&] { key(Qt::Key_F); }},
    };
    // Each round starts with a fix at 45 while following, which relies on the previous case's
    // resume having left following on.
    for (const auto& c : cases) {
        sendFix(45.0);
        ASSERT_TRUE(m.followGps()) << c.what;
        EXPECT_NEAR(m.centre().lat, 45.0, 1e-9) << c.what;
        EXPECT_TRUE(v.action(mapcmd::FollowGps)->isChecked()) << c.what;
        // The follow button is only visible while the GPS is not being followed.
        EXPECT_TRUE(button->isHidden()) << c.what;
        c.lookAway();
        EXPECT_FALSE(m.followGps()) << c.what;
        EXPECT_FALSE(v.action(mapcmd::FollowGps)->isChecked()) << c.what;
        EXPECT_FALSE(button->isHidden()) << c.what;
        const GeoPoint there = m.centre();
        // The summed latitude and longitude offsets from the fix must exceed 1e-6, proving the
        // view actually moved.
        EXPECT_GT(std::fabs(there.lat - 45.0) + std::fabs(there.lon - 7.0), 1e-6) << c.what;
        sendFix(46.0);
        EXPECT_NEAR(m.centre().lat, there.lat, 1e-9) << c.what; // the next fix leaves the view alone
        c.resume();
        EXPECT_TRUE(m.followGps()) << c.what;
        EXPECT_NEAR(m.centre().lat, 46.0, 1e-9) << c.what; // back on the GPS at once
    }
}

// The static label converts knots: 2.4 kn × 1.852 = 4.4448 km/h, shown as 4.4, and 4.4448 / 3.6 =
// 1.2347 m/s, shown as 1.23; knots always keep one decimal, so 10 becomes 10.0.
TEST(MapWindow, GpsLabelGivesSpeedInKnotsKmhAndMs)
{
    MapGpsFix f;
    f.hasSpeed = true;
    f.speedKnots = 2.4;
    EXPECT_EQ(CMapControl::gpsLabel(f), "2.4 kn  4.4 km/h  1.23 m/s");
    f.hasCourse = true;
    f.course = 50;
    f.speedKnots = 10;
    EXPECT_EQ(CMapControl::gpsLabel(f), "10.0 kn  18.5 km/h  5.14 m/s  50°");
    f.hasSpeed = false;
    // Without speed, only the course remains, with a degree sign.
    EXPECT_EQ(CMapControl::gpsLabel(f), "50°");
}

// A street-map-like set of tiles from the local server, a swath track read
// from a coordinate file, an imported GPX track and the GPS marker.
TEST(MapWindow, ScreenshotWithSwathTrackAndGpsMarker)
{
    delva::test::TempDir dir("mapw");
    LocalTileServer server;
    ASSERT_TRUE(server.ok());
    // Every tile: light paper with a grid of "streets" and its own number.
    const auto tile = [](int z, int x, int y) {
        // Each tile is drawn in memory and returned as PNG bytes for the local server to serve.
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(QColor(242, 239, 233));
        QPainter p(&img);
        p.setPen(QPen(QColor(255, 255, 255), 6));
        // Streets fall at 32, 96, 160 and 224, six pixels wide.
        for (int i = 32; i < 256; i += 64) {
            p.drawLine(i, 0, i, 256);
            p.drawLine(0, i, 256, i);
        }
        p.setPen(QPen(QColor(200, 190, 170), 1));
        p.drawRect(0, 0, 255, 255);
        p.setBrush(QColor(170, 211, 223));
        p.setPen(Qt::NoPen);
        // A water ellipse on every third diagonal makes neighbouring tiles look different.
        if ((x + y) % 3 == 0)
            p.drawEllipse(QPoint(128, 128), 40, 25);
        p.setPen(QColor(120, 120, 120));
        p.drawText(QRect(0, 0, 256, 256), Qt::AlignBottom | Qt::AlignRight, QStringLiteral("%1/%2/%3 ").arg(z).arg(x).arg(y));
        p.end();
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return out;
    };
    const GeoPoint centre{52.51, 13.40};
    const int z = 16;
    // tileAt gives the tile holding the centre at zoom 16; the surrounding 7×7 tiles cover an
    // 800×600 view around it.
    const auto t0 = tilemath::tileAt(centre, z);
    for (int x = t0.x - 3; x <= t0.x + 3; ++x)
        for (int y = t0.y - 3; y <= t0.y + 3; ++y)
            server.replies[QStringLiteral("/%1/%2/%3.png").arg(z).arg(x).arg(y)] = {200, tile(z, x, y)};

    MemorySettingsStore store;
    // TileServer0 points provider 0, the default source, at the local server.
    store.setString("General", "TileServer0", server.baseUrl().toStdString());
    // The swath track as the GPS writer stores it.
    {
        // Binary mode writes the \r\n line ends unchanged; latitude rises 0.0001 per line and
        // longitude 0.00012 plus a small sine wiggle.
        std::ofstream cor(dir / "Site_000.cor", std::ios::binary);
        for (int i = 1; i <= 40; ++i)
            cor << i << "\t2026-05-01\t10:00:" << (i % 60) << "\t" << std::fixed << 52.5085 + i * 0.0001 << "\tN\t"
                << 13.3975 + i * 0.00012 + 0.0002 * std::sin(i / 5.0) << "\tE\t40.00\tM\t4\r\n";
    }
    CMapView v(&store, dir / "OSMCtrlApp");
    v.resize(800, 600);
    v.control().setZoom(z);
    v.control().setCentre(centre);
    // readProjectTracks reads the "Site" project's files from the folder; Site_000.cor yields the
    // one expected track.
    v.setSwathTracks(swathtracks::readProjectTracks(dir.path(), "Site"));
    ASSERT_EQ(v.control().swathTracks().size(), 1u);
    MapGpsFix fix;
    fix.valid = true;
    fix.hasPosition = true;
    // The fix sits on the last swath point, so the marker is drawn at the track's end.
    fix.pos = v.control().swathTracks()[0].points.back();
    fix.hasCourse = true;
    fix.course = 50;
    fix.hasSpeed = true;
    fix.speedKnots = 2.4;
    // Following is turned off first so the fix does not recentre the view set above.
    v.control().setFollowGps(false);
    v.setGpsFix(fix);
    v.show();
    CMapControl& m = v.control();
    // Waits until a paint used only exact tiles, with none missing or stretched from another zoom,
    // so the picture is complete.
    ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact > 0 && m.lastPaint().missing == 0 && m.lastPaint().stretched == 0; },
                         15000, &m))
        << m.lastPaint().exact << " " << m.lastPaint().missing;

    const QImage shot = v.grab().toImage();
    const QPointF gps = m.toScreen(fix.pos);
    // Exact colours are checked: the marker of a valid fix at the GPS point and the swath line at
    // its twenty-first point.
    EXPECT_EQ(shot.pixelColor(gps.toPoint()), QColor(0, 170, 60)); // the marker of a valid fix
    const QPointF mid = m.toScreen(m.swathTracks()[0].points[20]);
    EXPECT_EQ(shot.pixelColor(mid.toPoint()), QColor(0, 80, 230)); // the swath line
    fs::create_directories(artefactFolder());
    // Under Xvfb (the xcb run) the picture comes from a real X window.
    const std::string name = QGuiApplication::platformName() == QLatin1String("offscreen")
                                 ? "map-window.png"
                                 : "map-window-" + QGuiApplication::platformName().toStdString() + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString((artefactFolder() / name).string())));
}
