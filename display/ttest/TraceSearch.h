#pragma once
// Arithmetic of the time-zero search. The coarse passes sweep the whole
// signal-position range in eight windows of 2048 samples at 4 steps and keep
// the strongest pair of neighbouring samples; the fine pass looks at 2048
// samples at 2 steps placed so that the strongest spot lies near the window's
// end, and takes the first sample that reaches half of a peak deviation as the
// onset of the direct wave.

#include <cstdint>

namespace tracesearch {

inline constexpr int kWindow = 2048;      // samples of every search pass
inline constexpr int kCoarsePasses = 8;
inline constexpr int kCoarseSteps = 4;
inline constexpr int kFineSteps = 2;
inline constexpr int kStacks = 2;
inline constexpr int kMaxPosition = 65535;

// Signal position of coarse pass p (0..7): 65535, then one window of
// 2048 x 4 units lower each time, the last raised to 8192.
int coarsePosition(int pass);

// The strongest averaged pair so far: m its magnitude, b its position in
// time-base units counted from the top of the range.
struct CoarseBest {
    int m = 0;
    int b = 0;
};

// One coarse pass over x[0..2047]; `offset` is the pass number × 2048.
void scanCoarse(const std::int16_t* x, int offset, CoarseBest& best);

// Signal position of the fine pass: 4000 units above the strongest spot,
// at most 65535.
int fineStart(int b);

// First sample of the fine trace x[0..n-1] whose deviation from the mean
// reaches half of the largest positive or negative deviation; 0 when none does.
int onsetIndex(const std::int16_t* x, int n = kWindow);

// The signal position that puts the onset 30 samples into a trace of
// `steps` frequency steps. May lie outside 0..65535; validation limits it.
int signalPositionFor(int fineStartPosition, int steps, int onset);

} // namespace tracesearch
