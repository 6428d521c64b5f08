/*
 * Turns a raster into colours. RobustScale takes the low and high ends from percentiles of the
 * finite cells. SliceColour places one value on a six-stop ramp by blending the two stops around
 * it. SliceRgba does this for each cell in raster order, four bytes per cell.
 */
#include "SliceColours.h"

#include <algorithm>
#include <cmath>

SliceScale RobustScale(const SliceRaster& r)
{
    std::vector<float> v;
    v.reserve(std::size_t(r.filledCells));
    for (float x : r.values)
        if (std::isfinite(x))
            v.push_back(x);
    SliceScale s;
    if (v.empty())
        return s;
    const auto at = [&](double q) {
        // nth_element puts only the chosen index in its sorted place, so each percentile costs one
        // partial sort; with 101 finite values the ends are indices 2 and 98.
        auto it = v.begin() + std::ptrdiff_t(q * double(v.size() - 1));
        std::nth_element(v.begin(), it, v.end());
        return *it;
    };
    s.low = at(0.02);
    s.high = at(0.98);
    if (!(s.high > s.low))
        s.high = s.low + 1.0f;
    return s;
}

std::array<std::uint8_t, 4> SliceColour(float value, SliceScale scale)
{
    if (!std::isfinite(value))
        return {0, 0, 0, 0};
    static constexpr float kStops[][3] = {
        {0.05f, 0.05f, 0.35f}, {0.10f, 0.35f, 0.85f}, {0.10f, 0.75f, 0.55f},
        {0.95f, 0.90f, 0.20f}, {0.90f, 0.35f, 0.10f}, {0.50f, 0.00f, 0.05f},
    };
    constexpr int n = int(sizeof kStops / sizeof kStops[0]);
    const float span = scale.high - scale.low;
    float t = span > 0 ? (value - scale.low) / span : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f) * float(n - 1);
    // A value at or above high gives t = 5; capping i at 4 with f = 1 lands exactly on the last
    // stop instead of reading past the table.
    const int i = std::min(int(t), n - 2);
    const float f = t - float(i);
    std::array<std::uint8_t, 4> c {};
    for (int k = 0; k < 3; ++k)
        c[std::size_t(k)] = std::uint8_t(std::lround(255.0f * (kStops[i][k] + f * (kStops[i + 1][k] - kStops[i][k]))));
    c[3] = 255;
    return c;
}

std::vector<std::uint8_t> SliceRgba(const SliceRaster& r, SliceScale scale)
{
    std::vector<std::uint8_t> out(r.values.size() * 4);
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        const auto c = SliceColour(r.values[i], scale);
        std::copy(c.begin(), c.end(), out.begin() + std::ptrdiff_t(i * 4));
    }
    return out;
}
