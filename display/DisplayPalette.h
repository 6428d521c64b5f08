#pragma once
// The 64 colours every radargram sample is painted with, and the display
// gain (F11/F12). Colours are 0x00RRGGBB, the pixel layout of the view's
// 32-bit image. The grey default is where a first start begins; the program
// keeps the operator's choice in its settings.

#include <array>
#include <cstddef>
#include <cstdint>

struct DisplayPalette {
    static constexpr int kColours = 64;
    static constexpr int kMinGain = 1;
    static constexpr int kMaxGain = 40;

    std::array<std::uint32_t, kColours> colours{};
    std::int16_t gain = 1;

    // Colour k = k × 0x040404: black to 252/252/252.
    static DisplayPalette Default();
    // F12 / F11: one step, held within 1..40. False when already at the end.
    bool GainUp();
    bool GainDown();
    bool operator==(const DisplayPalette&) const = default;
};

// Palette index of a sample: v × gain / 2048 + 32 (the division truncates
// toward zero), held within 0..63. Index 32 is zero amplitude.
inline int ColourIndex(std::int16_t v, int gain)
{
    const int i = int(v) * gain / 2048 + 32;
    return i < 0 ? 0 : (i > 63 ? 63 : i);
}

// The palette as opaque 32-bit pixels (0xffRRGGBB), looked up by ColourIndex.
using PixelPalette = std::array<std::uint32_t, DisplayPalette::kColours>;
PixelPalette ToPixels(const DisplayPalette& p);

// Colours one trace into a column of `rows` pixels, `stride` pixels apart:
// row i shows sample rowMap[i]; a row whose sample the trace does not have
// gets colour 63.
void PaintColumn(const std::int16_t* trace, int samples, const std::uint16_t* rowMap, int rows,
                 const PixelPalette& pixels, int gain, std::uint32_t* dst, std::ptrdiff_t stride);
