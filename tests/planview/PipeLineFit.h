#pragma once
// The strongest straight line of a slice raster as GDAL gives it back: a Hough
// transform over the cells brighter than the background finds it, a line fit
// through the centres of its cross-sections places it, and its contrast is
// the mean of
// the cells along it over the median of all filled cells.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace pipefit {

struct Point {
    double east = 0.0, north = 0.0;
};

struct Grid {
    int width = 0, height = 0;
    double transform[6] = {};
    double noData = 0.0;
    std::vector<float> values; // row 0 first, as the file stores them

    bool filled(int col, int row) const
    {
        if (col < 0 || row < 0 || col >= width || row >= height)
            return false;
        const float v = values[std::size_t(row) * std::size_t(width) + std::size_t(col)];
        return std::isfinite(v) && v != float(noData);
    }
    // The centre of a cell through the geotransform.
    Point centre(int col, int row) const
    {
        const double x = col + 0.5, y = row + 0.5;
        return {transform[0] + x * transform[1] + y * transform[2], transform[3] + x * transform[4] + y * transform[5]};
    }
    // The cell under a point (north-up grids).
    bool cellOf(Point p, int& col, int& row) const
    {
        if (transform[1] == 0.0 || transform[5] == 0.0)
            return false;
        col = int(std::floor((p.east - transform[0]) / transform[1]));
        row = int(std::floor((p.north - transform[3]) / transform[5]));
        return col >= 0 && row >= 0 && col < width && row < height;
    }
};

struct Line {
    bool valid = false;
    Point at;                  // a point on the line
    double de = 0.0, dn = 1.0; // unit direction
    double contrast = 0.0;
};

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

inline double distanceTo(const Line& l, Point p) { return (p.east - l.at.east) * l.dn - (p.north - l.at.north) * l.de; }

struct Cell {
    Point p;
    double value;
};

inline Line strongestLine(const Grid& g)
{
    Line best;
    std::vector<Cell> cells;
    std::vector<double> values;
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c)
            if (g.filled(c, r)) {
                const double v = g.values[std::size_t(r) * std::size_t(g.width) + std::size_t(c)];
                cells.push_back({g.centre(c, r), v});
                values.push_back(v);
            }
    if (cells.size() < 10)
        return best;
    const double bg = median(values);
    std::vector<double> dev;
    for (double v : values)
        dev.push_back(std::abs(v - bg));
    const double spread = std::max(median(dev), 1e-9);
    Point mid;
    for (const Cell& c : cells) {
        mid.east += c.p.east / double(cells.size());
        mid.north += c.p.north / double(cells.size());
    }
    double reach = 0.0;
    for (const Cell& c : cells)
        reach = std::max(reach, std::hypot(c.p.east - mid.east, c.p.north - mid.north));

    // Hough: lines by the angle of their normal and their distance from the
    // middle, each cell above the background voting with its excess.
    const double cell = std::abs(g.transform[1]);
    const double bin = cell / 2;
    const int bins = int(std::ceil(2 * reach / bin)) + 2;
    constexpr int kAngles = 720; // quarter degrees over half a turn
    std::vector<double> votes(std::size_t(kAngles) * std::size_t(bins), 0.0);
    for (const Cell& c : cells) {
        const double w = c.value - bg - 2.0 * spread;
        if (w <= 0)
            continue;
        for (int a = 0; a < kAngles; ++a) {
            const double th = a * M_PI / kAngles;
            const double rho = (c.p.east - mid.east) * std::cos(th) + (c.p.north - mid.north) * std::sin(th);
            const int b = int(std::floor((rho + reach) / bin));
            if (b >= 0 && b < bins)
                votes[std::size_t(a) * std::size_t(bins) + std::size_t(b)] += w;
        }
    }
    const auto top = std::max_element(votes.begin(), votes.end());
    if (top == votes.end() || *top <= 0)
        return best;
    const std::size_t k = std::size_t(top - votes.begin());
    const double th = double(k / std::size_t(bins)) * M_PI / kAngles;
    const double rho = (double(k % std::size_t(bins)) + 0.5) * bin - reach;
    best.valid = true;
    best.at = {mid.east + rho * std::cos(th), mid.north + rho * std::sin(th)};
    best.de = -std::sin(th);
    best.dn = std::cos(th);

    // Refined by a line fit through the band's centre in cross-sections
    // along it: each cross-section (0.3 m either side) gives the weighted
    // mean of its excess over the background. Cross-sections the slice does
    // not cover whole are left out: a band cut off at a swath's edge would
    // pull its centre aside.
    constexpr double kHalfBand = 0.3;
    for (int pass = 0; pass < 3; ++pass) {
        const double ne = best.dn, nn = -best.de; // the normal distanceTo measures along
        double sw = 0, ss = 0, su = 0, sss = 0, ssu = 0;
        for (double st = -reach; st <= reach; st += cell) {
            double w = 0, wu = 0;
            bool whole = true;
            for (double u = -kHalfBand; u <= kHalfBand + 1e-9 && whole; u += cell / 2) {
                const Point p {best.at.east + st * best.de + u * ne, best.at.north + st * best.dn + u * nn};
                int col = 0, row = 0;
                if (!g.cellOf(p, col, row) || !g.filled(col, row)) {
                    whole = false;
                    break;
                }
                const double x = g.values[std::size_t(row) * std::size_t(g.width) + std::size_t(col)] - bg;
                if (x > 0) {
                    w += x;
                    wu += x * u;
                }
            }
            if (!whole || w <= 0)
                continue;
            const double u = wu / w;
            sw += w;
            ss += w * st;
            su += w * u;
            sss += w * st * st;
            ssu += w * st * u;
        }
        const double det = sw * sss - ss * ss;
        if (sw <= 0 || std::abs(det) < 1e-12)
            break;
        const double slope = (sw * ssu - ss * su) / det;
        const double offset = (su - slope * ss) / sw;
        best.at = {best.at.east + offset * ne, best.at.north + offset * nn};
        const double de = best.de + slope * ne, dn = best.dn + slope * nn;
        const double len = std::hypot(de, dn);
        best.de = de / len;
        best.dn = dn / len;
    }
    double along = 0;
    int n = 0;
    for (const Cell& c : cells)
        if (std::abs(distanceTo(best, c.p)) <= cell) {
            along += c.value;
            ++n;
        }
    best.contrast = n > 0 && bg > 0 ? along / n / bg : 0.0;
    return best;
}

// Degrees between the line and the direction a to b, 0 to 90.
inline double angleBetween(const Line& l, Point a, Point b)
{
    const double de = b.east - a.east, dn = b.north - a.north;
    const double cosine = std::abs(l.de * de + l.dn * dn) / std::hypot(de, dn);
    return std::acos(std::min(1.0, cosine)) * 180.0 / M_PI;
}

// The farthest the pipe a to b lies from the line where the slice covers it.
inline double largestOffset(const Grid& g, const Line& l, Point a, Point b)
{
    const double len = std::hypot(b.east - a.east, b.north - a.north);
    const double step = std::abs(g.transform[1]) / 2;
    double worst = -1.0;
    for (double s = 0; s <= len; s += step) {
        const Point p {a.east + (b.east - a.east) * s / len, a.north + (b.north - a.north) * s / len};
        int col = 0, row = 0;
        if (g.cellOf(p, col, row) && g.filled(col, row))
            worst = std::max(worst, std::abs(distanceTo(l, p)));
    }
    return worst < 0 ? 1e9 : worst;
}

} // namespace pipefit
