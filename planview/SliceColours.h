#pragma once
// Colours of a slice image: values from `low` to `high` over a ramp from dark
// blue through green and yellow to dark red (strong reflections warm), empty
// cells transparent. The scale skips the rarest 2 % at either end, so one
// hot spot does not wash out the rest.

#include "SliceMosaic.h"

#include <array>
#include <cstdint>
#include <vector>

struct SliceScale {
    float low = 0.0f;
    float high = 1.0f;
};

// The 2nd and 98th percentiles of the filled cells.
SliceScale RobustScale(const SliceRaster& raster);

// RGBA of one value on the ramp (alpha 255), or transparent for NaN.
std::array<std::uint8_t, 4> SliceColour(float value, SliceScale scale);

// The raster as RGBA rows, north at the top.
std::vector<std::uint8_t> SliceRgba(const SliceRaster& raster, SliceScale scale);
