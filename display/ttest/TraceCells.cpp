/*
 * Computes the geometry that the trace painters draw: layoutCells splits an area into equal cells
 * (at least kMinCells), and the sample functions map one trace into one cell, with rows going down
 * by sample index and columns set by sample value. drawnSamples decides how many samples fit above
 * the text room, and curvePoints, curveY and maximumRow all go through it, so the polyline and the
 * maximum marker always agree. mouseCross and traceViewIndex turn the radargram's mouse position
 * into what the trace view shows.
 */
#include "TraceCells.h"

#include <algorithm>

namespace tracecells {

CellLayout layoutCells(int left, int top, int width, int height, int channels)
{
    CellLayout l;
    l.left = left;
    l.top = top;
    l.width = std::max(width, 0);
    l.height = std::max(height, 0);
    l.count = std::max(channels, kMinCells);
    // Each cell is one count-th of the width, less 3 pixels for the separators: width 800 with 8
    // channels gives 100 - 3 = 97. Narrow areas give zero or negative widths, which the painters
    // check before drawing.
    l.cellWidth = l.width / l.count - 3;
    l.cellHeight = l.height;
    l.drawable = l.width > 99;
    return l;
}

// Without resampling there is one row per sample, so the trace is cut at ch - kTextRoom rows (n
// 512, ch 300 gives 290). With resampling, all n samples are squeezed into those rows, or none are
// drawn when no rows are left.
int drawnSamples(int n, int ch, bool resampling)
{
    if (n <= 0)
        return 0;
    if (resampling)
        return ch - kTextRoom > 0 ? n : 0;
    return std::max(0, std::min(n, ch - kTextRoom));
}

// Maps -32768..32767 onto 0..cw; with cw 97, sample 0 lands at column 48 and -32768 at column 0.
int curveX(std::int16_t s, int cw) { return int((double(s) / 32768.0 + 1.0) * cw * 0.5); }

int curveY(int j, int n, int ch, bool resampling)
{
    if (!resampling || n <= 0)
        return j;
    // The long long product keeps j times the row count from overflowing. For example, n 2048 and
    // ch 310 put sample 1024 at row 1024 * 300 / 2048 = 150.
    return int(static_cast<long long>(j) * (ch - kTextRoom) / n);
}

void curvePoints(const std::int16_t* s, int n, int cw, int ch, bool resampling, std::vector<Point>& out)
{
    const int m = drawnSamples(n, ch, resampling);
    out.resize(std::size_t(m));
    for (int j = 0; j < m; ++j)
        out[std::size_t(j)] = {curveX(s[j], cw), curveY(j, n, ch, resampling)};
}

int maximumRow(const std::int16_t* s, int n, int ch, bool resampling)
{
    const int m = drawnSamples(n, ch, resampling);
    // best starts at 0, so only positive samples can win, and the strict > keeps the first of
    // equal maxima; if none wins, at stays -1 and row 0 is returned.
    int best = 0, at = -1;
    for (int j = 1; j < m; ++j) {
        if (s[j] > best) {
            best = s[j];
            at = j;
        }
    }
    return at < 0 ? 0 : curveY(at, n, ch, resampling);
}

int dcValue(const std::int16_t* s, int n)
{
    if (n <= 0)
        return 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += s[i];
    return int(sum / n);
}

Cross mouseCross(bool measuring, int samples, int mouseRow, int plotHeight, int cw, int ch)
{
    Cross c;
    if (measuring || plotHeight == 0)
        return c;
    // Scales the mouse row to a sample index, which is then used directly as a cell row: 512
    // samples, row 100 and plot height 400 give 128. A plot height of 0 returned above, before
    // this division.
    const int v = int(static_cast<long long>(samples) * mouseRow / plotHeight);
    if (v < ch - kTextRoom) {
        c.shown = true;
        c.x = cw / 2;
        c.y = v;
    }
    return c;
}

std::optional<std::size_t> traceViewIndex(bool measuring, std::size_t recentCount, int mouseColumn)
{
    if (measuring) {
        if (recentCount == 0)
            return std::nullopt;
        return recentCount - 1;
    }
    if (mouseColumn < 0 || std::size_t(mouseColumn) >= recentCount)
        return std::nullopt;
    return std::size_t(mouseColumn);
}

} // namespace tracecells
