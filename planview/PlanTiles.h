#pragma once
// The web-map tiles under a plan view in UTM: which zoom level suits the
// view's scale, which tiles cover the visible rectangle, and where each
// tile's four corners land in the zone. Tiles are square in Web Mercator but
// not in UTM (grid north turns away from true north off the central
// meridian), so they are drawn as quads through these corners.

#include "TileMath.h"

#include <array>
#include <vector>

namespace plantiles {

struct UtmPoint {
    double east = 0.0;
    double north = 0.0; // with 10,000 km added in the southern hemisphere
};

// A rectangle of the zone, in metres.
struct UtmRect {
    double west = 0.0, south = 0.0, east = 0.0, north = 0.0;
};

struct PlacedTile {
    tilemath::TileKey key;              // column wrapped into the world
    std::array<UtmPoint, 4> corners;    // north-west, north-east, south-east, south-west
};

struct TilePlan {
    int zoom = 0;
    std::vector<PlacedTile> tiles;
};

// More tiles than this for one view means the view is far larger than a
// screen; the zoom goes down until they fit.
constexpr int kMaxTiles = 256;

// Degrees of a point of the zone; false outside the range where the zone's
// projection can be inverted (beyond ±80° of latitude, or far off the zone).
bool utmToGeographic(int zone, bool south, double east, double north, double& lat, double& lon);
// The point in the zone (whichever zone its own longitude falls in), with
// the northing of the zone's hemisphere even across the equator.
UtmPoint geographicToUtm(int zone, bool south, double lat, double lon);

// The zoom whose tile pixels are no smaller than a screen pixel of
// `metresPerPixel` at `lat`: the finest the tiles can show without
// thinning out, limited to the tile servers' levels.
int zoomFor(double metresPerPixel, double lat);

// The tiles covering `view` at the zoom for its scale, nearest the centre
// first. Empty for a zone outside 1..60, an empty or non-finite rectangle
// or a scale of 0.
TilePlan tilesFor(int zone, bool south, const UtmRect& view, double metresPerPixel, int maxTiles = kMaxTiles);

} // namespace plantiles
