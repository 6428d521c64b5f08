/*
 * Holds the rules the radargram widget applies to RadargramState on each draw and each scroll. A
 * draw calls AdvanceDraw first, which takes new traces, scrolls once they overflow the plot, or
 * asks for a reload. PlanPaint then takes the new-trace count and resets the redraw mode.
 * Scrolling uses ScrollRangeFor, ScrollTo and FirstTraceFor, all in tens of traces.
 */
#include "RadargramState.h"

#include <algorithm>

AdvanceResult AdvanceDraw(RadargramState& s, bool measuring, int tracesStored, int plotWidth)
{
    AdvanceResult r;
    if (measuring || s.newData) {
        s.newData = false;
        r.newTraces = std::max(0, tracesStored - s.drawnTraces);
        s.drawnTraces = tracesStored;
        // Example: 530 stored, firstTrace 0 and width 500 give an overflow of 30, so the plot
        // shows traces 30 to 529.
        const int overflow = s.drawnTraces - s.firstTrace - plotWidth;
        if (plotWidth > 0 && overflow > 0) {
            s.firstTrace += overflow;
            r.scrolled = overflow;
        }
    }
    // A reload asked for while idle is never skipped: traces handed over
    // after the stop do not make the files' window in memory current.
    if (!measuring && s.redrawMode == ReloadFromFiles)
        r.reload = true;
    return r;
}

PaintPlan PlanPaint(RadargramState& s, int newTraces, int plotWidth, int recentTraces, bool wholeBlockFilter)
{
    PaintPlan p;
    p.columns = std::max(0, std::min({s.drawnTraces - s.firstTrace, plotWidth, recentTraces}));
    p.full = s.redrawMode > AppendOnly || (newTraces > 0 && wholeBlockFilter);
    // Appending paints only the newest traces at the right: 300 columns and 5 new traces paint
    // columns 295 to 299.
    p.paint = p.full ? p.columns : std::min(std::max(newTraces, 0), p.columns);
    p.firstColumn = p.columns - p.paint;
    s.paintedWidth = p.columns;
    s.redrawMode = AppendOnly;
    return p;
}

ScrollRange ScrollRangeFor(int tracesStored, int plotWidth, int firstTrace)
{
    ScrollRange r;
    r.page = std::max(0, plotWidth / 10);
    if (tracesStored <= plotWidth || plotWidth <= 0) {
        r.maximum = 0;
        r.position = 0;
        return r;
    }
    // The last position still fills the plot: ceil((stored − width) / 10).
    r.maximum = (tracesStored - plotWidth + 9) / 10;
    r.position = std::clamp(firstTrace / 10, 0, r.maximum);
    return r;
}

int ScrollTo(const ScrollRange& r, ScrollAction a, int paintedWidth, int thumb)
{
    int p = r.position;
    switch (a) {
    case ScrollAction::LineLeft: p -= 5; break;
    case ScrollAction::LineRight: p += 5; break;
    case ScrollAction::PageLeft: p -= paintedWidth / 20; break;
    case ScrollAction::PageRight: p += paintedWidth / 20; break;
    case ScrollAction::Thumb: p = thumb; break;
    }
    return std::clamp(p, 0, r.maximum);
}

int FirstTraceFor(int position, int tracesStored, int plotWidth)
{
    if (tracesStored <= plotWidth)
        return 0;
    // The maximum rounds up, so the last position may leave the end of the plot partly empty.
    return std::max(0, position) * 10;
}
