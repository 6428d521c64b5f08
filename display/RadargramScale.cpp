/*
 * Turns profile scales and display options into the numbers the radargram draws with: the sample
 * each row shows, units per trace, sample and row, tick spacing and labels, axis titles and status
 * texts. AxisTicks::For chooses one spacing per axis, and HorizontalTicks and VerticalTicks lay
 * ticks out along it through the shared ticks helper.
 */
#include "RadargramScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::vector<std::uint16_t> BuildRowMap(int height, int samples)
{
    const int rows = std::clamp(height, 0, kMaxRows);
    std::vector<std::uint16_t> map(std::size_t(rows), 0);
    if (rows == 0 || samples <= 0)
        return map;
    // Integer arithmetic: the exact integer part of S × i / h, which a
    // floating-point S / h can miss by one at exact multiples.
    for (int i = 0; i < rows; ++i) {
        // Example: 500 samples on 300 rows, row 299 gives 500 × 299 / 300 = 498.
        const long long s = static_cast<long long>(samples) * i / height;
        map[std::size_t(i)] = std::uint16_t(std::min<long long>(s, samples - 1));
    }
    return map;
}

double UnitsPerTrace(const ProfileScale& s, const DisplayOptions& o)
{
    // Time triggers keep seconds; feet are the metre interval divided by 0.3048.
    double u = (o.triggerSource == DisplayTriggerTime || o.metricUnits == 1) ? s.interval : s.interval / 0.3048;
    return u == 0 ? 0.0001 : u;
}

double ValuePerSample(const ProfileScale& s, const DisplayOptions& o)
{
    const double ns = s.frequencySteps * s.systemCalibration * 1000.0;
    if (!o.depthScale)
        return ns;
    const double u = o.metricUnits == 1 ? 1.0 : 0.3048;
    // The echo travels down and back, so depth is ns × m/µs / 2000; 0.1 ns per sample at 100 m/µs
    // gives 0.005 m, and feet divide by 0.3048 as well.
    return ns * o.groundVelocity / (u * 2000.0);
}

double UnitsPerRow(const ProfileScale& s, const DisplayOptions& o, int plotHeight)
{
    if (plotHeight <= 0)
        return 0;
    return ValuePerSample(s, o) * s.samples / plotHeight;
}

AxisTicks AxisTicks::For(double unitsPerPixel)
{
    AxisTicks t;
    if (!(unitsPerPixel > 0) || !std::isfinite(unitsPerPixel))
        return t;
    double step = 1, pixels = 1 / unitsPerPixel;
    if (!std::isfinite(pixels))
        return t;
    // Bounded loops: a scale of 1e-300 units per pixel must not spin.
    for (int k = 0; pixels > 30 && k < 2000; ++k) {
        step /= 5;
        pixels /= 5;
    }
    for (int k = 0; pixels < 6 && k < 2000; ++k) {
        step *= 5;
        pixels *= 5;
    }
    if (!(pixels >= 6 && pixels <= 30) || !(step > 0) || !std::isfinite(step))
        return t;
    t.step = step;
    t.pixels = pixels;
    return t;
}

const char* AxisTicks::labelFormat() const
{
    // Step 0.01 labels every 0.05, which takes "%5.2f".
    const double l = kLabelEvery * step;
    if (l < 0.01)
        return "%6.3f";
    if (l < 0.1)
        return "%5.2f";
    if (l < 6)
        return "%4.1f";
    return "%3.0f";
}

std::string AxisTicks::label(double value) const
{
    // "-0.0" for a value a hair below zero reads as a fault on the axis.
    const double half = step / 1000;
    if (std::fabs(value) < half)
        value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, labelFormat(), value);
    return buf;
}

namespace {
std::vector<AxisTick> ticks(const AxisTicks& t, int from, int to, double firstValue)
{
    std::vector<AxisTick> out;
    if (t.empty() || to < from)
        return out;
    for (int j = 0;; ++j) {
        // Each offset is rounded from j × pixels rather than summed, so fractional spacing does
        // not drift.
        const int off = from + int(std::lround(j * t.pixels));
        if (off > to)
            break;
        AxisTick k;
        k.offset = off;
        k.major = j % AxisTicks::kLabelEvery == 0;
        if (k.major)
            k.label = t.label(firstValue + j * t.step);
        out.push_back(std::move(k));
    }
    return out;
}
} // namespace

std::vector<AxisTick> HorizontalTicks(const AxisTicks& t, int width, int firstTrace, double unitsPerTrace)
{
    // Each label is the position of its own tick (no intermediate rounding,
    // which would repeat a label once the step falls below 0.005 units).
    return ticks(t, 0, width - 1, firstTrace * unitsPerTrace);
}

std::vector<AxisTick> VerticalTicks(const AxisTicks& t, int height, int zeroLevel)
{
    // Ticks begin at the zero level and are labelled from 0, so rows above it get none.
    return ticks(t, std::max(zeroLevel, 0), height - 1, 0.0);
}

std::string VerticalTitle(const DisplayOptions& o)
{
    if (!o.depthScale)
        return "Time [ns]";
    return o.metricUnits == 1 ? "Depth [m]" : "Depth [ft]";
}

std::string HorizontalTitle(const DisplayOptions& o)
{
    std::string t;
    if (o.triggerSource == DisplayTriggerTime)
        t = "Time [s]";
    else
        t = o.metricUnits == 1 ? "Distance [m]" : "Distance [ft]";
    if (o.triggerSource == DisplayTriggerKeyboard)
        t += "   Press Enter to get a trace.";
    return t;
}

namespace {
template <typename... A>
std::string format(const char* f, A... a)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, f, a...);
    return buf;
}
} // namespace

ReadoutTexts Readout(const ReadoutInput& in, const DisplayOptions& o)
{
    ReadoutTexts r;
    // While measuring, the trace pane shows the count drawn, not the trace under the mouse.
    r.trace = format("%s: %d", "Trace", in.measuring ? in.drawnTraces : in.firstTrace + in.mouseColumn);
    if (in.plotHeight == 0)
        r.sample = format("%s:", "Sample");
    else
        r.sample = format("%s: %d", "Sample",
                          int(static_cast<long long>(in.verticalOffset + in.mouseRow) * in.samples / in.plotHeight));
    const char* posUnit = o.triggerSource == DisplayTriggerTime ? "s" : (o.metricUnits == 1 ? "m" : "ft");
    r.pos = format("%s: %6.2f %s", "Pos", (in.firstTrace + in.mouseColumn) * in.unitsPerTrace, posUnit);
    const char* depthUnit = !o.depthScale ? "ns" : (o.metricUnits == 1 ? "m" : "ft");
    // Depth counts from the zero-level row, so rows above it read negative.
    r.depth = format("%s: %6.2f %s", "Depth", (in.verticalOffset + in.mouseRow - o.zeroLevel) * in.unitsPerRow,
                     depthUnit);
    return r;
}
