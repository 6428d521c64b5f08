#include "TrackGeometry.h"

#include "TileMath.h"

#include <algorithm>
#include <cmath>

namespace trackgeo {

void Box::add(const Point& p)
{
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
}

void Box::add(const Box& b)
{
    if (b.empty())
        return;
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    x1 = std::max(x1, b.x1);
    y1 = std::max(y1, b.y1);
}

Point toUnit(const GeoPoint& p)
{
    const auto w = tilemath::toWorld({p.lat, 0.0}, 0);
    return {(p.lon + 180.0) / 360.0, w.y / tilemath::kTileSize};
}

std::vector<Point> unwrapped(const std::vector<GeoPoint>& pts)
{
    std::vector<Point> out;
    out.reserve(pts.size());
    double shift = 0, prevLon = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double lon = pts[i].lon;
        if (i > 0) {
            const double step = lon - prevLon;
            if (step > 180.0)
                shift -= 1.0;
            else if (step < -180.0)
                shift += 1.0;
        }
        prevLon = lon;
        Point p = toUnit(pts[i]);
        p.x += shift;
        out.push_back(p);
    }
    return out;
}

// One pass (a sleeve fit): from the last kept point, each later point allows
// the directions within asin(tol / distance) of its own; while the
// directions every point allows still overlap, and the track does not turn
// back, one straight segment passes within `tol` of all of them. The last
// point that fitted is kept when one does not. Points closer than `tol` to
// the kept one allow every direction.
std::vector<Point> thin(const std::vector<Point>& pts, double tol)
{
    if (pts.size() <= 2)
        return pts;
    std::vector<Point> out;
    out.push_back(pts.front());
    Point a = pts.front(), last = a;
    double rx = 0, ry = 0, reach = 0, lo = 0, hi = 0;
    bool haveDir = false;
    const auto startFrom = [&](const Point& p) {
        const double ex = p.x - a.x, ey = p.y - a.y;
        const double len = std::hypot(ex, ey);
        haveDir = len >= tol;
        if (haveDir) {
            rx = ex / len;
            ry = ey / len;
            reach = len;
            hi = std::asin(std::min(1.0, tol / len));
            lo = -hi;
        }
    };
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const Point& p = pts[i];
        if (!haveDir) {
            startFrom(p);
            last = p;
            continue;
        }
        const double ex = p.x - a.x, ey = p.y - a.y;
        const double along = ex * rx + ey * ry;
        const double len = std::hypot(ex, ey);
        if (along >= reach - tol) {
            if (len < tol) {
                last = p;
                continue;
            }
            const double angle = std::atan2(ex * ry - ey * rx, along);
            if (angle >= lo && angle <= hi) {
                const double half = std::asin(std::min(1.0, tol / len));
                lo = std::max(lo, angle - half);
                hi = std::min(hi, angle + half);
                reach = std::max(reach, along);
                last = p;
                continue;
            }
        }
        out.push_back(last);
        a = last;
        startFrom(p);
        last = p;
    }
    if (last.x != out.back().x || last.y != out.back().y || out.size() == 1)
        out.push_back(last);
    return out;
}

double unitsPerPixel(int zoom) { return 1.0 / (double(tilemath::kTileSize) * std::ldexp(1.0, zoom)); }

namespace {
void cutRuns(Level& l)
{
    const std::size_t n = l.points.size();
    l.runs.clear();
    for (std::size_t i = 0; i < n; i += kRunPoints) {
        Box b;
        const std::size_t end = std::min(n - 1, i + kRunPoints);
        for (std::size_t k = i; k <= end; ++k)
            b.add(l.points[k]);
        l.runs.push_back(b);
        if (end == n - 1)
            break;
    }
}
} // namespace

PreparedTrack prepare(const MapPolyline& line)
{
    PreparedTrack t;
    t.sourcePoints = line.points.size();
    if (line.points.empty())
        return t;
    // Each level from the one below it: the finest pass does nearly all
    // the work, and the errors add up to less than twice the tolerance.
    std::vector<Point> pts = unwrapped(line.points);
    for (const Point& p : pts)
        t.bounds.add(p);
    for (int z = kLevels - 1; z >= 0; --z) {
        pts = thin(pts, kTolerancePixels * unitsPerPixel(z));
        t.levels[std::size_t(z)].points = pts;
        cutRuns(t.levels[std::size_t(z)]);
    }
    return t;
}

std::vector<Range> visibleRanges(const Level& level, const Box& view)
{
    std::vector<Range> out;
    const std::size_t n = level.points.size();
    for (std::size_t r = 0; r < level.runs.size(); ++r) {
        if (!level.runs[r].intersects(view))
            continue;
        const std::size_t first = r * kRunPoints;
        const std::size_t last = std::min(n - 1, first + kRunPoints);
        if (!out.empty() && out.back().last == first)
            out.back().last = last;
        else
            out.push_back({first, last});
    }
    return out;
}

} // namespace trackgeo
