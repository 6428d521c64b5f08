/*
 * Maps amplitudes to x, with 65535 units across the width and zero in the middle, and samples to
 * y; SampleAt and AmplitudeAt are the reverse mappings the pickers use. Intermediate products are
 * computed in 64 bits on clamped inputs.
 */
#include "CTracePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
int64_t TruncClamped(float v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(static_cast<double>(v)), -1e12, 1e12));
}
int ClampInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -1000000000, 1000000000));
}
} // namespace

int CTracePlot::X(float value, int width)
{
    // E.g. width 400, value 16384: 400 × 16384 / 65535 = 100, plus 200 gives x = 300.
    return ClampInt(static_cast<int64_t>(width) * TruncClamped(value) / 65535 + width / 2);
}

int CTracePlot::Y(int sample, int height, int samples)
{
    return samples > 0 ? static_cast<int>(static_cast<int64_t>(sample) * height / samples) : 0;
}

int CTracePlot::SampleAt(int y, int samples, int height)
{
    if (samples <= 0 || height <= 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(y) * samples / height, 0, samples - 1));
}

int CTracePlot::AmplitudeAt(int x, int width)
{
    if (width <= 0)
        return 0;
    // Reverse of X: x = 300 at width 400 gives 100 × 65535 / 400 = 16383.
    return static_cast<int>((static_cast<int64_t>(x) - width / 2) * 65535 / width);
}

int CTracePlot::GainX(float gain, int width)
{
    return ClampInt(static_cast<int64_t>(width - 4) * TruncClamped(gain) / 1024 + 2);
}

uint32_t CTracePlot::DCPick::Up(int samples)
{
    if (end < start)
        std::swap(start, end);
    end = std::min(end, samples - 1);
    // start is kept below end and not under 0; e.g. a click at sample 100 gives start 99 and end
    // 100.
    start = std::max(std::min(start, end - 1), 0);
    return (static_cast<uint32_t>(end & 0xFFFF) << 16) | static_cast<uint32_t>(start & 0xFFFF);
}

void CTracePlot::ThresholdPick::Down(int x, int width)
{
    level = static_cast<float>(std::abs(AmplitudeAt(x, width)));
}

void CTracePlot::ThresholdPick::Move(int x, int width)
{
    level = static_cast<float>(std::min(std::abs(AmplitudeAt(x, width)), 32767));
}

uint32_t CTracePlot::ThresholdPick::Up(int x, int width)
{
    level = static_cast<float>(std::abs(AmplitudeAt(x, width)));
    return static_cast<uint32_t>(level);
}
