/*
 * Converts between a UTM zone's metres and degrees, and plans which web-map tiles cover a view in
 * that zone. geographicToUtm wraps the geodesy forward conversion and moves the northing into the
 * view's hemisphere. utmToGeographic inverts that numerically with Newton steps against
 * geographicToUtm. tilesFor runs the view's edges through the inverse to get a box in degrees,
 * takes a zoom from zoomFor and lowers it until the covering fits maxTiles. It then places each
 * tile's corners back in the zone and orders the tiles by their distance from the view's centre.
 */
#include "PlanTiles.h"

#include "Geodesy.h"

#include <algorithm>
#include <cmath>

namespace plantiles {

namespace {
// Added to or taken off a northing whenever the point lies on the other side of the equator from
// the view's hemisphere.
constexpr double kFalseNorthing = 10000000.0;
// Points per edge of the view sampled for its extent in degrees: the edges
// of a UTM rectangle are slightly curved in latitude and longitude.
constexpr int kEdgeSamples = 8;
} // namespace

UtmPoint geographicToUtm(int zone, bool south, double lat, double lon)
{
    const geo::Utm u = geo::ToUtmInZone(lat, lon, zone);
    double n = u.northing;
    // The conversion gives each point the northing of its own hemisphere;
    // the view keeps that of its zone on both sides of the equator.
    if (lat < 0 && !south)
        n -= kFalseNorthing;
    else if (lat >= 0 && south)
        n += kFalseNorthing;
    return {u.easting, n};
}

bool utmToGeographic(int zone, bool south, double east, double north, double& lat, double& lon)
{
    if (zone < 1 || zone > 60 || !std::isfinite(east) || !std::isfinite(north))
        return false;
    // Zone 1 gives -177 and zone 60 gives 177, the middle of each zone's 6 degrees.
    const double centralMeridian = 6.0 * zone - 183.0;
    const double northOfEquator = south ? north - kFalseNorthing : north;
    // A start on the sphere, then Newton steps against the forward conversion.
    double la = std::clamp(northOfEquator / 111132.0, -84.0, 84.0);
    double lo = centralMeridian + (east - 500000.0) / (111320.0 * std::max(0.05, std::cos(la * geo::kDegToRad)));
    for (int k = 0; k < 30; ++k) {
        // Written as negated comparisons so a NaN guess also fails. Each step is refused once the
        // guess leaves 89 degrees of latitude or 60 degrees from the central meridian.
        if (!(std::fabs(la) < 89.0) || !(std::fabs(lo - centralMeridian) < 60.0))
            return false;
        const UtmPoint u = geographicToUtm(zone, south, la, lo);
        const double dE = east - u.east, dN = north - u.north;
        if (std::fabs(dE) < 1e-5 && std::fabs(dN) < 1e-5) {
            lat = la;
            lon = lo;
            // lat and lon are written even when the result is false, because the point converged
            // but lies outside the range the zone accepts.
            return std::fabs(la) <= 84.5 && std::fabs(lo - centralMeridian) <= 30.0;
        }
        // The Jacobian comes from forward differences of 1e-7 degrees. Cramer's rule then solves
        // for the step in degrees that cancels the residual in metres.
        const double h = 1e-7;
        const UtmPoint ua = geographicToUtm(zone, south, la + h, lo), uo = geographicToUtm(zone, south, la, lo + h);
        const double a11 = (ua.east - u.east) / h, a12 = (uo.east - u.east) / h;
        const double a21 = (ua.north - u.north) / h, a22 = (uo.north - u.north) / h;
        const double det = a11 * a22 - a12 * a21;
        if (!(std::fabs(det) > 1e-12))
            return false;
        la += (a22 * dE - a12 * dN) / det;
        lo += (-a21 * dE + a11 * dN) / det;
    }
    // Thirty steps without converging within 1e-5 m count as a failure.
    return false;
}

int zoomFor(double metresPerPixel, double lat)
{
    if (!(metresPerPixel > 0) || !std::isfinite(metresPerPixel))
        return tilemath::kMinZoom;
    const double atZero = tilemath::metresPerPixel(lat, 0);
    // A hair of tolerance so an exact match keeps its level.
    const double z = std::floor(std::log2(atZero / metresPerPixel) + 1e-9);
    return int(std::clamp(z, double(tilemath::kMinZoom), double(tilemath::kMaxZoom)));
}

TilePlan tilesFor(int zone, bool south, const UtmRect& view, double metresPerPixel, int maxTiles)
{
    TilePlan plan;
    if (zone < 1 || zone > 60 || !(view.east > view.west) || !(view.north > view.south) ||
        !std::isfinite(view.east - view.west) || !std::isfinite(view.north - view.south) ||
        !(metresPerPixel > 0) || maxTiles < 1)
        return plan;

    // The starting extremes lie beyond any real value, so the first point that inverts sets them.
    // Points that fail to invert are skipped.
    double latMin = 90, latMax = -90, lonMin = 1e9, lonMax = -1e9;
    bool any = false;
    const auto take = [&](double e, double n) {
        double la = 0, lo = 0;
        if (!utmToGeographic(zone, south, e, n, la, lo))
            return;
        any = true;
        latMin = std::min(latMin, la);
        latMax = std::max(latMax, la);
        lonMin = std::min(lonMin, lo);
        lonMax = std::max(lonMax, lo);
    };
    // Nine points per edge (i = 0..8), with each corner taken twice.
    for (int i = 0; i <= kEdgeSamples; ++i) {
        const double f = double(i) / kEdgeSamples;
        const double e = view.west + f * (view.east - view.west), n = view.south + f * (view.north - view.south);
        take(e, view.south);
        take(e, view.north);
        take(view.west, n);
        take(view.east, n);
    }
    if (!any)
        return plan;

    const double centreLat = (latMin + latMax) / 2, centreLon = (lonMin + lonMax) / 2;
    int z = zoomFor(metresPerPixel, centreLat);
    tilemath::TileRange range;
    // If even kMinZoom needs more than maxTiles, the plan stays empty.
    for (;; --z) {
        range = tilemath::tilesCovering({latMax, lonMin}, {latMin, lonMax}, z);
        if (range.count() <= maxTiles || z == tilemath::kMinZoom)
            break;
    }
    if (range.count() > maxTiles)
        return plan;
    plan.zoom = z;
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x) {
            PlacedTile t;
            t.key = {z, x, y};
            // Corners follow the header's order: north-west, north-east, south-east, south-west.
            // Tile y grows southward.
            const int cx[4] = {x, x + 1, x + 1, x}, cy[4] = {y, y, y + 1, y + 1};
            for (int c = 0; c < 4; ++c) {
                const GeoPoint g = tilemath::tileCorner(z, cx[c], cy[c]);
                t.corners[std::size_t(c)] = geographicToUtm(zone, south, g.lat, g.lon);
            }
            plan.tiles.push_back(t);
        }
    // What the operator looks at first arrives first.
    const tilemath::WorldPoint c = tilemath::toWorld({centreLat, centreLon}, z);
    // Distances are measured in tile units to each tile's middle (+0.5). stable_sort keeps row
    // order among ties.
    const double cx = c.x / tilemath::kTileSize, cy = c.y / tilemath::kTileSize;
    std::stable_sort(plan.tiles.begin(), plan.tiles.end(), [&](const PlacedTile& a, const PlacedTile& b) {
        const double da = std::hypot(a.key.x + 0.5 - cx, a.key.y + 0.5 - cy);
        const double db = std::hypot(b.key.x + 0.5 - cx, b.key.y + 0.5 - cy);
        return da < db;
    });
    return plan;
}

} // namespace plantiles
