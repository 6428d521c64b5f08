#pragma once
// The trace test's exchange with the control unit: the trace test drives it,
// the measurement session implements it over the link, tests script it.

#include "ParameterFile.h"
#include "TraceTestBuffers.h"

class TraceAcquirer {
public:
    // Results of RunTest besides 0 (traces received) and the single-trace
    // command's own non-zero result.
    static constexpr int kFaultyTransfer = -3;

    virtual ~TraceAcquirer() = default;
    // One exchange with the unit. channel -1 keeps the samples of every
    // channel, otherwise only that channel's; every channel's count is kept.
    virtual int RunTest(const ParameterSet& set, int channel, TraceTestBuffers& out) = 0;
};
