/*
 * Holds the steps that the time-zero search runs in order: coarsePosition places each of the eight
 * passes, scanCoarse folds every pass into one CoarseBest, fineStart places the fine pass from its
 * b, and onsetIndex with signalPositionFor turns the fine trace into a signal position.
 */
#include "TraceSearch.h"

#include <algorithm>
#include <cstdlib>

namespace tracesearch {

int coarsePosition(int pass)
{
    int s = kMaxPosition;
    for (int p = 0; p < pass; ++p)
        s = std::max(s - kWindow * kCoarseSteps, kWindow * kCoarseSteps);
    return s;
}

void scanCoarse(const std::int16_t* x, int offset, CoarseBest& best)
{
    for (int i = 0; i < kWindow - 1; ++i) {
        // Integer division truncates toward zero, as the averaged pair must.
        const int d = std::abs((int(x[i]) + int(x[i + 1])) / 2);
        if (d > best.m) {
            best.m = d;
            // For pass 1 (offset 2048) at i 10, b = 4 * 2058 = 8232.
            best.b = kCoarseSteps * (offset + i);
        }
    }
}

int fineStart(int b) { return std::min(69535 - b, kMaxPosition); }

int onsetIndex(const std::int16_t* x, int n)
{
    if (n <= 0)
        return 0;
    int maxV = 0, minV = 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        maxV = std::max(maxV, int(x[i]));
        minV = std::min(minV, int(x[i]));
        sum += x[i];
    }
    const int mean = int(sum / n);
    // The thresholds lie halfway from the mean to each extreme; mean 10 and max 1010 give up =
    // 500.
    const int up = (maxV - mean) / 2;
    const int down = (minV - mean) / 2;
    for (int k = 0; k < n; ++k) {
        const int v = int(x[k]) - mean;
        if (v >= up || v <= down)
            return k;
    }
    return 0;
}

int signalPositionFor(int fineStartPosition, int steps, int onset)
{
    // With d 40000, steps 10 and onset 300, this gives 40000 + 300 - 600 = 39700.
    return fineStartPosition + 30 * steps - 2 * onset;
}

} // namespace tracesearch
