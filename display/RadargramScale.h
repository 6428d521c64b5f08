#pragma once
// Geometry and scales of the radargram: where the plot sits in the view, which
// sample each plot row shows, units per trace and per row, the tick spacing
// and label formats of the axes, the axis titles and the status-pane texts.

#include <cstdint>
#include <string>
#include <vector>

// Trigger sources as the parameter file numbers them.
enum DisplayTrigger { DisplayTriggerDistance = 0, DisplayTriggerTime = 1, DisplayTriggerKeyboard = 2 };

// The Data View Options and the trigger source the axes follow.
struct DisplayOptions {
    int metricUnits = 1;        // 1 metres, 0 feet
    int depthScale = 0;         // 0 time, 1 depth
    int zeroLevel = 0;          // plot rows
    float groundVelocity = 100; // m/µs
    int triggerSource = DisplayTriggerDistance;
};

struct PlotGeometry {
    static constexpr int kLeft = 50;
    static constexpr int kTop = 50;
    static constexpr int kScrollBarHeight = 16;
    static constexpr int kFrameMargin = 5;

    int width = 0;  // may be negative for a small client area
    int height = 0;

    static PlotGeometry ForClient(int clientWidth, int clientHeight)
    {
        return {clientWidth - 94, clientHeight - 97};
    }
    // A plot of 9 pixels or less either way shows no image.
    bool valid() const { return width > 9 && height > 9; }
};

// Sample index for every plot row: the integer part of (S / h) × i, at most
// S − 1; at most 2048 rows.
inline constexpr int kMaxRows = 2048;
std::vector<std::uint16_t> BuildRowMap(int height, int samples);

// Scales of the profile shown.
struct ProfileScale {
    double interval = 0;          // channel 0: metres or seconds per trace
    int frequencySteps = 1;
    double systemCalibration = 1; // µs per frequency step
    int samples = 0;
};

// Horizontal units per trace: seconds, metres or feet; 0.0001 instead of 0.
double UnitsPerTrace(const ProfileScale& s, const DisplayOptions& o);
// Vertical value of one sample: ns, or with the depth scale m or ft.
double ValuePerSample(const ProfileScale& s, const DisplayOptions& o);
// Vertical units per plot row (0 for a plot of no height).
double UnitsPerRow(const ProfileScale& s, const DisplayOptions& o, int plotHeight);

// Tick spacing of one axis: minor ticks `step` units and `pixels` apart,
// every fifth labelled. Empty (pixels 0) when units per pixel is not a
// positive finite number.
struct AxisTicks {
    double step = 0;
    double pixels = 0;
    static constexpr int kLabelEvery = 5;
    static AxisTicks For(double unitsPerPixel);
    bool empty() const { return !(pixels > 0); }
    // printf format of the labels, from the labelled step 5 × step.
    const char* labelFormat() const;
    std::string label(double value) const;
};

// One tick of an axis: its offset in pixels from the axis origin, whether it
// is labelled, and the label text.
struct AxisTick {
    int offset = 0;
    bool major = false;
    std::string label;
};
// Horizontal axis over `width` pixels starting at trace firstTrace.
std::vector<AxisTick> HorizontalTicks(const AxisTicks& t, int width, int firstTrace, double unitsPerTrace);
// Vertical axis from row zeroLevel down to the plot's bottom row.
std::vector<AxisTick> VerticalTicks(const AxisTicks& t, int height, int zeroLevel);

std::string VerticalTitle(const DisplayOptions& o);
std::string HorizontalTitle(const DisplayOptions& o);

// The four status panes under the mouse (or, while measuring, at the newest trace).
struct ReadoutInput {
    int firstTrace = 0;
    int drawnTraces = 0;
    int mouseColumn = 0;
    int mouseRow = 0;
    int verticalOffset = 0;
    int samples = 0;
    int plotHeight = 0;
    bool measuring = false;
    double unitsPerTrace = 0;
    double unitsPerRow = 0;
};
struct ReadoutTexts {
    std::string trace, sample, pos, depth;
};
ReadoutTexts Readout(const ReadoutInput& in, const DisplayOptions& o);
