// The slippy-map widget against a tile server on loopback: what it asks for
// and in which order, the cache, missing tiles and their stand-ins from the
// neighbouring zoom levels, a server that does not answer, bad replies,
// refresh and the map operations.
#include "MapDialogs.h"
#include "MapTestUtil.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "GuiTestSupport.h"

#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace maptest;
using tilemath::TileKey;

namespace {

class MapWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        store.setString("General", "TileServer0", server.baseUrl().toStdString());
        store.setInt("General", "DrawCenterCrossHairs", 0);
    }

    std::unique_ptr<CMapView> makeView(int z = 2, GeoPoint centre = tileMiddle(2, 1, 1))
    {
        auto v = std::make_unique<CMapView>(&store, dir / "OSMCtrlApp");
        v->setMessageSink([this](const QString& t, const QString&) { messages << t; });
        v->control().setZoom(z);
        v->control().setCentre(centre);
        v->resize(512, 512);
        return v;
    }

    fs::path cached(const TileKey& t) const { return tilesources::cacheFile(dir / "OSMCtrlApp" / "Mapnik", t); }

    delva::test::TempDir dir{"map"};
    LocalTileServer server;
    MemorySettingsStore store;
    QStringList messages;
};

const QColor red(220, 30, 30), green(20, 180, 60), blue(30, 60, 220);

// A small PNG whose header claims `side` x `side` pixels.
QByteArray pngClaiming(int side)
{
    QByteArray png = LocalTileServer::png(red, 8);
    // Signature (8), length (4), "IHDR" (4), width, height: big-endian.
    for (int i = 0; i < 2; ++i) {
        const int at = 16 + 4 * i;
        png[at] = char(side >> 24);
        png[at + 1] = char(side >> 16);
        png[at + 2] = char(side >> 8);
        png[at + 3] = char(side);
    }
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

} // namespace

TEST_F(MapWidget, FetchesVisibleTilesCentreFirstOnceIntoTheCache)
{
    server.fallback = {200, LocalTileServer::png(red)};
    {
        auto v = makeView();
        v->show();
        CMapControl& m = v->control();
        ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact == 9; }, 10000, &m)) << server.paths.join(' ').toStdString();
        ASSERT_FALSE(server.paths.isEmpty());
        EXPECT_EQ(server.paths.first(), "/2/1/1.png");
        EXPECT_EQ(server.paths.size(), 9) << server.paths.join(' ').toStdString();
        for (const QString& ua : server.userAgents)
            EXPECT_TRUE(ua.startsWith("DELVASoft/")) << ua.toStdString();
        for (int x = 0; x <= 2; ++x)
            for (int y = 0; y <= 2; ++y)
                EXPECT_TRUE(fs::exists(cached({2, x, y}))) << x << "," << y;
        EXPECT_EQ(pixel(m, 300, 300), red);
    }
    // Cache first: a new window on the same cache asks the server for nothing.
    server.paths.clear();
    server.fallback = {500, "down"};
    auto v = makeView();
    v->show();
    ASSERT_TRUE(runUntil([&] { return v->control().lastPaint().exact == 9; }, 5000, &v->control()));
    EXPECT_TRUE(server.paths.isEmpty()) << server.paths.join(' ').toStdString();
}

TEST_F(MapWidget, NothingIsFetchedWhileHiddenOrWithDownloadsOff)
{
    server.fallback = {200, LocalTileServer::png(red)};
    auto v = makeView();
    CMapControl& m = v->control();
    (void)v->grab(); // paints without being shown
    v->action(mapcmd::AutoDownload)->trigger();
    ASSERT_FALSE(m.state().downloadTiles);
    v->show();
    runUntil([] { return false; }, 300, &m);
    EXPECT_TRUE(server.paths.isEmpty());
    EXPECT_EQ(m.lastPaint().missing, 9);
    v->action(mapcmd::AutoDownload)->trigger();
    EXPECT_TRUE(runUntil([&] { return m.lastPaint().exact == 9; }, 10000, &m));
}

TEST_F(MapWidget, MissingTilesAreReportedAndStandInsComeFromNeighbouringLevels)
{
    // Only zoom 2 exists on the server.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            server.replies[QStringLiteral("/2/%1/%2.png").arg(x).arg(y)] = {200, LocalTileServer::png(red)};
    auto v = makeView();
    v->show();
    CMapControl& m = v->control();
    ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact == 9; }, 10000, &m));

    // Zoom 3 around the same place: every tile is missing on the server, so
    // the zoom-2 tiles stand in, stretched.
    const TileKey centre3{3, 2, 2};
    m.setCentre(tileMiddle(3, 2, 2));
    m.setZoom(3);
    ASSERT_TRUE(runUntil([&] { return m.fetcher().failed(centre3); }, 10000, &m));
    runUntil([&] { return m.fetcher().bulkPending() == 0 && !m.fetcher().busy({3, 1, 1}); }, 5000, &m);
    EXPECT_TRUE(m.tileStatus(centre3).startsWith("Tile not available")) << m.tileStatus(centre3).toStdString();
    EXPECT_TRUE(m.tileStatus(centre3).contains("404")) << m.tileStatus(centre3).toStdString();
    EXPECT_EQ(pixel(m, 300, 300), red);
    EXPECT_GT(m.lastPaint().stretched, 0);
    EXPECT_EQ(m.lastPaint().exact, 0);

    // Without the stretch the place stays empty.
    v->action(mapcmd::AllowPrevZoomStretch)->trigger();
    EXPECT_EQ(pixel(m, 300, 300), kBackground);
    EXPECT_EQ(m.lastPaint().stretched, 0);
    EXPECT_GT(m.lastPaint().missing, 0);

    // Tiles of zoom 4 in the cache are squeezed into the missing zoom-3 tile.
    for (const TileKey& c : tilemath::childrenOf(centre3)) {
        fs::create_directories(cached(c).parent_path());
        QFile f(QString::fromStdString(cached(c).string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(LocalTileServer::png(blue));
    }
    EXPECT_EQ(pixel(m, 300, 300), blue);
    EXPECT_GT(m.lastPaint().squeezed, 0);
    v->action(mapcmd::AllowNextZoomSqueeze)->trigger();
    EXPECT_EQ(pixel(m, 300, 300), kBackground);
    // Failed tiles are not asked for again on every repaint.
    const int asked = server.paths.count("/3/2/2.png");
    EXPECT_EQ(asked, 1);
}

TEST_F(MapWidget, ServerThatDoesNotAnswerIsReportedWhileOthersLoad)
{
    server.fallback = {200, LocalTileServer::png(green), 150};
    server.replies["/2/1/1.png"] = {200, {}, 0, true}; // never answers
    auto v = makeView();
    v->control().fetcher().setTimeoutMs(600);
    QStringList status;
    QObject::connect(v.get(), &CMapView::statusMessage, [&](const QString& s) { status << s; });
    v->show();
    CMapControl& m = v->control();
    ASSERT_TRUE(runUntil([&] { return m.fetcher().failed({2, 1, 1}) && m.lastPaint().exact == 8; }, 15000, &m))
        << m.lastPaint().exact << " " << status.join('|').toStdString();
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.first().startsWith("No answer from 127.0.0.1 within")) << status.first().toStdString();
    EXPECT_TRUE(m.tileStatus({2, 1, 1}).startsWith("Tile not available")) << m.tileStatus({2, 1, 1}).toStdString();
    EXPECT_FALSE(fs::exists(cached({2, 1, 1})));
    EXPECT_EQ(pixel(m, 10, 10), green);
}

TEST_F(MapWidget, SourceWithoutServerSaysSoAndSendsNothing)
{
    auto v = makeView();
    QStringList status;
    QObject::connect(v.get(), &CMapView::statusMessage, [&](const QString& s) { status << s; });
    v->show();
    v->action(mapcmd::UseMapquestOsm)->trigger();
    EXPECT_TRUE(fs::is_directory(dir / "OSMCtrlApp" / "MapquestOSM"));
    ASSERT_TRUE(runUntil([&] { return !status.isEmpty(); }, 5000, &v->control()));
    EXPECT_TRUE(status.last().startsWith("No tile server is set for the Mapquest OSM map")) << status.last().toStdString();
    // A server address that is not http(s) is refused the same way.
    store.setString("General", "TileServer3", "file:///etc");
    v->action(mapcmd::UseMapquestAerial)->trigger();
    ASSERT_TRUE(runUntil([&] { return status.last().contains("not an http or https address"); }, 5000, &v->control()))
        << status.last().toStdString();
    EXPECT_TRUE(server.paths.isEmpty());
}

TEST_F(MapWidget, RepliesThatAreNoTileAreNotCached)
{
    server.fallback = {200, "<html>captive portal</html>"};
    server.replies["/2/1/1.png"] = {200, QByteArray(3 * 1024 * 1024, 'x')};
    server.replies["/2/0/0.png"] = {200, pngClaiming(20000)}; // a "tile" of 20000 x 20000
    auto v = makeView();
    v->show();
    CMapControl& m = v->control();
    ASSERT_TRUE(runUntil([&] { return m.fetcher().failed({2, 1, 1}) && m.fetcher().failed({2, 0, 0}) &&
                                      m.fetcher().failed({2, 2, 2}); }, 15000, &m));
    EXPECT_TRUE(m.tileStatus({2, 1, 1}).contains("more than")) << m.tileStatus({2, 1, 1}).toStdString();
    EXPECT_TRUE(m.tileStatus({2, 2, 2}).contains("not a tile image")) << m.tileStatus({2, 2, 2}).toStdString();
    EXPECT_TRUE(m.tileStatus({2, 0, 0}).contains("not a tile image")) << m.tileStatus({2, 0, 0}).toStdString();
    EXPECT_FALSE(fs::exists(dir / "OSMCtrlApp" / "Mapnik" / "2"));
}

TEST_F(MapWidget, RefreshReplacesACachedTileAndKeepsItWhenTheServerFails)
{
    server.fallback = {200, LocalTileServer::png(red)};
    auto v = makeView();
    v->show();
    CMapControl& m = v->control();
    ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact == 9; }, 10000, &m));
    server.replies["/2/1/1.png"] = {200, LocalTileServer::png(green)};

    // "Refresh Tile" reloads the tile under the next click.
    v->action(mapcmd::RefreshTile)->trigger();
    ASSERT_TRUE(m.refreshArmed());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), QPointF(300, 300), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&m, &press);
    EXPECT_FALSE(m.refreshArmed());
    ASSERT_TRUE(runUntil([&] { return pixel(m, 300, 300) == green; }, 10000, &m));
    EXPECT_FALSE(fs::exists(tilesources::oldCacheFile(dir / "OSMCtrlApp" / "Mapnik", {2, 1, 1})));
    EXPECT_EQ(pixel(m, 10, 10), red);

    server.replies["/2/1/1.png"] = {404, "gone"};
    const int before = server.paths.size();
    m.refreshTile({2, 1, 1});
    ASSERT_TRUE(runUntil([&] { return m.fetcher().failed({2, 1, 1}); }, 10000, &m));
    EXPECT_EQ(server.paths.size(), before + 1);
    EXPECT_TRUE(fs::exists(cached({2, 1, 1})));
    EXPECT_EQ(pixel(m, 300, 300), green);

    // Refresh asks for every visible tile again.
    server.fallback = {200, LocalTileServer::png(blue)};
    server.replies.clear();
    const int firstNew = server.paths.size();
    v->action(mapcmd::Refresh)->trigger();
    ASSERT_TRUE(runUntil([&] { return pixel(m, 300, 300) == blue && pixel(m, 10, 10) == blue; }, 10000, &m));
    ASSERT_GT(server.paths.size(), firstNew);
    EXPECT_EQ(server.paths[firstNew], "/2/1/1.png"); // nearest the centre first

    v->action(mapcmd::ClearCache)->trigger();
    EXPECT_FALSE(fs::exists(cached({2, 1, 1})));
    EXPECT_TRUE(fs::is_directory(dir / "OSMCtrlApp" / "Mapnik"));
}

TEST_F(MapWidget, MapOperationsCacheTheSelectionDownToAZoomLevel)
{
    server.fallback = {200, LocalTileServer::png(red, 8)};
    auto v = makeView(12, {48.137, 11.575});
    CMapControl& m = v->control(); // not shown: only the job fetches
    v->runMapOperations();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("There is no selection rectangle"));

    const GeoPoint a{48.15, 11.55}, b{48.13, 11.60};
    m.setSelection(a, b);
    CMapOperationsDlg dlg(m);
    dlg.setMaxZoom(14);
    long long want = 0;
    for (int z = 0; z <= 14; ++z)
        want += tilemath::tilesCovering(a, b, z).count();
    EXPECT_EQ(dlg.tileCount(), want);
    ASSERT_TRUE(dlg.startCaching());
    ASSERT_TRUE(runUntil([&] { return !dlg.running(); }, 20000));
    EXPECT_EQ(dlg.done(), want);
    EXPECT_EQ(dlg.failed(), 0);
    EXPECT_EQ(server.paths.size(), want);
    for (int z = 0; z <= 14; ++z) {
        const auto r = tilemath::tilesCovering(a, b, z);
        for (int x = r.x0; x <= r.x1; ++x)
            for (int y = r.y0; y <= r.y1; ++y)
                EXPECT_TRUE(fs::exists(cached({z, x, y}))) << z << "/" << x << "/" << y;
    }
    // Again without "download again": everything is in the cache already.
    ASSERT_TRUE(dlg.startCaching());
    ASSERT_TRUE(runUntil([&] { return !dlg.running(); }, 5000));
    EXPECT_EQ(server.paths.size(), want);
    EXPECT_EQ(dlg.status(), QString::number(want) + " tiles cached");

    // More than the limit is refused before anything is asked for.
    m.setSelection({49.0, 10.0}, {47.0, 13.0});
    CMapOperationsDlg big(m);
    big.setMaxZoom(18);
    EXPECT_GT(big.tileCount(), CMapOperationsDlg::kMaxTiles);
    EXPECT_FALSE(big.startCaching());
    EXPECT_TRUE(big.status().contains("at most 10000")) << big.status().toStdString();
    EXPECT_EQ(server.paths.size(), want);

    // The first dialog keeps its own rectangle.
    EXPECT_EQ(dlg.deleteCached(), want);
    EXPECT_FALSE(fs::exists(cached({14, tilemath::tileAt(a, 14).x, tilemath::tileAt(a, 14).y})));
}

namespace {
// Counts the paints a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

TEST_F(MapWidget, CorruptCachedTileIsFetchedAgainAndPaintsComeToRest)
{
    server.fallback = {200, LocalTileServer::png(red)};
    // A tile cut short on disk (a full disk, a killed program).
    const QByteArray whole = LocalTileServer::png(green);
    fs::create_directories(cached({2, 1, 1}).parent_path());
    {
        QFile f(QString::fromStdString(cached({2, 1, 1}).string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(whole.size() / 2));
    }
    auto v = makeView();
    CMapControl& m = v->control();
    PaintCounter counter;
    m.installEventFilter(&counter);
    v->show();
    ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact == 9; }, 10000)) << m.lastPaint().exact;
    EXPECT_EQ(server.paths.count("/2/1/1.png"), 1);
    EXPECT_FALSE(QImage(QString::fromStdString(cached({2, 1, 1}).string())).isNull());
    EXPECT_EQ(pixel(m, 300, 300), red);
    // Nothing changes any more, so nothing is painted any more.
    runUntil([] { return false; }, 200);
    const int settled = counter.paints;
    runUntil([] { return false; }, 500);
    EXPECT_EQ(counter.paints, settled);
}

TEST_F(MapWidget, CacheJobCountsATileTheViewIsStillLoading)
{
    // Zoom 0: the view wants the one tile 0/0/0, which takes a while.
    server.fallback = {200, LocalTileServer::png(red, 8)};
    server.replies["/0/0/0.png"] = {200, LocalTileServer::png(blue), 400};
    auto v = makeView(0, {0, 0});
    CMapControl& m = v->control();
    v->show();
    ASSERT_TRUE(runUntil([&] { return m.fetcher().busy({0, 0, 0}); }, 5000, &m));
    m.setSelection({10, 10}, {20, 20});
    CMapOperationsDlg dlg(m);
    dlg.setMaxZoom(2);
    ASSERT_EQ(dlg.tileCount(), 3);
    ASSERT_TRUE(dlg.startCaching());
    ASSERT_TRUE(runUntil([&] { return !dlg.running(); }, 10000)) << dlg.done() << " of " << dlg.total();
    EXPECT_EQ(dlg.done(), 3);
    EXPECT_EQ(dlg.failed(), 0);
    EXPECT_EQ(server.paths.count("/0/0/0.png"), 1);
    EXPECT_EQ(m.fetcher().bulkPending(), 0);
}

TEST_F(MapWidget, StandardTileServerIsNotBulkDownloaded)
{
    store.setString("General", "TileServer0", "https://tile.openstreetmap.org");
    auto v = makeView(12, {48.137, 11.575});
    CMapControl& m = v->control();
    m.setSelection({48.15, 11.55}, {48.13, 11.60});
    CMapOperationsDlg dlg(m);
    dlg.setMaxZoom(13);
    auto* policy = dlg.findChild<QLabel*>("BulkPolicy");
    ASSERT_NE(policy, nullptr);
    EXPECT_FALSE(policy->isHidden());
    EXPECT_TRUE(policy->text().contains("tile.openstreetmap.org")) << policy->text().toStdString();
    EXPECT_TRUE(policy->text().contains("forbids bulk")) << policy->text().toStdString();
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
        if (b->text() == "Cache Tiles") {
            EXPECT_FALSE(b->isEnabled());
        }
    }
    for (QCheckBox* c : dlg.findChildren<QCheckBox*>())
        EXPECT_FALSE(c->isEnabled()) << c->text().toStdString();
    EXPECT_FALSE(dlg.startCaching());
    EXPECT_EQ(dlg.status(), policy->text());
    EXPECT_EQ(m.fetcher().bulkPending(), 0);

    // A server the operator set up keeps them.
    store.setString("General", "TileServer0", server.baseUrl().toStdString());
    v->selectSource(0);
    CMapOperationsDlg own(m);
    EXPECT_TRUE(own.findChild<QLabel*>("BulkPolicy")->isHidden());
    for (QCheckBox* c : own.findChildren<QCheckBox*>())
        EXPECT_TRUE(c->isEnabled()) << c->text().toStdString();
}

TEST_F(MapWidget, WithoutTilesTheMapIsAPlainGridWithItsScale)
{
    server.fallback = {404, "none"};
    auto v = makeView(14, {48.137, 11.575});
    CMapControl& m = v->control();
    v->show();
    ASSERT_TRUE(runUntil([&] { return m.fetcher().failed(m.tileUnder({256, 256})); }, 10000, &m));
    runUntil([] { return false; }, 200);
    const QImage shot = m.grab().toImage();
    // Only background and grid lines in the middle; the grid lines come at
    // the same distance in both directions.
    const QColor grid(0xc8, 0xc5, 0xbe);
    std::vector<int> xs, ys;
    for (int x = 0; x < 512; ++x) {
        const QColor c = shot.pixelColor(x, 200);
        ASSERT_TRUE(c == kBackground || c == grid) << x;
        if (c == grid && shot.pixelColor(x, 210) == grid)
            xs.push_back(x);
    }
    for (int y = 40; y < 440; ++y)
        if (shot.pixelColor(100, y) == grid && shot.pixelColor(110, y) == grid)
            ys.push_back(y);
    ASSERT_GE(xs.size(), 3u);
    ASSERT_GE(ys.size(), 2u);
    const int dx = xs[1] - xs[0], dy = ys[1] - ys[0];
    EXPECT_NEAR(dx, dy, 2);
    const auto sb = tilemath::scaleBarFor(m.centre().lat, m.zoom(), 120);
    EXPECT_NEAR(dx, sb.pixels, 1.5);
    // The scale bar is still drawn (its black line near the bottom left).
    bool black = false;
    for (int x = 14; x < 60; ++x)
        black = black || shot.pixelColor(x, 512 - 14) == QColor(Qt::black);
    EXPECT_TRUE(black);
    fs::create_directories(guitest::artefactFolder());
    shot.save(QString::fromStdString((guitest::artefactFolder() / "map-without-tiles.png").string()));
}

TEST_F(MapWidget, TracksAreDrawnWhereTheyAreAfterMovesAndAcrossTheAntimeridian)
{
    server.fallback = {404, "none"};
    store.setInt("General", "DownloadTiles", 0);
    auto v = makeView(6, {10.0, 0.0});
    CMapControl& m = v->control();
    // From 179.5 E to 179.5 W: one short step over the antimeridian.
    v->setSwathTracks({{"Swath", {{10.0, 179.5}, {10.0, -179.5}}}});
    const QColor swath(0, 80, 230);
    // Centred far from it: the line must not run through the view.
    QImage shot = m.grab().toImage();
    for (int x = 0; x < 512; x += 4)
        EXPECT_NE(shot.pixelColor(x, 256), swath) << x;
    // Centred on it, from either side: a short line across the middle.
    for (double lon : {179.9, -179.9}) {
        m.setCentre({10.0, lon});
        shot = m.grab().toImage();
        EXPECT_EQ(shot.pixelColor(m.toScreen({10.0, 179.8}).toPoint()), swath) << lon;
        EXPECT_EQ(shot.pixelColor(m.toScreen({10.0, -179.8}).toPoint()), swath) << lon;
        EXPECT_NE(shot.pixelColor(m.toScreen({10.0, 178.0}).toPoint()), swath) << lon;
        EXPECT_NE(shot.pixelColor(m.toScreen({10.0, -178.0}).toPoint()), swath) << lon;
    }

    // A long track at street level. Fixes to one side of it move the view
    // across it: the layer drawn at the first is reused for the others and
    // must stay in register with the map.
    std::vector<GeoPoint> pts;
    for (int i = 0; i < 20000; ++i)
        pts.push_back({48.1 + i * 2e-6, 11.5 + i * 3e-6});
    // The line is 4 pixels wide: its full colour within a pixel of a point.
    const auto onLine = [&](const QImage& img, QPoint at) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (img.pixelColor(at + QPoint(dx, dy)) == swath)
                    return true;
        return false;
    };
    v->setSwathTracks({{"Swath", pts}});
    m.setZoom(17);
    MapGpsFix fix;
    fix.valid = fix.hasPosition = true;
    const GeoPoint base = pts[5000];
    int renders = -1;
    for (int step = 0; step < 6; ++step) {
        // About 10 pixels a step, across the track.
        fix.pos = {base.lat + step * 7e-5, base.lon - step * 7e-5};
        v->setGpsFix(fix);
        shot = m.grab().toImage();
        if (step == 0)
            renders = m.trackLayerRenders();
        for (int k : {-300, -120, 150, 290}) {
            const QPoint at = m.toScreen(pts[std::size_t(5000 + k)]).toPoint();
            ASSERT_TRUE(shot.rect().contains(at));
            EXPECT_TRUE(onLine(shot, at)) << step << " " << k;
            // And nothing beside it (a layer out of register shows here).
            EXPECT_NE(shot.pixelColor(at + QPoint(0, 12)), swath) << step << " " << k;
        }
    }
    EXPECT_EQ(m.trackLayerRenders(), renders);
    // A zoom step draws it anew.
    m.setZoom(16);
    shot = m.grab().toImage();
    EXPECT_EQ(m.trackLayerRenders(), renders + 1);
    EXPECT_TRUE(onLine(shot, m.toScreen(pts[5000]).toPoint()));
}

TEST_F(MapWidget, ClearCacheEmptiesTheMapAtOnceAndDeletesOnAWorker)
{
    server.fallback = {200, LocalTileServer::png(red)};
    // Plenty of old tiles in the cache.
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) {
            fs::create_directories(cached({6, x, y}).parent_path());
            std::ofstream(cached({6, x, y})) << "x";
        }
    auto v = makeView();
    CMapControl& m = v->control();
    v->show();
    ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact == 9; }, 10000, &m));
    QStringList status;
    QObject::connect(v.get(), &CMapView::statusMessage, [&](const QString& s) { status << s; });
    const fs::path folder = dir / "OSMCtrlApp" / "Mapnik";
    v->action(mapcmd::ClearCache)->trigger();
    // At once: the folder is empty and the map no longer has its tiles.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(cached({2, 1, 1})));
    EXPECT_FALSE(fs::exists(cached({6, 5, 5})));
    EXPECT_TRUE(m.clearingCache());
    ASSERT_TRUE(runUntil([&] { return status.contains("Tile cache cleared"); }, 20000));
    EXPECT_FALSE(m.clearingCache());
    // Nothing is left aside, and the map fetches its tiles again.
    for (const auto& e : fs::directory_iterator(dir / "OSMCtrlApp"))
        EXPECT_EQ(e.path().filename(), "Mapnik") << e.path();
    EXPECT_TRUE(runUntil([&] { return fs::exists(cached({2, 1, 1})) && m.lastPaint().exact == 9; }, 10000, &m));
}
