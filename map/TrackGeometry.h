#pragma once
// Tracks made ready for drawing. Positions become Web Mercator world units
// (one world is 1 x 1, x east, y south) with the longitude unwrapped along the
// track, so crossing the antimeridian is a short step rather than a jump
// across the world. Every zoom level gets its own copy thinned to what the
// screen can show there, cut into runs with their bounding boxes so that a
// repaint visits only the runs in view. Preparing 2 million points takes a
// noticeable moment: do it off the window thread where that matters.

#include "MapTypes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace trackgeo {

// Dropped points lie within this many screen pixels of the line drawn.
constexpr double kTolerancePixels = 0.35;
// Points per run; a run's box also covers the first point of the next run,
// so the segment joining them is drawn with either.
constexpr std::size_t kRunPoints = 64;
constexpr int kLevels = 19; // zoom 0 .. 18

struct Point {
    double x = 0, y = 0;
};

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    bool empty() const { return x1 < x0 || y1 < y0; }
    void add(const Point& p);
    void add(const Box& b);
    bool intersects(const Box& b) const { return !(b.x0 > x1 || b.x1 < x0 || b.y0 > y1 || b.y1 < y0); }
    Box shifted(double dx) const { return {x0 + dx, y0, x1 + dx, y1}; }
};

struct Level {
    std::vector<Point> points;
    std::vector<Box> runs; // run i: points [i * kRunPoints, (i + 1) * kRunPoints]
};

struct PreparedTrack {
    Box bounds;
    std::array<Level, kLevels> levels;
    std::size_t sourcePoints = 0;
};

// World position of a geographic point (longitude not wrapped).
Point toUnit(const GeoPoint& p);
// Points along a track with each longitude within 180 degrees of the one
// before, so x may run past 0 or 1.
std::vector<Point> unwrapped(const std::vector<GeoPoint>& pts);
// Keeps the points needed to draw `pts` within `tolerance` (world units);
// the first and the last point are always kept.
std::vector<Point> thin(const std::vector<Point>& pts, double tolerance);
PreparedTrack prepare(const MapPolyline& line);
// World units per screen pixel at an integer zoom level.
double unitsPerPixel(int zoom);

// Runs of a level that meet `view`, joined where they follow each other:
// each range is [first, last] point indices.
struct Range {
    std::size_t first = 0, last = 0;
};
std::vector<Range> visibleRanges(const Level& level, const Box& view);

} // namespace trackgeo
