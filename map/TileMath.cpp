/*
 * Converts between latitude/longitude and Web Mercator world pixels, where the world at zoom z is
 * 256·2^z pixels square. Tile numbers, tile parents and children, tile ranges, fetch order and
 * scale bars are all built on toWorld, fromWorld and worldSize. The file also splits angles into
 * degrees, minutes and seconds and joins them back.
 */
#include "TileMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilemath {

namespace {
constexpr double kEarthRadius = 6378137.0; // Web Mercator sphere
// This works for fractional zooms too; at zoom 0 the world is 256 pixels wide.
double worldSize(double zoom) { return kTileSize * std::pow(2.0, zoom); }
} // namespace

// The clamp keeps the shift inside an int, since 1 << 30 is the largest value it can produce.
int tilesPerAxis(int z) { return 1 << std::clamp(z, kMinZoom, 30); }

double clampLatitude(double lat) { return std::clamp(lat, -kMaxLatitude, kMaxLatitude); }

WorldPoint toWorld(const GeoPoint& p, double zoom)
{
    const double size = worldSize(zoom);
    const double lat = clampLatitude(p.lat) * std::numbers::pi / 180.0;
    const double x = (p.lon + 180.0) / 360.0 * size;
    // Example at zoom 0: lat 0, lon 0 gives x = 128 and y = (1 - log(1)/pi)/2·256 = 128, the world
    // centre. Latitudes are clamped first so that tan and 1/cos stay finite.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

GeoPoint fromWorld(const WorldPoint& w, double zoom)
{
    const double size = worldSize(zoom);
    const double lon = w.x / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * w.y / size);
    const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {lat, lon};
}

TileKey tileAt(const GeoPoint& p, int z)
{
    const WorldPoint w = toWorld(p, z);
    const int n = tilesPerAxis(z);
    // Longitude 180 lands exactly on x = size, one tile past the end, so both axes are clamped to
    // 0 .. n-1.
    const int x = std::clamp(int(std::floor(w.x / kTileSize)), 0, n - 1);
    const int y = std::clamp(int(std::floor(w.y / kTileSize)), 0, n - 1);
    return {z, x, y};
}

GeoPoint tileCorner(int z, int x, int y)
{
    return fromWorld({double(x) * kTileSize, double(y) * kTileSize}, z);
}

int wrapColumn(int x, int z)
{
    const int n = tilesPerAxis(z);
    // Adding n after % handles negative columns: x = -1 at zoom 2 (n = 4) gives (-1 + 4) % 4 = 3.
    return ((x % n) + n) % n;
}

bool validTile(const TileKey& t)
{
    if (t.z < kMinZoom || t.z > kMaxZoom)
        return false;
    const int n = tilesPerAxis(t.z);
    return t.x >= 0 && t.x < n && t.y >= 0 && t.y < n;
}

double metresPerPixel(double lat, double zoom)
{
    const double circumference = 2.0 * std::numbers::pi * kEarthRadius;
    // At zoom 0 on the equator this is about 40 075 017 m / 256 ≈ 156 543 m per pixel, and it
    // shrinks with cos(lat).
    return circumference * std::cos(clampLatitude(lat) * std::numbers::pi / 180.0) / worldSize(zoom);
}

TileKey parentOf(const TileKey& t) { return {t.z - 1, t.x / 2, t.y / 2}; }

std::vector<TileKey> childrenOf(const TileKey& t)
{
    const int z = t.z + 1, x = t.x * 2, y = t.y * 2;
    return {{z, x, y}, {z, x + 1, y}, {z, x, y + 1}, {z, x + 1, y + 1}};
}

TileRange tilesCovering(const GeoPoint& a, const GeoPoint& b, int z)
{
    const TileKey ta = tileAt(a, z), tb = tileAt(b, z);
    TileRange r;
    r.z = z;
    r.x0 = std::min(ta.x, tb.x);
    r.x1 = std::max(ta.x, tb.x);
    r.y0 = std::min(ta.y, tb.y);
    r.y1 = std::max(ta.y, tb.y);
    return r;
}

void sortCentreOutwards(std::vector<TileKey>& tiles, double centreX, double centreY)
{
    const auto dist = [&](const TileKey& t) {
        // Distances are measured from tile centres in tile units; stable_sort keeps the given
        // order among tiles that are equally distant.
        const double dx = t.x + 0.5 - centreX, dy = t.y + 0.5 - centreY;
        return dx * dx + dy * dy;
    };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const TileKey& a, const TileKey& b) { return dist(a) < dist(b); });
}

ScaleBar scaleBarFor(double lat, double zoom, double maxPixels)
{
    const double mpp = metresPerPixel(lat, zoom);
    if (!(mpp > 0) || !(maxPixels > 0))
        return {};
    const double maxMetres = mpp * maxPixels;
    // Example: maxMetres 730 gives p = 100; 200 and 500 fit but 1000 does not, so the bar is 500 m
    // long and 500 / mpp pixels wide.
    double p = std::pow(10.0, std::floor(std::log10(maxMetres)));
    double best = p;
    for (double f : {2.0, 5.0, 10.0})
        if (p * f <= maxMetres)
            best = p * f;
    return {best, best / mpp};
}

Dms toDms(double deg)
{
    Dms d;
    d.negative = deg < 0;
    double a = std::fabs(deg);
    // Round to 1/1000 s first so 59.9999 s does not show as 60 s.
    const double totalMs = std::round(a * 3600.0 * 1000.0);
    // Example: 1.99999999° is 7199999.96 ms, which rounds to 7200000, so it shows as 2° 0' 0"
    // rather than 1° 59' 60".
    d.degrees = int(totalMs / 3600000.0);
    double rest = totalMs - d.degrees * 3600000.0;
    d.minutes = int(rest / 60000.0);
    rest -= d.minutes * 60000.0;
    d.seconds = rest / 1000.0;
    return d;
}

double fromDms(const Dms& d)
{
    // Each part is taken as its absolute value, so only `negative` sets the sign.
    const double a = std::fabs(double(d.degrees)) + std::fabs(double(d.minutes)) / 60.0 + std::fabs(d.seconds) / 3600.0;
    return d.negative ? -a : a;
}

} // namespace tilemath
