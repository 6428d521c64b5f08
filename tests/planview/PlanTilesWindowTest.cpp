// The map's tiles under the Plan View window's mosaic: tiles from the map's
// cache show through the empty cells and around the survey, in the right
// place; the "Map tiles" choice hides them and is remembered; missing tiles
// are fetched only when the map downloads tiles; a local system has none.
// The screenshot is kept as a test artefact.
// Storage before Qt: Qt's "slots" keyword would meet CMeaBuf::slots().
#include "SliceFixture.h"

#include "GuiTestSupport.h"
#include "LocalTileServer.h"
#include "MemorySettingsStore.h"
#include "PlanCanvas.h"
#include "PlanTileLayer.h"
#include "PlanTiles.h"
#include "PlanViewWindow.h"
#include "TileFetcher.h"

#include <QCheckBox>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace slicetest;
using delva::test::TempDir;
using guitest::artefactFolder;
using guitest::runUntil;

const QColor kTileColour(200, 30, 160); // no colour of the palette below

std::array<std::uint32_t, 64> greys()
{
    std::array<std::uint32_t, 64> c {};
    for (int i = 0; i < 64; ++i)
        c[std::size_t(i)] = std::uint32_t(0x101010 + i * 0x030303);
    return c;
}

bool near(const QColor& a, const QColor& b, int tol = 6)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

int countNear(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += near(img.pixelColor(x, y), c) ? 1 : 0;
    return n;
}

PlanViewport viewportOf(const PlanCanvas& c)
{
    const PlanPoint tl = c.toGround({0, 0});
    return {tl.east, tl.north, c.toGround({1, 0}).east - tl.east, QSizeF(c.size())};
}

// The tiles the canvas shows (or their ancestors `up` levels coarser), in a
// cache folder, each made by `image`.
void fillCache(const fs::path& folder, const PlanCanvas& c, const std::function<QImage(const tilemath::TileKey&)>& image,
               int up = 0)
{
    const PlanViewport v = viewportOf(c);
    const PlanCrs& crs = c.snapshot().crs;
    const auto plan = plantiles::tilesFor(crs.zone, crs.south,
                                          {v.west, v.north - v.size.height() * v.mpp,
                                           v.west + v.size.width() * v.mpp, v.north},
                                          v.mpp);
    ASSERT_FALSE(plan.tiles.empty());
    for (const auto& t : plan.tiles) {
        const tilemath::TileKey key {t.key.z - up, t.key.x >> up, t.key.y >> up};
        const fs::path file = tilesources::cacheFile(folder, key);
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(image(key).save(QString::fromStdString(file.string()), "PNG"));
    }
}

PlanMapSource cachedOnly(const fs::path& root)
{
    const TileSource& s = tilesources::forProvider(0);
    return {&s, {}, tilesources::cacheFolder(root, s), false};
}

// Two GPS profiles a metre apart near the centre file's place (UTM 32N):
// the cells between them stay empty.
void writeSurvey(const fs::path& dir)
{
    writeCentre(dir);
    TestProfile a;
    a.name = "G_001";
    a.positions = Positions::Gps;
    writeProfile(dir, a);
    TestProfile b = a;
    b.name = "G_002";
    b.startEast += 1.0;
    writeProfile(dir, b);
}

void openSurvey(PlanViewWindow& w, const fs::path& dir, const std::vector<std::string>& names)
{
    w.setColours(greys());
    w.setTimeWindow(29, 6);
    std::vector<std::string> files;
    for (const auto& n : names)
        files.push_back((dir / (n + "_A000.rd3")).string());
    w.setSurvey(files, SliceSettings {}, ArrayGeometrySettings {});
    w.show();
    ASSERT_TRUE(runUntil([&] {
        w.refresh();
        return w.canvas()->snapshot().raster.width > 0;
    }, 20000));
}

} // namespace

TEST(PlanViewTiles, CachedTilesShowUnderTheMosaicInPlaceAndTheChoiceIsKept)
{
    TempDir dir("plantiles");
    writeSurvey(dir.path());
    MemorySettingsStore store;
    PlanViewWindow w;
    w.resize(900, 640);
    openSurvey(w, dir.path(), {"G_001", "G_002"});
    PlanCanvas& c = *w.canvas();
    ASSERT_EQ(c.snapshot().crs.kind, PlanCrs::Kind::Utm);
    ASSERT_EQ(c.snapshot().crs.zone, 32);

    const fs::path root = dir / "cache";
    fillCache(tilesources::cacheFolder(root, tilesources::forProvider(0)), c, [](const tilemath::TileKey&) {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(kTileColour);
        return img;
    });
    w.setMapTiles(cachedOnly(root), &store);
    ASSERT_TRUE(w.mapTilesBox()->isEnabled()) << w.mapTilesBox()->toolTip().toStdString();
    ASSERT_TRUE(w.mapTilesBox()->isChecked());

    QImage shot = c.grab().toImage();
    const SliceRaster& r = c.snapshot().raster;
    // Around the survey, and in the empty cells between the two swaths.
    const auto& swaths = c.snapshot().swaths;
    ASSERT_EQ(swaths.size(), 2u);
    const std::size_t mid = swaths[0].centre.size() / 2;
    ASSERT_GT(swaths[1].centre.size(), mid);
    const PlanPoint onData = swaths[0].centre[mid];
    const PlanPoint gap {(onData.east + swaths[1].centre[mid].east) / 2, (onData.north + swaths[1].centre[mid].north) / 2};
    const QPoint corner(6, 6);
    int col = 0, row = 0;
    ASSERT_TRUE(r.cellOf(gap.east, gap.north, col, row));
    ASSERT_FALSE(std::isfinite(r.at(col, row))) << "the gap between the swaths has data";
    EXPECT_TRUE(near(shot.pixelColor(corner), kTileColour)) << shot.pixelColor(corner).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(c.toScreen(gap).toPoint()), kTileColour));
    // Where the data is, the mosaic's own colours.
    ASSERT_TRUE(r.cellOf(onData.east, onData.north, col, row));
    ASSERT_TRUE(std::isfinite(r.at(col, row)));
    const QColor data = shot.pixelColor(c.toScreen(onData).toPoint());
    EXPECT_FALSE(near(data, kTileColour, 40)) << data.name().toStdString();
    EXPECT_EQ(data.red(), data.green()) << "a grey of the palette";
    // Under Xvfb the same run keeps its own copy beside the offscreen one.
    const QString platform = QGuiApplication::platformName();
    const std::string shotFile = platform == QLatin1String("offscreen") ? "planview-tiles.png"
                                                                    : "planview-tiles-" + platform.toStdString() + ".png";
    std::filesystem::create_directories(artefactFolder());
    EXPECT_TRUE(w.grab().save(QString::fromStdString((artefactFolder() / shotFile).string())));

    // Off: not a pixel of the tiles, and the choice is kept.
    w.mapTilesBox()->setChecked(false);
    shot = c.grab().toImage();
    EXPECT_EQ(countNear(shot, kTileColour), 0);
    EXPECT_EQ(store.getInt("planview", "MapTiles", 1), 0);
    {
        PlanViewWindow again;
        again.setMapTiles(cachedOnly(root), &store);
        EXPECT_FALSE(again.mapTilesBox()->isChecked());
        EXPECT_FALSE(again.tileLayer().shown());
    }
    w.mapTilesBox()->setChecked(true);
    EXPECT_EQ(store.getInt("planview", "MapTiles", 0), 1);

    // In place: tiles whose pixels carry their own column and row put a
    // ground point on the tile pixel its latitude and longitude fall in;
    // the same for a coarser cached tile stretched over missing ones.
    const PlanCrs crs = c.snapshot().crs;
    for (const int up : {0, 2}) {
        SCOPED_TRACE(up);
        const fs::path coded = dir / ("coded" + std::to_string(up));
        int zoom = -1;
        fillCache(tilesources::cacheFolder(coded, tilesources::forProvider(0)), c,
                  [&zoom, up](const tilemath::TileKey& k) {
                      zoom = k.z;
                      QImage img(256, 256, QImage::Format_RGB32);
                      for (int y = 0; y < 256; ++y)
                          for (int x = 0; x < 256; ++x)
                              img.setPixelColor(x, y, QColor(x, y, 90 + up));
                      return img;
                  },
                  up);
        w.setMapTiles(cachedOnly(coded), &store);
        shot = c.grab().toImage();
        EXPECT_EQ(w.tileLayer().lastZoom(), zoom + up);
        for (const QPoint px : {QPoint(6, 6), QPoint(c.width() - 8, 8), QPoint(c.width() - 8, c.height() / 2),
                                QPoint(10, c.height() / 2), c.toScreen(gap).toPoint()}) {
            const PlanPoint g = c.toGround(QPointF(px) + QPointF(0.5, 0.5));
            double lat = 0, lon = 0;
            ASSERT_TRUE(plantiles::utmToGeographic(crs.zone, crs.south, g.east, g.north, lat, lon));
            const tilemath::WorldPoint wp = tilemath::toWorld({lat, lon}, zoom);
            const double tx = std::fmod(wp.x, 256.0), ty = std::fmod(wp.y, 256.0);
            if (tx < 2 || tx > 254 || ty < 2 || ty > 254)
                continue; // blended with the next tile's far edge
            const QColor got = shot.pixelColor(px);
            // Smoothing blends a pixel with its neighbours.
            EXPECT_NEAR(got.red(), tx, 1.6) << "at " << px.x() << "," << px.y();
            EXPECT_NEAR(got.green(), ty, 1.6) << "at " << px.x() << "," << px.y();
            EXPECT_EQ(got.blue(), 90 + up);
        }
    }
}

TEST(PlanViewTiles, MissingTilesAreFetchedOnlyWhenTheMapDownloads)
{
    LocalTileServer server;
    ASSERT_TRUE(server.ok());
    const QColor green(20, 190, 60);
    server.fallback = {200, LocalTileServer::png(green)};

    TempDir dir("plantilesnet");
    writeSurvey(dir.path());
    PlanViewWindow w;
    w.resize(900, 640);
    openSurvey(w, dir.path(), {"G_001", "G_002"});
    PlanCanvas& c = *w.canvas();

    const fs::path root = dir / "cache";
    const TileSource& s = tilesources::forProvider(0);
    PlanMapSource src {&s, tilesources::parseServer(server.baseUrl().toStdString()), tilesources::cacheFolder(root, s),
                       false};
    w.setMapTiles(src, nullptr);
    c.repaint();
    // The map downloads nothing: nor does the plan view.
    EXPECT_FALSE(runUntil([&] { return !server.paths.isEmpty(); }, 1500)) << server.paths.join(' ').toStdString();
    EXPECT_EQ(countNear(c.grab().toImage(), green), 0);

    src.download = true;
    w.setMapTiles(src, nullptr);
    c.repaint();
    ASSERT_TRUE(runUntil([&] { return near(c.grab().toImage().pixelColor(6, 6), green); }, 10000))
        << server.paths.join(' ').toStdString();
    ASSERT_FALSE(server.paths.isEmpty());
    const QString first = server.paths.front();
    EXPECT_TRUE(first.startsWith(QStringLiteral("/%1/").arg(w.tileLayer().lastZoom()))) << first.toStdString();
    // Into the map's cache, where the map finds it too.
    EXPECT_TRUE(QFile::exists(QString::fromStdString((root / "Mapnik").string()) + first));

    // A source with no server (a retired one) is never asked either.
    const std::size_t before = std::size_t(server.paths.size());
    PlanMapSource retired {&tilesources::forProvider(2), tilesources::serverFor(tilesources::forProvider(2), nullptr),
                           dir / "empty", true};
    w.setMapTiles(retired, nullptr);
    c.repaint();
    EXPECT_FALSE(runUntil([&] {
        bool anyFailed = std::size_t(server.paths.size()) > before;
        const PlanViewport v = viewportOf(c);
        const PlanCrs& crs = c.snapshot().crs;
        for (const auto& t : plantiles::tilesFor(crs.zone, crs.south,
                                                 {v.west, v.north - v.size.height() * v.mpp,
                                                  v.west + v.size.width() * v.mpp, v.north},
                                                 v.mpp).tiles)
            anyFailed = anyFailed || w.tileLayer().fetcher().failed(t.key);
        return anyFailed;
    }, 1000)) << "a tile was asked of a source without a server";
}

TEST(PlanViewTiles, LocalSystemsHaveNoMapUnderThem)
{
    TempDir dir("plantileslocal");
    TestProfile a;
    a.name = "T_001"; // total-station positions: a local system
    writeProfile(dir.path(), a);
    PlanViewWindow w;
    openSurvey(w, dir.path(), {"T_001"});
    ASSERT_EQ(w.canvas()->snapshot().crs.kind, PlanCrs::Kind::Local);
    MemorySettingsStore store;
    w.setMapTiles(cachedOnly(dir / "cache"), &store);
    EXPECT_FALSE(w.mapTilesBox()->isEnabled());
    EXPECT_TRUE(w.mapTilesBox()->toolTip().contains(QStringLiteral("local"))) << w.mapTilesBox()->toolTip().toStdString();
    w.canvas()->grab();
    EXPECT_EQ(w.tileLayer().lastZoom(), -1);
}
