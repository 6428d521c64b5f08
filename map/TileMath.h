#pragma once
// Slippy-map tile arithmetic (spherical Web Mercator, 256-pixel tiles):
// geographic position <-> world pixel at a zoom level, tile numbers, ground
// resolution for the scale bar, and the order in which missing tiles are
// fetched.

#include "MapTypes.h"

#include <vector>

namespace tilemath {

constexpr int kTileSize = 256;
constexpr int kMinZoom = 0;
constexpr int kMaxZoom = 18;
// Web Mercator stops here; beyond it the projection runs to infinity.
constexpr double kMaxLatitude = 85.0511287798066;

struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey&) const = default;
    bool operator<(const TileKey& o) const
    {
        return z != o.z ? z < o.z : x != o.x ? x < o.x : y < o.y;
    }
};

struct WorldPoint {
    double x = 0;
    double y = 0;
};

// Number of tiles along one axis at zoom z.
int tilesPerAxis(int z);
double clampLatitude(double lat);
// World pixel coordinates at a (fractional) zoom; x grows east, y south.
WorldPoint toWorld(const GeoPoint& p, double zoom);
GeoPoint fromWorld(const WorldPoint& w, double zoom);
// The tile holding a position at an integer zoom (clamped into the world).
TileKey tileAt(const GeoPoint& p, int z);
// North-west corner of a tile.
GeoPoint tileCorner(int z, int x, int y);
// Column wrapped into 0 .. n-1 (the map repeats east-west).
int wrapColumn(int x, int z);
bool validTile(const TileKey& t);
// Ground metres per screen pixel at a latitude and zoom.
double metresPerPixel(double lat, double zoom);

// The parent tile one level up and the four children one level down.
TileKey parentOf(const TileKey& t);
std::vector<TileKey> childrenOf(const TileKey& t);

// Tiles of zoom z covering a lat/lon rectangle (corners in any order).
struct TileRange {
    int z = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive
    long long count() const { return x1 < x0 || y1 < y0 ? 0 : (long long)(x1 - x0 + 1) * (y1 - y0 + 1); }
};
TileRange tilesCovering(const GeoPoint& a, const GeoPoint& b, int z);

// Sorts tiles by their distance from a centre tile position (nearest first),
// so what the operator looks at arrives first.
void sortCentreOutwards(std::vector<TileKey>& tiles, double centreX, double centreY);

// A "nice" scale bar length (1, 2 or 5 times a power of ten metres) that
// fits in maxPixels, with its length in pixels.
struct ScaleBar {
    double metres = 0;
    double pixels = 0;
};
ScaleBar scaleBarFor(double lat, double zoom, double maxPixels);

// Degrees, minutes and seconds of a decimal angle and back (sign on degrees,
// or on the largest non-zero part for angles under one degree: "negative"
// is kept separately).
struct Dms {
    bool negative = false;
    int degrees = 0;
    int minutes = 0;
    double seconds = 0;
};
Dms toDms(double deg);
double fromDms(const Dms& d);

} // namespace tilemath
