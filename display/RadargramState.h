#pragma once
// What the radargram keeps between draws (trace at the left edge, traces
// already drawn, columns painted, mouse position, redraw mode) and the rules
// that decide each draw and each scroll. No drawing here: the widget asks
// these rules what to paint and where.

#include <cstdint>

enum RedrawMode { AppendOnly = 0, RedrawFromMemory = 1, ReloadFromFiles = 2 };

struct RadargramState {
    int firstTrace = 0;   // trace at the left edge of the plot
    int drawnTraces = 0;  // traces of the displayed channel already drawn
    int paintedWidth = 0; // columns painted by the last draw
    int mouseColumn = 0;
    int mouseRow = 0;
    int verticalOffset = 0;
    int redrawMode = ReloadFromFiles;
    bool newData = false; // the storing pass handed over traces
};

// First half of a draw, before the recent traces are read: new traces and the
// scroll they cause, or a reload of the visible window from the files.
struct AdvanceResult {
    int newTraces = 0;  // traces stored since the last draw
    int scrolled = 0;   // columns the image moves left
    bool reload = false; // the visible traces are read again from the files
};
// While measuring (or when new data was marked) takes the new traces and, once
// they overflow the plot, moves firstTrace on by the overflow. While idle asks
// for a reload when the redraw mode says so.
AdvanceResult AdvanceDraw(RadargramState& s, bool measuring, int tracesStored, int plotWidth);

// Second half: what to paint from the recent traces.
struct PaintPlan {
    int columns = 0;   // visible traces, all painted when full
    int paint = 0;     // traces painted now: the last `paint` of the recent traces
    int firstColumn = 0; // column of the first painted trace
    bool full = false; // every visible column repainted (the rest cleared)
};
// `wholeBlockFilter`: the filter list holds a filter whose result depends on
// every trace ("Delete mean trace"), so new traces repaint all columns.
// Resets the redraw mode to append-only.
PaintPlan PlanPaint(RadargramState& s, int newTraces, int plotWidth, int recentTraces, bool wholeBlockFilter);

// The horizontal scroll bar, in tens of traces.
struct ScrollRange {
    int maximum = 0; // last position
    int page = 0;
    int position = 0;
};
ScrollRange ScrollRangeFor(int tracesStored, int plotWidth, int firstTrace);

enum class ScrollAction { LineLeft, LineRight, PageLeft, PageRight, Thumb };
// The new position for a scroll action (thumb: `thumb`), held within the range.
int ScrollTo(const ScrollRange& r, ScrollAction a, int paintedWidth, int thumb = 0);
// firstTrace for a scroll position; 0 when the whole profile fits the plot.
int FirstTraceFor(int position, int tracesStored, int plotWidth);
