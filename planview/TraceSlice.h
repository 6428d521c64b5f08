#pragma once
// One value per trace for a time slice: the mean absolute amplitude (or the
// RMS) between two times after the trace's DC level is removed, the times
// counted from the channel's own time zero, so that every channel of the
// array looks at the same depth.

#include <cstdint>
#include <string>

enum class SliceMeasure { MeanAbsolute, Rms };

struct SliceWindow {
    double fromNs = 0.0;
    double toNs = 0.0;
    SliceMeasure measure = SliceMeasure::MeanAbsolute;
};

// The sample range [first, last] of the window for a channel whose time zero
// is at sample `timeZero` and whose samples are `sampleNs` apart; empty
// (first > last) when the window lies outside the trace.
struct SampleRange {
    int first = 0;
    int last = -1;
    bool empty() const { return first > last; }
};
SampleRange windowSamples(const SliceWindow& w, double sampleNs, int timeZero, int samples);

// The direct wave's onset in a run of traces of one channel: per trace the
// first sample whose deviation from the DC level reaches half of the trace's
// largest; the median over the traces that carry a clear signal. 0 when none
// does (a flat channel keeps its raw time axis).
int findTimeZero(const std::int16_t* traces, int count, int samples);

// The trace's value in the range, after its DC level (the mean of the whole
// trace) is removed. 0 for an empty range.
float sliceValue(const std::int16_t* trace, int samples, SampleRange range, SliceMeasure measure);

// "mean" / "rms"; false for anything else.
bool parseSliceMeasure(const std::string& text, SliceMeasure& out);
const char* sliceMeasureName(SliceMeasure m);
