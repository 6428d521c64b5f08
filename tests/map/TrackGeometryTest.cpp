// Tracks made ready for drawing: thinning keeps the shape within the pixel
// tolerance and never loses a turn, longitudes stay continuous across the
// antimeridian, and only the runs near the view are handed out. Also which
// tile servers the map operations refuse to bulk-download from.
#include "TileSources.h"
#include "TrackGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using trackgeo::Point;

namespace {

double distToSegment(const Point& p, const Point& a, const Point& b)
{
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// Largest distance of any input point from the thinned polyline.
double worstError(const std::vector<Point>& in, const std::vector<Point>& out)
{
    double worst = 0;
    for (const Point& p : in) {
        double best = 1e300;
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            best = std::min(best, distToSegment(p, out[i], out[i + 1]));
        if (out.size() == 1)
            best = std::hypot(p.x - out[0].x, p.y - out[0].y);
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

TEST(TrackGeometry, ThinningKeepsTheShapeWithinTheTolerance)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> jitter(0, 0.05);
    struct Case {
        const char* name;
        std::vector<Point> pts;
        std::size_t atMost; // points left
    };
    std::vector<Case> cases;
    {
        Case c{"straight with noise", {}, 4};
        for (int i = 0; i < 2000; ++i)
            c.pts.push_back({i * 0.5, jitter(rng)});
        cases.push_back(c);
    }
    {
        // Out and back along the same line: the far end must stay.
        Case c{"u-turn", {}, 4};
        for (int i = 0; i <= 1000; ++i)
            c.pts.push_back({i * 0.5, 0});
        for (int i = 999; i >= 0; --i)
            c.pts.push_back({i * 0.5, 0.2});
        cases.push_back(c);
    }
    {
        Case c{"right angle", {}, 4};
        for (int i = 0; i <= 500; ++i)
            c.pts.push_back({i * 0.5, 0});
        for (int i = 1; i <= 500; ++i)
            c.pts.push_back({250, i * 0.5});
        cases.push_back(c);
    }
    {
        // Standing still: everything inside one pixel.
        Case c{"standing", {}, 2};
        for (int i = 0; i < 500; ++i)
            c.pts.push_back({100 + jitter(rng), 100 + jitter(rng)});
        cases.push_back(c);
    }
    {
        Case c{"circle", {}, 400};
        for (int i = 0; i <= 20000; ++i)
            c.pts.push_back({100 * std::cos(i * 2 * M_PI / 20000), 100 * std::sin(i * 2 * M_PI / 20000)});
        cases.push_back(c);
    }
    const double tol = 1.0;
    for (const Case& c : cases) {
        const auto out = trackgeo::thin(c.pts, tol);
        ASSERT_GE(out.size(), 1u) << c.name;
        EXPECT_LE(out.size(), c.atMost) << c.name;
        EXPECT_LE(worstError(c.pts, out), 2 * tol) << c.name;
        EXPECT_EQ(out.front().x, c.pts.front().x) << c.name;
        EXPECT_EQ(out.back().x, c.pts.back().x) << c.name;
        EXPECT_EQ(out.back().y, c.pts.back().y) << c.name;
    }
    // The far end of the u-turn is still there.
    const auto u = trackgeo::thin(cases[1].pts, tol);
    double far = 0;
    for (const Point& p : u)
        far = std::max(far, p.x);
    EXPECT_GE(far, 500.0 - tol);
}

TEST(TrackGeometry, LevelsAreThinnedPerZoomAndErrorsStayBelowAPixel)
{
    // 20 km of a wiggly walk, a point every metre, near 52.5 N.
    MapPolyline l;
    for (int i = 0; i < 20000; ++i)
        l.points.push_back({52.5 + 0.00002 * std::sin(i / 40.0), 13.4 + i * 0.0000148});
    const auto t = trackgeo::prepare(l);
    EXPECT_EQ(t.sourcePoints, 20000u);
    const auto raw = trackgeo::unwrapped(l.points);
    for (int z : {18, 14, 10, 2}) {
        const auto& lvl = t.levels[std::size_t(z)];
        EXPECT_LE(worstError(raw, lvl.points), 2 * trackgeo::kTolerancePixels * trackgeo::unitsPerPixel(z)) << z;
        if (z < 18) {
            EXPECT_LE(lvl.points.size(), t.levels[std::size_t(z + 1)].points.size()) << z;
        }
    }
    // At zoom 2 the whole walk is a pixel or two: two points are enough.
    EXPECT_LE(t.levels[2].points.size(), 2u);
    EXPECT_GT(t.levels[18].points.size(), 100u);
}

TEST(TrackGeometry, LongitudesStayContinuousAcrossTheAntimeridian)
{
    const auto pts = trackgeo::unwrapped({{10, 179.0}, {10, 179.9}, {10, -179.9}, {10, -179.0}, {10, 179.5}});
    ASSERT_EQ(pts.size(), 5u);
    for (std::size_t i = 1; i < pts.size(); ++i)
        EXPECT_LT(std::fabs(pts[i].x - pts[i - 1].x), 0.01) << i;
    EXPECT_GT(pts[2].x, 1.0); // east of the antimeridian, one world on
    EXPECT_NEAR(pts[4].x, trackgeo::toUnit({10, 179.5}).x, 1e-12);

    MapPolyline l{"x", {{10, 179.0}, {10, -179.0}}};
    const auto t = trackgeo::prepare(l);
    EXPECT_LT(t.bounds.x1 - t.bounds.x0, 0.01);
}

TEST(TrackGeometry, OnlyRunsNearTheViewAreVisited)
{
    trackgeo::Level l;
    for (int i = 0; i < 1000; ++i)
        l.points.push_back({double(i), 0});
    // The run boxes as prepare() cuts them.
    for (std::size_t i = 0; i < l.points.size(); i += trackgeo::kRunPoints) {
        trackgeo::Box b;
        for (std::size_t k = i; k <= std::min(l.points.size() - 1, i + trackgeo::kRunPoints); ++k)
            b.add(l.points[k]);
        l.runs.push_back(b);
    }
    const auto ranges = trackgeo::visibleRanges(l, {300, -1, 310, 1});
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_LE(ranges[0].first, 300u);
    EXPECT_GE(ranges[0].last, 310u);
    EXPECT_LE(ranges[0].last - ranges[0].first, 2 * trackgeo::kRunPoints);
    // A run ending exactly where the view starts still brings its segment.
    const auto edge = trackgeo::visibleRanges(l, {64, -1, 64.5, 1});
    ASSERT_FALSE(edge.empty());
    EXPECT_LE(edge.front().first, 64u);
    EXPECT_GE(edge.back().last, 65u);
    EXPECT_TRUE(trackgeo::visibleRanges(l, {2000, -1, 2100, 1}).empty());
    EXPECT_TRUE(trackgeo::visibleRanges(l, {300, 5, 310, 6}).empty());
}

TEST(TileSources, BulkDownloadsAreRefusedOnlyForTheStandardServers)
{
    const struct {
        const char* address;
        bool forbidden;
    } cases[] = {
        {"https://tile.openstreetmap.org", true},
        {"http://a.tile.openstreetmap.org/", true},
        {"https://TILE.OpenStreetMap.org:443", true},
        {"https://user@tile.openstreetmap.org/x", true},
        {"https://tiles.example.com/osm", false},
        {"http://127.0.0.1:8080", false},
        {"https://notile.openstreetmap.org.example.com", false},
        {"https://mytile.openstreetmap.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tilesources::bulkForbidden(tilesources::parseServer(c.address)), c.forbidden) << c.address;
    // The default of the standard tiles is such a server.
    EXPECT_TRUE(tilesources::bulkForbidden(tilesources::serverFor(tilesources::forProvider(0), nullptr)));
}
