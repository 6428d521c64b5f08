/*
 * Computes one value per trace for a time slice. windowSamples turns a nanosecond window into a
 * sample range shifted by a channel's time zero, findTimeZero estimates that time zero from a run
 * of one channel's traces, and sliceValue averages the DC-free amplitude over the range. meanOf
 * gives the DC level both use: the mean of the whole trace.
 */
#include "TraceSlice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A trace whose largest deviation stays below this carries no direct wave
// worth aligning on (converter counts).
constexpr int kMinOnsetAmplitude = 16;

double meanOf(const std::int16_t* t, int samples)
{
    // The sum is kept in long long so that many 16-bit samples cannot overflow it.
    long long sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += t[i];
    return samples > 0 ? double(sum) / samples : 0.0;
}

} // namespace

SampleRange windowSamples(const SliceWindow& w, double sampleNs, int timeZero, int samples)
{
    SampleRange r;
    if (!(sampleNs > 0) || samples <= 0 || !std::isfinite(w.fromNs) || !std::isfinite(w.toNs) || w.toNs < w.fromNs)
        return r;
    // For sampleNs 0.1, timeZero 20 and the window 2–5 ns: first = 20 + 20 = 40 and last = 20 + 50
    // = 70. The 1e-9 nudges keep exact multiples from rounding away, since 0.3/0.1 evaluates to
    // 2.9999999999999996 and would otherwise floor to 2.
    const double first = timeZero + std::ceil(w.fromNs / sampleNs - 1e-9);
    const double last = timeZero + std::floor(w.toNs / sampleNs + 1e-9);
    // A window partly inside the trace is clipped to [0, samples−1]; one wholly outside returns
    // the default empty range.
    if (last < 0 || first > samples - 1)
        return r;
    r.first = int(std::max(0.0, first));
    r.last = int(std::min(double(samples - 1), last));
    return r;
}

int findTimeZero(const std::int16_t* traces, int count, int samples)
{
    if (!traces || count <= 0 || samples <= 0)
        return 0;
    std::vector<int> onsets;
    onsets.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k) {
        // The traces lie one after another, count × samples values in all.
        const std::int16_t* t = traces + std::size_t(k) * std::size_t(samples);
        const double dc = meanOf(t, samples);
        double peak = 0;
        for (int i = 0; i < samples; ++i)
            peak = std::max(peak, std::abs(t[i] - dc));
        if (peak < kMinOnsetAmplitude)
            continue;
        for (int i = 0; i < samples; ++i)
            if (std::abs(t[i] - dc) >= 0.5 * peak) {
                onsets.push_back(i);
                break;
            }
    }
    if (onsets.empty())
        return 0;
    // The median taken here is the upper middle value for an even count.
    auto mid = onsets.begin() + std::ptrdiff_t(onsets.size() / 2);
    std::nth_element(onsets.begin(), mid, onsets.end());
    return *mid;
}

float sliceValue(const std::int16_t* trace, int samples, SampleRange range, SliceMeasure measure)
{
    // A range reaching past either end of the trace gives 0 rather than reading outside it.
    if (!trace || range.empty() || range.last >= samples || range.first < 0)
        return 0.0f;
    const double dc = meanOf(trace, samples);
    double acc = 0;
    for (int i = range.first; i <= range.last; ++i) {
        const double v = trace[i] - dc;
        acc += measure == SliceMeasure::Rms ? v * v : std::abs(v);
    }
    const double n = range.last - range.first + 1;
    return float(measure == SliceMeasure::Rms ? std::sqrt(acc / n) : acc / n);
}

bool parseSliceMeasure(const std::string& text, SliceMeasure& out)
{
    if (text == "mean") {
        out = SliceMeasure::MeanAbsolute;
        return true;
    }
    if (text == "rms") {
        out = SliceMeasure::Rms;
        return true;
    }
    return false;
}

const char* sliceMeasureName(SliceMeasure m) { return m == SliceMeasure::Rms ? "rms" : "mean"; }
