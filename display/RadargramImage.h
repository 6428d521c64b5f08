#pragma once
// The plot's pixels (32-bit 0xffRRGGBB, rows top-down) with its columns kept
// as a ring: logical column x lives at (origin + x) % width, so scrolling the
// image left by n columns moves only the origin instead of every pixel.

#include "DisplayPalette.h"

#include <cstdint>
#include <vector>

class RadargramImage {
public:
    // A new image filled with one colour; the origin returns to 0.
    void Resize(int width, int height, std::uint32_t fill);
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }
    int origin() const { return m_origin; }

    // Moves the picture left by n columns; the n columns entering at the right
    // keep old pixels until they are painted.
    void Scroll(int n);
    // Paints `count` traces of `samples` samples (one after the other) into the
    // logical columns firstColumn, firstColumn + 1, ...; rows beyond the row
    // map show colour 63.
    void PaintTraces(const std::int16_t* traces, int count, int samples, int firstColumn,
                     const std::vector<std::uint16_t>& rowMap, const PixelPalette& pixels, int gain);
    // Logical columns [from, to) in one colour.
    void FillColumns(int from, int to, std::uint32_t colour);

    std::uint32_t pixel(int x, int y) const
    {
        return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t((m_origin + x) % m_width)];
    }
    // Physical rows (for drawing in two pieces around the origin).
    const std::uint32_t* data() const { return m_pixels.data(); }
    int bytesPerLine() const { return m_width * 4; }

private:
    std::vector<std::uint32_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_origin = 0;
};
