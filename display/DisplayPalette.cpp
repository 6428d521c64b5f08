/*
 * Builds the grey default palette, steps the display gain within its bounds, turns the palette
 * into opaque pixels and paints one trace column through ColourIndex.
 */
#include "DisplayPalette.h"

DisplayPalette DisplayPalette::Default()
{
    DisplayPalette p;
    for (int k = 0; k < kColours; ++k)
        p.colours[std::size_t(k)] = std::uint32_t(k) * 0x040404u;
    p.gain = 1;
    return p;
}

bool DisplayPalette::GainUp()
{
    if (gain >= kMaxGain)
        return false;
    ++gain;
    return true;
}

bool DisplayPalette::GainDown()
{
    if (gain <= kMinGain)
        return false;
    --gain;
    return true;
}

PixelPalette ToPixels(const DisplayPalette& p)
{
    PixelPalette out{};
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = 0xff000000u | (p.colours[k] & 0x00ffffffu);
    return out;
}

void PaintColumn(const std::int16_t* trace, int samples, const std::uint16_t* rowMap, int rows,
                 const PixelPalette& pixels, int gain, std::uint32_t* dst, std::ptrdiff_t stride)
{
    // Rows past the trace's last sample take the palette's top colour.
    const std::uint32_t outside = pixels[63];
    for (int i = 0; i < rows; ++i, dst += stride) {
        const int s = rowMap[i];
        *dst = s < samples ? pixels[std::size_t(ColourIndex(trace[s], gain))] : outside;
    }
}
