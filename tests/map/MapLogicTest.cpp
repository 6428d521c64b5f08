// Tile arithmetic, tile sources with their cache paths, the ten settings and
// the swath tracks read from coordinate files.
#include "GermanLocale.h"
#include "MapSettings.h"
#include "MemorySettingsStore.h"
#include "SwathTracks.h"
#include "TempDir.h"
#include "TileMath.h"
#include "TileSources.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace tilemath;

TEST(TileMath, TileOfKnownPlaces)
{
    // Each case gives a position, a zoom and the expected column and row. For Berlin at zoom 10
    // there are 1024 columns, and (13.405 + 180) / 360 × 1024 ≈ 550.1, so the column is 550. The
    // near-zero cases at zoom 1 check which side of the equator and of the prime meridian a point
    // falls on. The polar cases check that points near the poles end up in the edge tiles, with 7
    // being the last of the 8 rows and columns at zoom 3.
    struct Case {
        double lat, lon;
        int z, x, y;
    } const cases[] = {
        {52.52, 13.405, 10, 550, 335},        // Berlin
        {-33.8688, 151.2093, 12, 3768, 2457}, // Sydney
        {40.7128, -74.006, 15, 9647, 12320},  // New York
        {0.0001, -0.0001, 1, 0, 0},
        {-0.0001, 0.0001, 1, 1, 1},
        {89.9, 179.9999, 3, 7, 0},            // clamped into the world
        {-89.9, -180.0, 3, 0, 7},
    };
    for (const Case& c : cases) {
        const TileKey t = tileAt({c.lat, c.lon}, c.z);
        EXPECT_EQ(t, (TileKey{c.z, c.x, c.y})) << c.lat << " " << c.lon << " -> " << t.x << "," << t.y;
    }
}

// Converting to world coordinates and back must return the point to within 1e-9 degrees, including
// at the fractional zoom 12.5; 84.9 is chosen below kMaxLatitude so the latitude survives the
// round trip unchanged.
TEST(TileMath, WorldRoundTripAndCorners)
{
    for (const GeoPoint p : {GeoPoint{52.52, 13.405}, GeoPoint{-41.25, -72.75}, GeoPoint{84.9, 179.5}}) {
        for (double z : {0.0, 7.0, 12.5, 18.0}) {
            const GeoPoint q = fromWorld(toWorld(p, z), z);
            EXPECT_NEAR(q.lat, p.lat, 1e-9);
            EXPECT_NEAR(q.lon, p.lon, 1e-9);
        }
    }
    // A point just inside a tile's north-west corner lies in that tile.
    const GeoPoint nw = tileCorner(14, 8801, 5373);
    // A point 1e-7 degrees south-east of tile (8801, 5373)'s north-west corner lies inside that
    // tile. A point the same distance north-west lies in tile (8800, 5372), one column and one row
    // back.
    EXPECT_EQ(tileAt({nw.lat - 1e-7, nw.lon + 1e-7}, 14), (TileKey{14, 8801, 5373}));
    EXPECT_EQ(tileAt({nw.lat + 1e-7, nw.lon - 1e-7}, 14), (TileKey{14, 8800, 5372}));
    // The north edge of the single zoom-0 tile is the projection's latitude limit.
    EXPECT_NEAR(tileCorner(0, 0, 0).lat, kMaxLatitude, 1e-9);
}

TEST(TileMath, WrapParentsChildrenAndRanges)
{
    // wrapColumn wraps a column modulo the number of columns at that zoom. Zoom 2 has 4 columns,
    // so -1 becomes 3 and 4 becomes 0. Zoom 3 has 8 columns, so 9 becomes 1.
    EXPECT_EQ(wrapColumn(-1, 2), 3);
    EXPECT_EQ(wrapColumn(4, 2), 0);
    EXPECT_EQ(wrapColumn(9, 3), 1);
    // At zoom 2 the columns run from 0 to 3, so column 4 is rejected, as is zoom 19. At zoom 18
    // the last index is 2^18 − 1 = 262143, which is accepted.
    EXPECT_FALSE(validTile({2, 4, 0}));
    EXPECT_FALSE(validTile({19, 0, 0}));
    EXPECT_TRUE(validTile({18, 262143, 262143}));
    // The parent halves the column and the row, rounding down: 11 → 5 and 7 → 3. Child [3] is
    // (2·5+1, 2·3+1), which brings that tile back.
    EXPECT_EQ(parentOf({5, 11, 7}), (TileKey{4, 5, 3}));
    const auto kids = childrenOf({4, 5, 3});
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[3], (TileKey{5, 11, 7}));

    // Corners in any order give the same range.
    const auto r = tilesCovering({52.6, 13.2}, {52.4, 13.6}, 12);
    // tilesCovering orders the corners itself. x0 therefore comes from the western longitude, and
    // y1 from the southern latitude, because rows grow southwards.
    const auto r2 = tilesCovering({52.4, 13.6}, {52.6, 13.2}, 12);
    EXPECT_EQ(r.count(), r2.count());
    EXPECT_EQ(r.x0, tileAt({52.6, 13.2}, 12).x);
    EXPECT_EQ(r.y1, tileAt({52.4, 13.6}, 12).y);
    // The bounds are inclusive, so the count is width times height. The cast makes the product
    // long long.
    EXPECT_EQ(r.count(), (long long)(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1));
    EXPECT_GT(r.count(), 4);
}

TEST(TileMath, CentreOutwardsOrder)
{
    std::vector<TileKey> tiles;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            tiles.push_back({5, x, y});
    // The point (3.5, 2.5) is given in tile units at zoom 5 and is the middle of tile (3, 2).
    sortCentreOutwards(tiles, 3.5, 2.5); // centre of tile (3, 2)
    EXPECT_EQ(tiles.front(), (TileKey{5, 3, 2}));
    double last = -1;
    for (const TileKey& t : tiles) {
        // Distances are measured from each tile's middle (x + 0.5, y + 0.5), and they must never
        // shrink along the sorted list.
        const double d = std::hypot(t.x + 0.5 - 3.5, t.y + 0.5 - 2.5);
        EXPECT_GE(d, last);
        last = d;
    }
    // The four grid corners all lie hypot(3, 2) away and tie for last place, so only their column
    // is checked.
    EXPECT_EQ(tiles.back().x == 0 || tiles.back().x == 6, true);
}

TEST(TileMath, GroundResolutionAndScaleBar)
{
    // At zoom 0 on the equator one pixel is 156543.03 m. At 60° the cosine halves this, and zoom
    // 10 divides it by 2^10 = 1024.
    EXPECT_NEAR(metresPerPixel(0, 0), 156543.03, 0.01);
    EXPECT_NEAR(metresPerPixel(60, 10), 156543.03 / 1024 / 2, 0.01);
    for (double z : {3.0, 10.0, 16.0, 18.0}) {
        // The bar is at most 150 pixels long. Nice lengths step by at most ×2.5 (from 2 to 5), so
        // a bar shorter than 150 / 2.5 pixels would mean a longer nice length would still have
        // fitted.
        const ScaleBar sb = scaleBarFor(48.0, z, 150);
        ASSERT_GT(sb.pixels, 0);
        EXPECT_LE(sb.pixels, 150.0 + 1e-9);
        EXPECT_GT(sb.pixels, 150.0 / 2.5 - 1e-9); // the next nice length would not fit
        // The mantissa is the length divided by its power of ten: for 500 m, floor(log10 500) = 2
        // and 500 / 100 = 5. It must be 1, 2 or 5.
        const double mant = sb.metres / std::pow(10.0, std::floor(std::log10(sb.metres)));
        EXPECT_TRUE(std::fabs(mant - 1) < 1e-9 || std::fabs(mant - 2) < 1e-9 || std::fabs(mant - 5) < 1e-9) << mant;
        EXPECT_NEAR(sb.pixels * metresPerPixel(48.0, z), sb.metres, 1e-6);
    }
}

TEST(TileMath, DegreesMinutesSeconds)
{
    struct Case {
        double deg;
        bool neg;
        int d, m;
        double s;
    } const cases[] = {
        {-12.5, true, 12, 30, 0}, {45.25, false, 45, 15, 0}, {13.405, false, 13, 24, 18},
        {-0.0002777777, true, 0, 0, 1}, {7.99999999999, false, 8, 0, 0}, {179.999, false, 179, 59, 56.4},
    };
    for (const Case& c : cases) {
        const Dms d = toDms(c.deg);
        EXPECT_EQ(d.negative, c.neg) << c.deg;
        EXPECT_EQ(d.degrees, c.d) << c.deg;
        EXPECT_EQ(d.minutes, c.m) << c.deg;
        EXPECT_NEAR(d.seconds, c.s, 1e-6) << c.deg;
        EXPECT_NEAR(fromDms(d), c.deg, 1e-6);
    }
}

// Each provider number selects a URL path pattern, a cache folder and a command id. The numbers 7
// and -1 fall back to provider 0's source.
TEST(TileSources, PathsFoldersAndCommands)
{
    struct Case {
        int provider;
        const char* path;
        const char* folder;
        int command;
    } const cases[] = {
        {0, "/7/68/42.png", "Mapnik", 32891},
        {1, "/cycle/7/68/42.png", "Cyclemap", 32895},
        {2, "/tiles/1.0.0/osm/7/68/42.png", "MapquestOSM", 32893},
        {3, "/tiles/1.0.0/sat/7/68/42.png", "MapquestOpenAerial", 32892},
        {7, "/7/68/42.png", "Mapnik", 32891},  // unknown: the standard tiles
        {-1, "/7/68/42.png", "Mapnik", 32891},
    };
    const fs::path root = "/cache/OSMCtrlApp";
    for (const Case& c : cases) {
        const TileSource& s = tilesources::forProvider(c.provider);
        EXPECT_EQ(tilesources::tilePath(s, {7, 68, 42}), c.path) << c.provider;
        EXPECT_EQ(tilesources::cacheFolder(root, s), root / c.folder) << c.provider;
        EXPECT_EQ(s.command, c.command);
        // The lookup by command returns the very same object as the lookup by provider, because
        // the check compares addresses.
        EXPECT_EQ(tilesources::forCommand(c.command), &s);
    }
    // A command id that belongs to no source gives a null pointer.
    EXPECT_EQ(tilesources::forCommand(32894), nullptr);
    const fs::path folder = root / "Mapnik";
    // Cached tiles are stored as zoom/column/row.png. The old copy of a tile sits next to it with
    // an _old suffix.
    EXPECT_EQ(tilesources::cacheFile(folder, {18, 140821, 85962}), folder / "18" / "140821" / "85962.png");
    EXPECT_EQ(tilesources::oldCacheFile(folder, {3, 4, 5}), folder / "3" / "4" / "5_old.png");
}

TEST(TileSources, ServerAddressesAreSettings)
{
    MemorySettingsStore store;
    const TileSource& osm = tilesources::forProvider(0);
    // Default: the standard tile server over HTTPS.
    EXPECT_EQ(tilesources::tileUrl(tilesources::serverFor(osm, &store), osm, {2, 1, 3}),
              "https://tile.openstreetmap.org/2/1/3.png");
    // The trailing space in the stored address is dropped, and the tile path is joined after its
    // slash without doubling it.
    store.setString("General", "TileServer0", "http://127.0.0.1:8080/tiles/ ");
    EXPECT_EQ(tilesources::tileUrl(tilesources::serverFor(osm, &store), osm, {2, 1, 3}),
              "http://127.0.0.1:8080/tiles/2/1/3.png");
    const TileSource& cycle = tilesources::forProvider(1);
    store.setString("General", "TileServer1", "https://tiles.example/?apikey=abc");
    // A query in the server address stays at the end of the URL, after the tile path.
    EXPECT_EQ(tilesources::tileUrl(tilesources::serverFor(cycle, &store), cycle, {1, 0, 1}),
              "https://tiles.example/cycle/1/0/1.png?apikey=abc");
    // A retired source has no server unless one is set.
    const TileSource& mq = tilesources::forProvider(2);
    // Provider 2 has no TileServer2 setting in the store, so its URL is empty.
    EXPECT_EQ(tilesources::tileUrl(tilesources::serverFor(mq, &store), mq, {1, 0, 1}), "");
}

TEST(TileSources, CacheRootIsInTheUsersCacheFolder)
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The test needs XDG_CACHE_HOME to be set, and stops if it is not.
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(tilesources::defaultCacheRoot(), fs::path(xdg) / "OSMCtrlApp");
}

TEST(MapSettingsStore, TenValuesRoundTripAsLocaleFreeText)
{
    MemorySettingsStore store;
    MapSettings s;
    s.zoom = 17;
    s.longitude = -0.125;
    s.latitude = 51.4375;
    s.tileProvider = 3;
    s.drawScaleBar = false;
    s.drawTileOutlines = true;
    s.downloadTiles = false;
    s.useNextZoomSqueeze = false;
    s.usePrevZoomStretch = false;
    s.drawCenterCrossHairs = false;
    // A decimal-comma locale must not leak into the stored text.
    {
        delva::test::GermanLocale de;
        ASSERT_TRUE(de.active()) << delva::test::GermanLocale::kMissing;
        // The write runs while the German locale object is alive, so a decimal comma would show up
        // in the stored text if the locale leaked into it.
        s.write(store);
    }
    // The numbers are stored with six decimals and a point.
    EXPECT_EQ(store.getString("General", "ZoomS", ""), "17.000000");
    EXPECT_EQ(store.getString("General", "LastLongitude", ""), "-0.125000");
    EXPECT_EQ(store.getString("General", "LastLatitude", ""), "51.437500");
    // These keys are only checked for presence; the read-back below checks their values.
    for (const char* k : {"DrawScaleBar", "DrawTileOutlines", "DownloadTiles", "UseNextZoomSqueeze",
                          "UsePrevZoomStretch", "DrawCenterCrossHairs", "TileProvider"})
        EXPECT_TRUE(store.contains("General", k)) << k;
    MapSettings r;
    r.read(store);
    EXPECT_EQ(r.zoom, 17);
    EXPECT_EQ(r.longitude, -0.125);
    EXPECT_EQ(r.latitude, 51.4375);
    EXPECT_EQ(r.tileProvider, 3);
    EXPECT_FALSE(r.drawScaleBar);
    EXPECT_TRUE(r.drawTileOutlines);
    EXPECT_FALSE(r.downloadTiles);
    EXPECT_FALSE(r.useNextZoomSqueeze);
    EXPECT_FALSE(r.usePrevZoomStretch);
    EXPECT_FALSE(r.drawCenterCrossHairs);
}

TEST(MapSettingsStore, BadStoredValuesAreBroughtIntoRange)
{
    struct Case {
        const char* zoom;
        const char* lon;
        const char* lat;
        int provider;
        double wantZoom, wantLon, wantLat;
        int wantProvider;
    } const cases[] = {
        {"", "", "", 0, MapSettings::kInitialZoom, MapSettings::kInitialLongitude, MapSettings::kInitialLatitude, 0},
        {"abc", "nan", "inf", 7, MapSettings::kInitialZoom, MapSettings::kInitialLongitude,
         MapSettings::kInitialLatitude, 0},
        {"25", "200", "-90", 2, 18, 180, -kMaxLatitude, 2},
        {"12,5", " 8,25", "+47.5", -3, 12.5, 8.25, 47.5, 0},
    };
    for (const Case& c : cases) {
        MemorySettingsStore store;
        // Only the zoom key is left out when its text is empty; the two coordinates are stored
        // even when empty.
        if (*c.zoom)
            store.setString("General", "ZoomS", c.zoom);
        store.setString("General", "LastLongitude", c.lon);
        store.setString("General", "LastLatitude", c.lat);
        store.setInt("General", "TileProvider", c.provider);
        MapSettings s;
        s.read(store);
        EXPECT_DOUBLE_EQ(s.zoom, c.wantZoom) << c.zoom;
        EXPECT_DOUBLE_EQ(s.longitude, c.wantLon) << c.lon;
        EXPECT_NEAR(s.latitude, c.wantLat, 1e-9) << c.lat;
        EXPECT_EQ(s.tileProvider, c.wantProvider);
    }
}

TEST(SwathTracks, ProjectCoordinateFilesBecomeOnePolylineEach)
{
    delva::test::TempDir dir("cor");
    const auto write = [&](const std::string& name, const std::string& text) {
        // The binary stream writes the CRLF line ends unchanged.
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    // Lines with trace number 0, the garbage line and the line with hemisphere X are skipped. S
    // and W make a coordinate negative.
    write("Site_000.cor",
          "1\t2026-05-01\t10:00:00\t12.50000000000\tS\t45.25000000000\tW\t101.50\tM\t4\r\n"
          "0\t2026-05-01\t10:00:01\t99.00000000000\tN\t99.00000000000\tE\t0.00\tM\t4\r\n" // number 0: left out
          "2\t2026-05-01\t10:00:02\t12.50010000000\tS\t45.25020000000\tW\t101.50\tM\t4\r\n"
          "garbage line\r\n"
          "3\t2026-05-01\t10:00:03\t12.5002\tX\t45.2503\tW\t101.50\tM\t4\r\n" // bad hemisphere
          "4\t2026-05-01\t10:00:04\t12.50030000000\tN\t45.25030000000\tE\t101.50\tM\t4\r\n");
    write("Site_001.cor", "7 2026-05-01 10:05:00 52.0 N 13.0 E 30.00 M 1\n");
    write("Site_002.cor", "-1 2026-05-01 10:05:00 52.0 N 13.0 E 30.00 M 1\n"); // no point: no track
    write("Other_000.cor", "1 2026-05-01 10:05:00 1.0 N 1.0 E 0.00 M 1\n");
    write("Site_000.fri", "1 2026-05-01 10:05:00 1.0 N 1.0 E 0.00 M 1\n");

    // Only Site_NNN.cor files are read; Other_000.cor and Site_000.fri are ignored. Site_000 gives
    // the points of traces 1, 2 and 4. Site_002's only line has number -1, so it has no points and
    // no track, which leaves two tracks.
    const auto tracks = swathtracks::readProjectTracks(dir.path(), "Site");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Swath");
    ASSERT_EQ(tracks[0].points.size(), 3u);
    EXPECT_DOUBLE_EQ(tracks[0].points[0].lat, -12.5);
    EXPECT_DOUBLE_EQ(tracks[0].points[0].lon, -45.25);
    EXPECT_DOUBLE_EQ(tracks[0].points[1].lon, -45.2502);
    EXPECT_DOUBLE_EQ(tracks[0].points[2].lat, 12.5003);
    EXPECT_DOUBLE_EQ(tracks[0].points[2].lon, 45.2503);
    ASSERT_EQ(tracks[1].points.size(), 1u);
    EXPECT_DOUBLE_EQ(tracks[1].points[0].lat, 52.0);

    // An empty prefix or a folder that does not exist gives no tracks.
    EXPECT_TRUE(swathtracks::readProjectTracks(dir.path(), "").empty());
    EXPECT_TRUE(swathtracks::readProjectTracks(dir / "missing", "Site").empty());
}
