#pragma once
// Reads the trace test's traces out of the sample ring after a single-trace
// command: every trace message of a channel below the channel count (and below
// the test's 32 buffers) records its count and, for the wanted channel (-1:
// all), its samples. Other messages are passed over.

#include "TraceTestBuffers.h"

class SampleRing;

namespace traceRing {

// Results besides 0 (the ring was read to its end).
enum { ErrPeek = 10, ErrLength = 11, ErrSkip = 12 };

// samples: the trace length every trace must have.
int readTestTraces(SampleRing& ring, int samples, int channel, int channels, TraceTestBuffers& out);

} // namespace traceRing
