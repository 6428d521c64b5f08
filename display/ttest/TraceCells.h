#pragma once
// Geometry of the wiggle cells that the trace view and the trace test draw:
// one narrow cell per channel (at least eight), each trace as a curve from
// top to bottom, its largest sample marked, its DC value written beside it.
// Plain arithmetic so the widgets only paint what this computes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tracecells {

inline constexpr int kMinCells = 8;
inline constexpr int kTextRoom = 10; // rows kept free below the curve for the texts
inline constexpr int kDialogControlsHeight = 40;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct CellLayout {
    int left = 0, top = 0, width = 0, height = 0;
    int count = kMinCells; // K
    int cellWidth = 0;     // cw
    int cellHeight = 0;    // ch
    // Nothing but the frame is drawn in an area 99 pixels wide or less.
    bool drawable = false;

    int cellX(int i) const { return left + i * width / count + 2; }
    // The two separator lines between cell i - 1 and cell i (i = 1 .. K - 1).
    int separatorLeft(int i) const { return left + i * width / count - 1; }
    int separatorRight(int i) const { return left + i * width / count + 1; }
};

CellLayout layoutCells(int left, int top, int width, int height, int channels);

// Samples drawn of a trace of n samples in a cell ch pixels high.
int drawnSamples(int n, int ch, bool resampling);
// Column of a sample value in a cell cw pixels wide (0 in the middle).
int curveX(std::int16_t s, int cw);
// Row of sample j.
int curveY(int j, int n, int ch, bool resampling);
// The curve's points, sample 0 first.
void curvePoints(const std::int16_t* s, int n, int cw, int ch, bool resampling, std::vector<Point>& out);
// Row of the largest drawn sample from sample 1 on (the first of equal ones)
// when it is positive; 0 otherwise.
int maximumRow(const std::int16_t* s, int n, int ch, bool resampling);
// Mean of all n samples, truncated toward zero; 0 for an empty trace.
int dcValue(const std::int16_t* s, int n);

// The red cross at the sample under the mouse in the radargram: shown when
// not measuring, the plot has a height and the row lies above the text room.
struct Cross {
    bool shown = false;
    int x = 0;
    int y = 0;
};
Cross mouseCross(bool measuring, int samples, int mouseRow, int plotHeight, int cw, int ch);

// Which of a channel's recent traces the trace view shows: the newest while
// measuring, otherwise the one under the mouse; none when out of range.
std::optional<std::size_t> traceViewIndex(bool measuring, std::size_t recentCount, int mouseColumn);

} // namespace tracecells
