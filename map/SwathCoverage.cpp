/*
 * Turns antenna paths into swaths and measures them on a grid. buildSwath thins the samples, takes
 * a heading for each from the path around it, and places the outermost left and right channels
 * there to form two edge lines. analyse hulls all edge points into the survey outline and
 * rasterises each swath's quads into per-cell counts for the covered and overlap areas. It then
 * uses two distance transforms to find open ground inside the outline wide enough to be a gap,
 * labels the connected gap cells and traces their borders. simplify thins polylines for drawing,
 * and channelSpacing supplies the default gap width.
 */
#include "SwathCoverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

namespace coverage {

namespace {

// Heading from the path at least this far behind and ahead of a position.
constexpr double kHeadingBaseline = 0.25;
// The tests against this bound are negated, so a NaN coordinate also fails them and its sample is
// dropped.
constexpr double kFarAway = 1e7;

double dist(PlanPoint a, PlanPoint b) { return std::hypot(a.east - b.east, a.north - b.north); }

// Twice the signed area of the triangle o, a, b: positive when b lies left of the line o to a, and
// zero when the three are collinear.
double cross(PlanPoint o, PlanPoint a, PlanPoint b)
{
    return (a.east - o.east) * (b.north - o.north) - (a.north - o.north) * (b.east - o.east);
}

// Andrew's monotone chain; anticlockwise, no repeated first point.
std::vector<PlanPoint> convexHull(std::vector<PlanPoint> p)
{
    // Points are sorted by east, then north, and exact duplicates are removed. Fewer than three
    // distinct points come back as they are, so callers check the size before treating the result
    // as a polygon.
    std::sort(p.begin(), p.end(), [](PlanPoint a, PlanPoint b) {
        return a.east < b.east || (a.east == b.east && a.north < b.north);
    });
    p.erase(std::unique(p.begin(), p.end(), [](PlanPoint a, PlanPoint b) {
                return a.east == b.east && a.north == b.north;
            }),
            p.end());
    if (p.size() < 3)
        return p;
    std::vector<PlanPoint> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Popping on cross <= 0 also drops collinear points, so the hull keeps only its corners.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The upper hull runs back from the last point, and t keeps it from popping into the lower
    // hull. Its final point repeats the first, hence resize(k - 1).
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Shoelace formula; the absolute value makes the winding direction irrelevant. For the square
// (0,0), (2,0), (2,2), (0,2) the sum is 0+4+4+0 = 8, giving an area of 4.
double polygonArea(const std::vector<PlanPoint>& p)
{
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PlanPoint& u = p[i];
        const PlanPoint& v = p[(i + 1) % p.size()];
        a += u.east * v.north - v.east * u.north;
    }
    return std::fabs(a) / 2;
}

// Cell (i, j) spans x0+i*cell to x0+(i+1)*cell east, and likewise north from y0. at() stores rows
// of nx cells one after another, so row j starts at j*nx.
struct Grid {
    double x0 = 0, y0 = 0, cell = 1;
    int nx = 0, ny = 0;
    std::size_t at(int i, int j) const { return std::size_t(j) * std::size_t(nx) + std::size_t(i); }
    PlanPoint corner(double i, double j) const { return {x0 + i * cell, y0 + j * cell}; }
};

// Calls fill(row, firstColumn, lastColumn) for the cells whose centres lie
// inside the convex polygon `p` (half-open, so shared edges count once).
template <class Points, class Fill>
void rasterConvex(const Grid& g, const Points& p, Fill fill)
{
    if (p.size() < 3)
        return;
    double ymin = p[0].north, ymax = p[0].north;
    for (const PlanPoint& q : p) {
        ymin = std::min(ymin, q.north);
        ymax = std::max(ymax, q.north);
    }
    // Row j's centre is y0+(j+0.5)*cell. j0 is the first row whose centre is at or above ymin, and
    // j1 the last row whose centre is below ymax, both clamped to the grid. With y0=0, cell=1,
    // ymin=0.4 and ymax=2.5: j0=ceil(-0.1)=0 and j1=ceil(2.0)-1=1.
    const int j0 = std::max(0, int(std::ceil((ymin - g.y0) / g.cell - 0.5)));
    const int j1 = std::min(g.ny - 1, int(std::ceil((ymax - g.y0) / g.cell - 0.5)) - 1);
    for (int j = j0; j <= j1; ++j) {
        const double y = g.y0 + (j + 0.5) * g.cell;
        double xa = std::numeric_limits<double>::infinity(), xb = -xa;
        for (std::size_t k = 0; k < p.size(); ++k) {
            const PlanPoint& a = p[k];
            const PlanPoint& b = p[(k + 1) % p.size()];
            // Each edge is tested half-open, so a vertex on the scan line counts for one of its
            // edges only. Horizontal edges never pass the test, so the division is never by zero.
            if ((a.north <= y && y < b.north) || (b.north <= y && y < a.north)) {
                const double x = a.east + (y - a.north) * (b.east - a.east) / (b.north - a.north);
                // The min and max over all crossings fill from the outermost ones, covering the
                // full width of a self-crossing quad on that row.
                xa = std::min(xa, x);
                xb = std::max(xb, x);
            }
        }
        // No span on this row, or only a touching point.
        if (!(xa < xb))
            continue;
        // The same centre rule as for rows, now across columns.
        const int i0 = std::max(0, int(std::ceil((xa - g.x0) / g.cell - 0.5)));
        const int i1 = std::min(g.nx - 1, int(std::ceil((xb - g.x0) / g.cell - 0.5)) - 1);
        if (i0 <= i1)
            fill(j, i0, i1);
    }
}

// Squared distance transform of one line (Felzenszwalb and Huttenlocher);
// "no feature" is a large finite value so the arithmetic stays finite.
constexpr double kFar = 1e30;

// Builds the lower envelope of the parabolas (q-r)^2 + f[r]: v holds the parabolas kept, and z the
// boundaries between neighbouring ones. The line is copied to f first because results are written
// back in place, at the given stride.
void edt1d(float* line, int n, std::size_t stride, std::vector<int>& v, std::vector<double>& z,
           std::vector<double>& f)
{
    for (int q = 0; q < n; ++q)
        f[std::size_t(q)] = line[std::size_t(q) * stride];
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        double s = 0;
        while (true) {
            const int r = v[std::size_t(k)];
            // s is where the parabola from q meets the one from v[k]; if that lies at or before
            // v[k]'s left boundary, v[k] is hidden and is dropped.
            s = ((f[std::size_t(q)] + double(q) * q) - (f[std::size_t(r)] + double(r) * r)) / (2.0 * (q - r));
            if (s <= z[std::size_t(k)] && k > 0)
                --k;
            else
                break;
        }
        if (s <= z[std::size_t(k)]) {
            v[std::size_t(k)] = q;
            z[std::size_t(k) + 1] = std::numeric_limits<double>::infinity();
            continue;
        }
        ++k;
        v[std::size_t(k)] = q;
        z[std::size_t(k)] = s;
        z[std::size_t(k) + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    // The second pass walks the envelope, moving to the parabola whose interval holds q and taking
    // its value there.
    for (int q = 0; q < n; ++q) {
        while (z[std::size_t(k) + 1] < q)
            ++k;
        const int r = v[std::size_t(k)];
        // Capped at kFar, so a line without a feature keeps kFar rather than growing.
        line[std::size_t(q) * stride] = float(std::min(kFar, double(q - r) * (q - r) + f[std::size_t(r)]));
    }
}

// Squared distance, in cells, from every cell to the nearest cell where
// `feature` holds; infinite when there is none.
template <class Feature>
std::vector<float> distanceTransform(const Grid& g, Feature feature)
{
    // A pass down every column and then one along every row give exact squared Euclidean distances
    // in cells. With no feature anywhere, every value stays at kFar.
    std::vector<float> d(std::size_t(g.nx) * std::size_t(g.ny));
    for (std::size_t k = 0; k < d.size(); ++k)
        d[k] = feature(k) ? 0.0f : float(kFar);
    const int n = std::max(g.nx, g.ny);
    // Scratch arrays shared by every line, sized for the longer side.
    std::vector<int> v(std::size_t(n) + 1);
    std::vector<double> z(std::size_t(n) + 2);
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < g.nx; ++i)
        edt1d(&d[g.at(i, 0)], g.ny, std::size_t(g.nx), v, z, f);
    for (int j = 0; j < g.ny; ++j)
        edt1d(&d[g.at(0, j)], g.nx, 1, v, z, f);
    return d;
}

// Steps back and ahead until a point at least kHeadingBaseline away or the path's end. atan2(east,
// north) gives radians clockwise from north, and 0 when both ends coincide, as for a lone point.
double headingAt(const std::vector<PlanPoint>& p, std::size_t i)
{
    std::size_t back = i, ahead = i;
    while (back > 0 && dist(p[back], p[i]) < kHeadingBaseline)
        --back;
    while (ahead + 1 < p.size() && dist(p[ahead], p[i]) < kHeadingBaseline)
        ++ahead;
    const double de = p[ahead].east - p[back].east, dn = p[ahead].north - p[back].north;
    return de == 0 && dn == 0 ? 0.0 : std::atan2(de, dn);
}

} // namespace

// Median step between distinct lateral channel offsets, where steps of 1 mm or less count as the
// same offset. Offsets 0, 0.1, 0.2 and 0.5 give steps 0.1, 0.1 and 0.3, so the spacing is 0.1.
// With fewer than two distinct offsets, elementSpacing is used.
double channelSpacing(const ArrayGeometry& g)
{
    std::vector<double> rights;
    for (const ChannelPlace& c : g.channels())
        rights.push_back(c.right);
    std::sort(rights.begin(), rights.end());
    std::vector<double> steps;
    for (std::size_t i = 1; i < rights.size(); ++i)
        if (rights[i] - rights[i - 1] > 1e-3)
            steps.push_back(rights[i] - rights[i - 1]);
    if (steps.empty())
        return g.settings().elementSpacing;
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

Swath buildSwath(const std::vector<Sample>& antenna, const ArrayGeometry& g, double minStep)
{
    Swath s;
    std::vector<PlanPoint> kept;
    for (const Sample& a : antenna) {
        // Local metres: anything past 10,000 km is a broken record.
        if (!(std::fabs(a.east) < kFarAway) || !(std::fabs(a.north) < kFarAway))
            continue;
        // A sample is kept only when it lies at least minStep from the last kept one, so standing
        // still adds no edge points.
        const PlanPoint p{a.east, a.north};
        if (kept.empty() || dist(kept.back(), p) >= minStep)
            kept.push_back(p);
    }
    // The smallest lateral offset is the left edge and the largest the right; on ties the first
    // channel wins.
    int leftCh = -1, rightCh = -1;
    const auto& places = g.channels();
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (leftCh < 0 || places[i].right < places[std::size_t(leftCh)].right)
            leftCh = int(i);
        if (rightCh < 0 || places[i].right > places[std::size_t(rightCh)].right)
            rightCh = int(i);
    }
    PlanPoint lastRef{};
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double h = headingAt(kept, i);
        const PlanPoint ref = g.reference(kept[i], h);
        // With no channels both edges fall on the reference point, giving a swath of zero width.
        s.left.push_back(leftCh >= 0 ? *g.place(leftCh, kept[i], h) : ref);
        s.right.push_back(rightCh >= 0 ? *g.place(rightCh, kept[i], h) : ref);
        // length sums the distances between successive reference points, not between antenna
        // points.
        if (i > 0)
            s.length += dist(lastRef, ref);
        lastRef = ref;
    }
    return s;
}

Result analyse(const std::vector<Swath>& swaths, double gapWidth, std::size_t maxCells)
{
    Result r;
    std::vector<PlanPoint> all;
    for (const Swath& s : swaths) {
        all.insert(all.end(), s.left.begin(), s.left.end());
        all.insert(all.end(), s.right.begin(), s.right.end());
    }
    // Without edge points nothing is measured.
    if (all.empty())
        return r;
    r.outline = convexHull(all);
    r.outlineArea = r.outline.size() >= 3 ? polygonArea(r.outline) : 0.0;

    double x0 = all[0].east, x1 = x0, y0 = all[0].north, y1 = y0;
    for (const PlanPoint& p : all) {
        x0 = std::min(x0, p.east);
        x1 = std::max(x1, p.east);
        y0 = std::min(y0, p.north);
        y1 = std::max(y1, p.north);
    }
    // Cells are a sixth of the gap width but at least 5 mm, or 1 cm when gaps are off. A 0.3 m gap
    // gives 0.05 m cells.
    double cell = gapWidth > 0 ? std::max(0.005, gapWidth / 6) : 0.01;
    const double w = x1 - x0, h = y1 - y0;
    maxCells = std::max<std::size_t>(maxCells, 1024);
    // When that grid, with its margin, would pass maxCells (never below 1024), the cell grows to
    // about sqrt(area/maxCells) with some room to spare. A 1000 m by 1000 m area at 2,000,000
    // cells gives 0.7071*1.05 + 0.005, about 0.7475 m.
    if ((w / cell + 5) * (h / cell + 5) > double(maxCells))
        cell = std::max(cell, std::sqrt(w * h / double(maxCells)) * 1.05 + (w + h) * 5 / double(maxCells));
    Grid g;
    g.cell = cell;
    // Two cells of margin below and at least two above leave empty cells around every edge point.
    g.x0 = x0 - 2 * cell;
    g.y0 = y0 - 2 * cell;
    g.nx = int(std::ceil(w / cell)) + 5;
    g.ny = int(std::ceil(h / cell)) + 5;
    r.cell = cell;
    const std::size_t n = std::size_t(g.nx) * std::size_t(g.ny);

    // How many swaths cover each cell; the stamp keeps a swath from counting
    // twice where its own pieces meet or it crosses itself.
    std::vector<std::uint8_t> count(n, 0);
    std::vector<std::uint32_t> stamp(n, 0);
    std::uint32_t id = 0;
    for (const Swath& s : swaths) {
        ++id;
        // Each pair of consecutive edge positions forms a quad; a swath with fewer than two
        // positions fills nothing.
        for (std::size_t i = 1; i < s.left.size() && i < s.right.size(); ++i) {
            // A row's span runs between the outermost edge crossings, so a
            // quad twisted at a sharp turn still fills its whole width.
            const std::array<PlanPoint, 4> quad{s.left[i - 1], s.right[i - 1], s.right[i], s.left[i]};
            rasterConvex(g, quad, [&](int j, int a, int b) {
                for (int c = a; c <= b; ++c) {
                    const std::size_t k = g.at(c, j);
                    if (stamp[k] != id) {
                        stamp[k] = id;
                        // The count saturates at 255 instead of wrapping to 0.
                        if (count[k] < 255)
                            ++count[k];
                    }
                }
            });
        }
    }
    // The stamps are freed before the next arrays of n cells are made.
    stamp.clear();
    stamp.shrink_to_fit();

    std::vector<std::uint8_t> inside(n, 0);
    // Cells whose centres lie in the hull are inside; with fewer than three hull points none are.
    rasterConvex(g, r.outline, [&](int j, int a, int b) {
        std::fill(inside.begin() + std::ptrdiff_t(g.at(a, j)), inside.begin() + std::ptrdiff_t(g.at(b, j)) + 1, 1);
    });

    const double cellArea = cell * cell;
    std::size_t covered = 0, overlap = 0;
    for (std::size_t k = 0; k < n; ++k) {
        covered += count[k] >= 1 ? 1 : 0;
        overlap += count[k] >= 2 ? 1 : 0;
    }
    r.coveredArea = double(covered) * cellArea;
    r.overlapArea = double(overlap) * cellArea;
    // With a gap width of 0 or less only the covered and overlap areas are measured, with no gaps
    // or gap edges.
    if (gapWidth <= 0)
        return r;

    // A gap is open ground inside the outline where a circle wider than the
    // setting fits; the width of a run of k open cells reads as about k cells.
    const auto blocked = [&](std::size_t k) { return count[k] > 0 || !inside[k]; };
    // d2 is the squared distance, in cells, from each cell to the nearest covered cell or cell
    // outside the outline.
    const std::vector<float> d2 = distanceTransform(g, blocked);
    // A cell of slack, so a gap exactly as wide as the setting stays quiet at
    // any angle to the grid.
    // On a grid coarser than the setting a lone open column is no gap: it
    // may be a sliver between touching swaths that fell between centres.
    const double coreRadius = std::max(gapWidth / cell / 2 + 0.75, 1.5); // cells
    const auto core = [&](std::size_t k) { return !blocked(k) && std::sqrt(double(d2[k])) > coreRadius; };
    bool anyCore = false;
    for (std::size_t k = 0; k < n && !anyCore; ++k)
        anyCore = core(k);
    // Without a core cell there are no gaps, and gapArea stays 0.
    if (!anyCore)
        return r;
    const std::vector<float> toCore = distanceTransform(g, core);
    // Open cells within coreRadius+1 of a core join the gap, so its area reaches out toward its
    // banks rather than covering the core alone.
    const double reach = (coreRadius + 1) * (coreRadius + 1);
    std::vector<int> label(n, 0);
    const auto inGap = [&](std::size_t k) { return !blocked(k) && double(toCore[k]) <= reach; };

    // A breadth-first fill over the four neighbours gives each connected set of gap cells its own
    // label from 1; label 0 means no gap.
    int next = 0;
    std::deque<std::size_t> todo;
    for (std::size_t start = 0; start < n; ++start) {
        if (label[start] != 0 || !inGap(start))
            continue;
        ++next;
        Gap gap;
        double maxD2 = 0, se = 0, sn = 0;
        std::size_t cells = 0;
        label[start] = next;
        todo.push_back(start);
        while (!todo.empty()) {
            const std::size_t k = todo.front();
            todo.pop_front();
            ++cells;
            maxD2 = std::max(maxD2, double(d2[k]));
            const int i = int(k % std::size_t(g.nx)), j = int(k / std::size_t(g.nx));
            se += g.x0 + (i + 0.5) * cell;
            sn += g.y0 + (j + 0.5) * cell;
            const int ni[4] = {i - 1, i + 1, i, i};
            const int nj[4] = {j, j, j - 1, j + 1};
            for (int m = 0; m < 4; ++m) {
                if (ni[m] < 0 || nj[m] < 0 || ni[m] >= g.nx || nj[m] >= g.ny)
                    continue;
                const std::size_t q = g.at(ni[m], nj[m]);
                if (label[q] == 0 && inGap(q)) {
                    label[q] = next;
                    todo.push_back(q);
                }
            }
        }
        // Width comes from the deepest cell: twice its distance to blocked ground, less half a
        // cell. maxD2 = 16 on 0.05 m cells gives (8 - 0.5) * 0.05 = 0.375 m.
        gap.width = (2 * std::sqrt(maxD2) - 0.5) * cell;
        gap.area = double(cells) * cellArea;
        // The mean of the cell centres, which can lie outside a bent gap.
        gap.centre = {se / double(cells), sn / double(cells)};
        r.gapArea += gap.area;
        r.gaps.push_back(gap);
    }
    // Largest area first.
    std::sort(r.gaps.begin(), r.gaps.end(), [](const Gap& a, const Gap& b) { return a.area > b.area; });

    // Outlines: the sides between gap and other cells, joined along rows and
    // columns.
    const auto gapAt = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < g.nx && j < g.ny && label[g.at(i, j)] != 0;
    };
    // Horizontal sides lie where the cells above and below the grid line differ in being gap. Runs
    // of them merge into one edge, and i reaching nx closes a run at the grid's end. Two different
    // gaps that touch share no drawn side.
    for (int j = 0; j <= g.ny; ++j) {
        int runStart = -1;
        for (int i = 0; i <= g.nx; ++i) {
            const bool side = i < g.nx && gapAt(i, j) != gapAt(i, j - 1);
            if (side && runStart < 0)
                runStart = i;
            if (!side && runStart >= 0) {
                r.gapEdges.push_back({g.corner(runStart, j), g.corner(i, j)});
                runStart = -1;
            }
        }
    }
    // The same for vertical sides, comparing the cells left and right of each grid line.
    for (int i = 0; i <= g.nx; ++i) {
        int runStart = -1;
        for (int j = 0; j <= g.ny; ++j) {
            const bool side = j < g.ny && gapAt(i, j) != gapAt(i - 1, j);
            if (side && runStart < 0)
                runStart = j;
            if (!side && runStart >= 0) {
                r.gapEdges.push_back({g.corner(i, runStart), g.corner(i, j)});
                runStart = -1;
            }
        }
    }
    return r;
}

// Douglas–Peucker with an explicit stack: the point farthest from chord a–b is kept when it lies
// beyond tolerance, and both halves are examined in turn. Coinciding endpoints use the distance to
// the endpoint. The ends are always kept, and fewer than three points come back unchanged.
std::vector<PlanPoint> simplify(const std::vector<PlanPoint>& pts, double tolerance)
{
    if (pts.size() < 3)
        return pts;
    std::vector<char> keep(pts.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, pts.size() - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        const PlanPoint& p = pts[a];
        const PlanPoint& q = pts[b];
        const double len = dist(p, q);
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = len > 0 ? std::fabs(cross(p, q, pts[i])) / len : dist(p, pts[i]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tolerance) {
            keep[at] = 1;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    std::vector<PlanPoint> out;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (keep[i])
            out.push_back(pts[i]);
    return out;
}

} // namespace coverage
