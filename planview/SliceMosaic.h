#pragma once
// The plan-view grid: square cells on multiples of the cell size in the
// survey's projected coordinates, so that adding traces never moves a cell.
// A cell with a trace within the radius takes the inverse-distance mean of
// those traces; the others stay empty. Cells live in tiles that are made as
// traces reach them, so a survey costs memory only where it was measured and
// grows without copying.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The grid as one north-up raster: row 0 is the northern edge, NaN empty.
struct SliceRaster {
    int width = 0;
    int height = 0;
    double cell = 0.0;
    double originEast = 0.0;  // west edge of column 0
    double originNorth = 0.0; // north edge of row 0
    std::vector<float> values;
    long long filledCells = 0;

    double filledShare() const { return width > 0 && height > 0 ? double(filledCells) / (double(width) * height) : 0.0; }
    float at(int col, int row) const { return values[std::size_t(row) * std::size_t(width) + std::size_t(col)]; }
    // The cell of a point, false outside.
    bool cellOf(double east, double north, int& col, int& row) const;
    static constexpr float kEmpty = std::numeric_limits<float>::quiet_NaN();
};

class SliceMosaic {
public:
    static constexpr int kTile = 64; // cells along a tile's side

    // `radius` in metres: how far a trace reaches; at least half the cell's
    // diagonal, so a trace always fills the cell it falls into.
    SliceMosaic(double cell, double radius);

    double cell() const { return m_cell; }
    double radius() const { return m_radius; }
    bool empty() const { return m_filled == 0; }
    long long filledCells() const { return m_filled; }
    std::size_t bytes() const { return m_tiles.size() * sizeof(Tile); }
    void clear();

    void add(double east, double north, float value);

    // Extent of the filled cells (cell indices, inclusive); false when empty.
    bool extent(long long& col0, long long& row0, long long& col1, long long& row1) const;
    // The value of a cell by its absolute indices; NaN when empty.
    float value(long long col, long long row) const;
    // Cells of the raster the mosaic would give (0 when empty).
    long long rasterCells() const;
    // The whole mosaic as a raster. False with a reason when it would hold
    // more than `maxCells` cells.
    bool raster(SliceRaster& out, long long maxCells, std::string& error) const;

private:
    struct Tile {
        float weighted[kTile * kTile] = {};
        float weights[kTile * kTile] = {};
    };
    static std::uint64_t key(long long tx, long long ty);
    Tile& tile(long long tx, long long ty);
    const Tile* findTile(long long tx, long long ty) const;

    double m_cell;
    double m_radius;
    std::unordered_map<std::uint64_t, std::unique_ptr<Tile>> m_tiles;
    Tile* m_lastTile = nullptr;
    std::uint64_t m_lastKey = 0;
    long long m_filled = 0;
    long long m_col0 = 0, m_row0 = 0, m_col1 = -1, m_row1 = -1;
};
