/*
 * Keeps the plot's pixels as a ring of columns: Resize resets storage and origin, Scroll only
 * advances the origin, and PaintTraces and FillColumns map logical columns through the origin
 * before writing.
 */
#include "RadargramImage.h"

#include <algorithm>

void RadargramImage::Resize(int width, int height, std::uint32_t fill)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_origin = 0;
    m_pixels.assign(std::size_t(m_width) * std::size_t(m_height), fill);
}

void RadargramImage::Scroll(int n)
{
    // Only a positive n moves the origin; width 100, origin 95, n 10 gives origin 5.
    if (m_width > 0 && n > 0)
        m_origin = int((m_origin + static_cast<long long>(n)) % m_width);
}

void RadargramImage::PaintTraces(const std::int16_t* traces, int count, int samples, int firstColumn,
                                 const std::vector<std::uint16_t>& rowMap, const PixelPalette& pixels, int gain)
{
    if (empty())
        return;
    const int rows = std::min(int(rowMap.size()), m_height);
    const std::ptrdiff_t stride = m_width;
    for (int k = 0; k < count; ++k) {
        // Logical columns past the width wrap round, so painting more traces than the width
        // overwrites earlier ones.
        const int col = (m_origin + firstColumn + k) % m_width;
        std::uint32_t* dst = m_pixels.data() + col;
        PaintColumn(traces + std::ptrdiff_t(k) * samples, samples, rowMap.data(), rows, pixels, gain, dst, stride);
        // Rows the row map does not reach are set to colour 63 as well.
        for (int y = rows; y < m_height; ++y)
            dst[std::ptrdiff_t(y) * stride] = pixels[63];
    }
}

void RadargramImage::FillColumns(int from, int to, std::uint32_t colour)
{
    from = std::max(from, 0);
    to = std::min(to, m_width);
    if (empty() || from >= to)
        return;
    for (int y = 0; y < m_height; ++y) {
        std::uint32_t* row = m_pixels.data() + std::size_t(y) * std::size_t(m_width);
        for (int x = from; x < to; ++x)
            row[(m_origin + x) % m_width] = colour;
    }
}
