#pragma once
// Faults the simulated unit produces on demand.

enum class SimFault {
    LoseFragment,     // the next data message loses a fragment (the second, or its only one)
    RepeatFragment,   // the last fragment of the next data message is sent twice
    ReorderFragments, // the first two fragments of the next data message swap places
    ShortTrace,       // the next trace is one sample short
    ModuleError,      // one module status report (status word 2 = 12 or 212)
    Silent,           // the unit stops answering and sending
    SlowReplies,      // every reply is held back by a delay
    ModuleErrorAfterTraces, // as ModuleError, sent after the next trigger's traces
    // Lasting faults of one output channel (inject's `a`; a count of 0 heals it):
    ChannelFlat,      // the receiver hears nothing: a constant level
    ChannelSaturated, // the receiver's gain is far too high: the converter clips
    ChannelNoisy,     // a strong interferer swamps the signal
    LoseTraceNumber,  // the next trace-number message is lost whole (its number is used up)
    StopLate,         // the next stop takes effect (and is answered) this many ms late, as by a unit behind
};
