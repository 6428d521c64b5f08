/*
 * Accumulates trace values in a sparse grid of 64-by-64-cell tiles keyed by tile index, and reads
 * them back as single cells or as one north-up raster. add spreads a value over every cell whose
 * centre lies within the radius, summing weight times value and weight separately, so a cell's
 * value is their quotient. It also counts newly filled cells and widens the bounding box of filled
 * cell indices. extent, rasterCells and raster read that box, and clear resets it to empty.
 */
#include "SliceMosaic.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds towards minus infinity for b > 0, so negative cells map to the tile below: floorDiv(-1,
// 64) and floorDiv(-64, 64) are -1, floorDiv(-65, 64) is -2.
long long floorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

bool SliceRaster::cellOf(double east, double north, int& col, int& row) const
{
    if (cell <= 0 || width <= 0 || height <= 0)
        return false;
    // floor puts a point on a cell's west or north edge in that cell; a point on the raster's east
    // or south edge falls outside.
    const double c = std::floor((east - originEast) / cell);
    const double r = std::floor((originNorth - north) / cell);
    if (!(c >= 0 && c < width && r >= 0 && r < height))
        return false;
    col = int(c);
    row = int(r);
    return true;
}

// A cell that is not a positive finite number falls back to 0.05, and the radius is raised to half
// the diagonal, 0.05 × 0.7071 ≈ 0.035; m_radius can read m_cell because m_cell is declared first.
SliceMosaic::SliceMosaic(double cell, double radius)
    : m_cell(cell > 0 && std::isfinite(cell) ? cell : 0.05),
      m_radius(std::max(std::isfinite(radius) ? radius : 0.0, m_cell * std::sqrt(0.5)))
{
}

void SliceMosaic::clear()
{
    m_tiles.clear();
    m_lastTile = nullptr;
    m_filled = 0;
    m_col0 = m_row0 = 0;
    m_col1 = m_row1 = -1;
}

std::uint64_t SliceMosaic::key(long long tx, long long ty)
{
    // Tile x fills the high 32 bits and tile y the low; add's coordinate limit keeps tile indices
    // within 32 bits, and raster recovers them through a signed int32.
    return (std::uint64_t(std::uint32_t(tx)) << 32) | std::uint32_t(ty);
}

SliceMosaic::Tile& SliceMosaic::tile(long long tx, long long ty)
{
    const std::uint64_t k = key(tx, ty);
    // Successive cells of one add mostly share a tile, so the cached pointer skips the hash
    // look-up; it stays valid across rehashes because tiles sit behind unique_ptr.
    if (m_lastTile && m_lastKey == k)
        return *m_lastTile;
    std::unique_ptr<Tile>& t = m_tiles[k];
    if (!t)
        t = std::make_unique<Tile>();
    m_lastTile = t.get();
    m_lastKey = k;
    return *t;
}

const SliceMosaic::Tile* SliceMosaic::findTile(long long tx, long long ty) const
{
    auto it = m_tiles.find(key(tx, ty));
    return it == m_tiles.end() ? nullptr : it->second.get();
}

void SliceMosaic::add(double east, double north, float value)
{
    if (!std::isfinite(east) || !std::isfinite(north) || !std::isfinite(value))
        return;
    // Far outside any survey the cell index would not fit the tile key.
    constexpr double kLimit = 1e11;
    if (std::abs(east / m_cell) > kLimit || std::abs(north / m_cell) > kLimit)
        return;
    const double r = m_radius;
    const long long c0 = (long long)std::floor((east - r) / m_cell), c1 = (long long)std::floor((east + r) / m_cell);
    const long long r0 = (long long)std::floor((north - r) / m_cell), r1 = (long long)std::floor((north + r) / m_cell);
    // Distances below a quarter cell count alike: a trace on a cell's centre
    // must not outweigh every other by orders of magnitude.
    const double floor2 = (m_cell / 4) * (m_cell / 4);
    for (long long row = r0; row <= r1; ++row) {
        const double dn = (double(row) + 0.5) * m_cell - north;
        for (long long col = c0; col <= c1; ++col) {
            const double de = (double(col) + 0.5) * m_cell - east;
            const double d2 = de * de + dn * dn;
            if (d2 > r * r)
                continue;
            // With cell 0.1, floor2 is 0.000625, so every cell centre nearer than 0.025 m weighs
            // 1600.
            const float w = float(1.0 / std::max(d2, floor2));
            Tile& t = tile(floorDiv(col, kTile), floorDiv(row, kTile));
            // Local index within the tile: column 70 is local column 6 of tile 1, row -1 is local
            // row 63 of tile -1.
            const std::size_t i = std::size_t((row - floorDiv(row, kTile) * kTile) * kTile +
                                              (col - floorDiv(col, kTile) * kTile));
            // A zero weight marks a cell not yet touched, so each cell is counted once; m_col1 <
            // m_col0 means the box is still empty and starts from this cell.
            if (t.weights[i] == 0.0f) {
                ++m_filled;
                if (m_col1 < m_col0) {
                    m_col0 = m_col1 = col;
                    m_row0 = m_row1 = row;
                } else {
                    m_col0 = std::min(m_col0, col);
                    m_col1 = std::max(m_col1, col);
                    m_row0 = std::min(m_row0, row);
                    m_row1 = std::max(m_row1, row);
                }
            }
            t.weighted[i] += w * value;
            t.weights[i] += w;
        }
    }
}

bool SliceMosaic::extent(long long& col0, long long& row0, long long& col1, long long& row1) const
{
    if (m_filled == 0)
        return false;
    col0 = m_col0;
    row0 = m_row0;
    col1 = m_col1;
    row1 = m_row1;
    return true;
}

float SliceMosaic::value(long long col, long long row) const
{
    const long long tx = floorDiv(col, kTile), ty = floorDiv(row, kTile);
    const Tile* t = findTile(tx, ty);
    if (!t)
        return SliceRaster::kEmpty;
    const std::size_t i = std::size_t((row - ty * kTile) * kTile + (col - tx * kTile));
    return t->weights[i] > 0.0f ? t->weighted[i] / t->weights[i] : SliceRaster::kEmpty;
}

long long SliceMosaic::rasterCells() const
{
    return m_filled ? (m_col1 - m_col0 + 1) * (m_row1 - m_row0 + 1) : 0;
}

bool SliceMosaic::raster(SliceRaster& out, long long maxCells, std::string& error) const
{
    out = SliceRaster {};
    out.cell = m_cell;
    if (m_filled == 0) {
        error = "the mosaic is empty";
        return false;
    }
    const long long w = m_col1 - m_col0 + 1, h = m_row1 - m_row0 + 1;
    // The first test keeps w × h below 2^30 before multiplying, so neither the product nor the int
    // casts overflow.
    if (w > (1LL << 30) / std::max(h, 1LL) || w * h > maxCells) {
        error = "the grid would have " + std::to_string(w) + " x " + std::to_string(h) + " cells, more than the limit of " +
                std::to_string(maxCells) + "; choose a larger cell";
        return false;
    }
    out.width = int(w);
    out.height = int(h);
    out.originEast = double(m_col0) * m_cell;
    // The origin is the north edge of the highest row: rows 3 to 5 with cell 0.5 give 3.0.
    out.originNorth = double(m_row1 + 1) * m_cell;
    out.values.assign(std::size_t(w * h), SliceRaster::kEmpty);
    // Tile by tile rather than cell by cell: one look-up per tile.
    for (const auto& [k, t] : m_tiles) {
        const long long tx = (long long)std::int32_t(std::uint32_t(k >> 32));
        const long long ty = (long long)std::int32_t(std::uint32_t(k & 0xffffffffu));
        for (int j = 0; j < kTile; ++j) {
            const long long row = ty * kTile + j;
            if (row < m_row0 || row > m_row1)
                continue;
            // Raster rows count down from m_row1, which becomes raster row 0.
            const std::size_t outRow = std::size_t(m_row1 - row);
            for (int i = 0; i < kTile; ++i) {
                const long long col = tx * kTile + i;
                const std::size_t c = std::size_t(j * kTile + i);
                if (col < m_col0 || col > m_col1 || t->weights[c] <= 0.0f)
                    continue;
                out.values[outRow * std::size_t(w) + std::size_t(col - m_col0)] = t->weighted[c] / t->weights[c];
                ++out.filledCells;
            }
        }
    }
    return true;
}
