#pragma once
// Swaths and their coverage in plane metres (east, north). A swath is the
// strip between the outermost channels' midpoints along a profile's path;
// the coverage of several swaths is measured on a fine grid: the area
// covered, the area covered twice or more, and the gaps between swaths that
// are wider than a set width, inside the survey's outline (the convex hull of
// every swath).

#include "ArrayGeometry.h"
#include "MapCoverage.h"

#include <cstddef>
#include <string>
#include <vector>

namespace coverage {

struct Sample {
    double east = 0, north = 0; // antenna position, metres
};

struct Swath {
    std::string name;
    // One cross-section per kept position: the outermost midpoints.
    std::vector<PlanPoint> left, right;
    double length = 0; // m along the reference point's path
};

// The distance between neighbouring channel midpoints across the array (the
// median of the steps between distinct positions); the element spacing when
// fewer than two channels differ.
double channelSpacing(const ArrayGeometry& g);

// Headings come from the path a little before and after each position, so a
// jittering receiver does not turn the array; positions closer than
// `minStep` metres to the last kept one are left out.
Swath buildSwath(const std::vector<Sample>& antenna, const ArrayGeometry& g, double minStep = 0.02);

struct Gap {
    double width = 0; // m, the widest circle that fits
    double area = 0;  // m²
    PlanPoint centre;
};

struct Edge {
    PlanPoint a, b;
};

struct Result {
    double cell = 0; // grid cell size used, m
    double coveredArea = 0, overlapArea = 0, gapArea = 0, outlineArea = 0;
    std::vector<Gap> gaps; // largest first
    std::vector<Edge> gapEdges;
    std::vector<PlanPoint> outline; // convex hull, anticlockwise
};

// Gaps narrower than or as wide as `gapWidth` are not gaps (within about a
// cell). The grid's cell is a sixth of the gap width (at least 5 mm) unless the survey would need
// more than `maxCells` cells, when it grows to fit.
Result analyse(const std::vector<Swath>& swaths, double gapWidth, std::size_t maxCells = 4'000'000);

// Keeps the points needed to stay within `tolerance` metres of the line.
std::vector<PlanPoint> simplify(const std::vector<PlanPoint>& pts, double tolerance);

} // namespace coverage
