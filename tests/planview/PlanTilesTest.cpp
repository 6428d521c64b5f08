// The map's tiles under a UTM plan view: the zoom for the view's scale, the
// tiles covering the view, and each tile's corners in the zone, checked
// against an independent transverse Mercator (Krüger's series on WGS-84)
// and the tile numbering's own formula.
#include "PlanTiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using plantiles::UtmPoint;

constexpr double kPi = std::numbers::pi;

struct Independent {
    double east = 0, north = 0;
};

// Krüger's series to the third order: well below a millimetre over a zone.
Independent kruger(double latDeg, double lonDeg, int zone, bool south)
{
    const double a = 6378137.0, f = 1 / 298.257223563, k0 = 0.9996;
    const double n = f / (2 - f);
    const double A = a / (1 + n) * (1 + n * n / 4 + n * n * n * n / 64);
    const double al[3] = {n / 2 - 2 * n * n / 3 + 5 * n * n * n / 16, 13 * n * n / 48 - 3 * n * n * n / 5,
                          61 * n * n * n / 240};
    const double phi = latDeg * kPi / 180, dl = (lonDeg - (6.0 * zone - 183.0)) * kPi / 180;
    const double c = 2 * std::sqrt(n) / (1 + n);
    const double t = std::sinh(std::atanh(std::sin(phi)) - c * std::atanh(c * std::sin(phi)));
    const double xi = std::atan(t / std::cos(dl)), eta = std::atanh(std::sin(dl) / std::sqrt(1 + t * t));
    double e = eta, nn = xi;
    for (int j = 1; j <= 3; ++j) {
        e += al[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
        nn += al[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
    }
    return {500000.0 + k0 * A * e, (south ? 10000000.0 : 0.0) + k0 * A * nn};
}

// North-west corner of tile (x, y) at zoom z, straight from the numbering.
void tileCornerDegrees(int z, double x, double y, double& lat, double& lon)
{
    const double n = std::pow(2.0, z);
    lon = x / n * 360.0 - 180.0;
    lat = std::atan(std::sinh(kPi * (1 - 2 * y / n))) * 180 / kPi;
}

double groundPixel(double latDeg, int z)
{
    return 2 * kPi * 6378137.0 * std::cos(latDeg * kPi / 180) / (256.0 * std::pow(2.0, z));
}

// Inside a convex quad given clockwise or anticlockwise.
bool insideQuad(const std::array<UtmPoint, 4>& q, double e, double n)
{
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const UtmPoint& p = q[std::size_t(i)];
        const UtmPoint& r = q[std::size_t((i + 1) % 4)];
        const double cross = (r.east - p.east) * (n - p.north) - (r.north - p.north) * (e - p.east);
        const int s = cross > 1e-9 ? 1 : cross < -1e-9 ? -1 : 0;
        if (s == 0)
            continue;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

struct Case {
    const char* name;
    double lat, lon; // centre of the view
    int zone;
    bool south;
    double width, height; // m
    double mpp;           // metres per screen pixel
};

const Case kCases[] = {
    {"Oslo, zone 32N", 59.9139, 10.7522, 32, false, 240, 160, 0.25},
    {"Cape Town, zone 34S", -33.9249, 18.4241, 34, true, 400, 300, 0.5},
    {"east edge of zone 32N", 47.3, 11.995, 32, false, 300, 200, 0.3},
    {"west edge of zone 33N", 47.3, 12.004, 33, false, 300, 200, 0.3},
    {"on the equator, zone 17S", 0.0002, -78.45, 17, true, 200, 200, 0.2},
    {"fine scale, zone 32N", 59.9139, 10.7522, 32, false, 30, 20, 0.01},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TileCorners : public ::testing::TestWithParam<Case> {};

TEST_P(TileCorners, MatchAnIndependentProjectionAndCoverTheView)
{
    const Case& c = GetParam();
    const Independent centre = kruger(c.lat, c.lon, c.zone, c.south);
    const plantiles::UtmRect view {centre.east - c.width / 2, centre.north - c.height / 2, centre.east + c.width / 2,
                                   centre.north + c.height / 2};
    const plantiles::TilePlan plan = plantiles::tilesFor(c.zone, c.south, view, c.mpp);
    ASSERT_FALSE(plan.tiles.empty());

    // Tile pixels no smaller than the screen's, and one level finer would be.
    EXPECT_GE(groundPixel(c.lat, plan.zoom), c.mpp * 0.999);
    if (plan.zoom < tilemath::kMaxZoom)
        EXPECT_LT(groundPixel(c.lat, plan.zoom + 1), c.mpp);
    else
        EXPECT_LT(c.mpp, groundPixel(c.lat, plan.zoom));

    double worst = 0;
    for (const plantiles::PlacedTile& t : plan.tiles) {
        ASSERT_EQ(t.key.z, plan.zoom);
        ASSERT_TRUE(tilemath::validTile(t.key));
        const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            double lat = 0, lon = 0;
            tileCornerDegrees(t.key.z, t.key.x + cx[k], t.key.y + cy[k], lat, lon);
            const Independent u = kruger(lat, lon, c.zone, c.south);
            const UtmPoint& got = t.corners[std::size_t(k)];
            worst = std::max({worst, std::fabs(got.east - u.east), std::fabs(got.north - u.north)});
        }
    }
    EXPECT_LT(worst, 0.03) << "metres off the independent projection";

    // Every point of the view lies on some tile.
    int uncovered = 0;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double e = view.west + i * c.width / 20, n = view.south + j * c.height / 20;
            bool on = false;
            for (const auto& t : plan.tiles)
                on = on || insideQuad(t.corners, e, n);
            uncovered += on ? 0 : 1;
        }
    EXPECT_EQ(uncovered, 0);
    // And the first tile is the one under the centre.
    EXPECT_TRUE(insideQuad(plan.tiles.front().corners, centre.east, centre.north));
}

INSTANTIATE_TEST_SUITE_P(Places, TileCorners, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

TEST(PlanTiles, GridNorthTurnsAwayFromTrueNorthOffTheCentralMeridian)
{
    // East of the central meridian in the north, the tile's west edge (a
    // meridian) leans to the east of grid north going up; the quad is no rectangle.
    const Independent centre = kruger(59.9, 11.9, 32, false);
    const auto plan = plantiles::tilesFor(32, false, {centre.east - 50, centre.north - 50, centre.east + 50, centre.north + 50}, 0.2);
    ASSERT_FALSE(plan.tiles.empty());
    const auto& q = plan.tiles.front().corners;
    const double lean = (q[0].east - q[3].east) / (q[0].north - q[3].north); // top west minus bottom west
    EXPECT_NEAR(std::atan(lean) * 180 / kPi, -(11.9 - 9.0) * std::sin(59.9 * kPi / 180), 0.02)
        << "meridian convergence in degrees";
}

TEST(PlanTiles, HugeViewsTakeACoarserZoomAndBadInputNone)
{
    const Independent centre = kruger(59.9, 10.75, 32, false);
    // 60 km at 0.25 m a pixel would need thousands of tiles.
    const auto plan = plantiles::tilesFor(32, false, {centre.east - 30000, centre.north - 30000, centre.east + 30000,
                                                     centre.north + 30000}, 0.25, 64);
    ASSERT_FALSE(plan.tiles.empty());
    EXPECT_LE(plan.tiles.size(), 64u);
    EXPECT_LT(plan.zoom, plantiles::zoomFor(0.25, 59.9));

    const plantiles::UtmRect ok {centre.east, centre.north, centre.east + 10, centre.north + 10};
    EXPECT_TRUE(plantiles::tilesFor(0, false, ok, 0.1).tiles.empty());
    EXPECT_TRUE(plantiles::tilesFor(61, false, ok, 0.1).tiles.empty());
    EXPECT_TRUE(plantiles::tilesFor(32, false, ok, 0.0).tiles.empty());
    EXPECT_TRUE(plantiles::tilesFor(32, false, {ok.east, ok.south, ok.west, ok.north}, 0.1).tiles.empty());
    EXPECT_TRUE(plantiles::tilesFor(32, false, {NAN, ok.south, ok.east, ok.north}, 0.1).tiles.empty());
    // Far outside anything the zone can be inverted for.
    EXPECT_TRUE(plantiles::tilesFor(32, false, {1e9, 1e9, 1e9 + 10, 1e9 + 10}, 0.1).tiles.empty());
}

TEST(PlanTiles, GeographicRoundTrip)
{
    struct P {
        double lat, lon;
        int zone;
        bool south;
    } const points[] = {{59.9, 10.75, 32, false}, {-33.9, 18.4, 34, true}, {47.3, 12.1, 32, false},
                        {-0.001, -78.4, 17, false}, {0.001, -78.4, 17, true}};
    for (const P& p : points) {
        const UtmPoint u = plantiles::geographicToUtm(p.zone, p.south, p.lat, p.lon);
        const Independent k = kruger(p.lat, p.lon, p.zone, p.south);
        EXPECT_NEAR(u.east, k.east, 0.01) << p.lat << " " << p.lon;
        EXPECT_NEAR(u.north, k.north, 0.01) << p.lat << " " << p.lon;
        double lat = 0, lon = 0;
        ASSERT_TRUE(plantiles::utmToGeographic(p.zone, p.south, u.east, u.north, lat, lon));
        EXPECT_NEAR(lat, p.lat, 1e-8);
        EXPECT_NEAR(lon, p.lon, 1e-8);
    }
}

} // namespace
