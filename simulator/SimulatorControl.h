#pragma once
// The simulated unit's control input: one text line per action, from stdin of
// kaldor-sim or from a test. Panel buttons, wheel, faults and unit values.
//
//   press start|stop|marker        wheel SPEED [COUNTS_PER_METRE]
//   fault lose|repeat|reorder|short|lose-number [N]
//   fault module MODULE [12|212] [WORD3]
//   fault slow MS                  fault stop-late MS
//   silent on|off                  fault clear
//   fault flat|saturate|noise CH   fault heal CH       (lasting faults of output channel CH)
//   firmware 0xHEX                 timebase MICROSECONDS
//   status                         help                quit

#include "KaldorSimulator.h"

#include <string>

class SimulatorControl {
public:
    explicit SimulatorControl(KaldorSimulator& sim) : m_sim(sim) {}
    // Applies one line; the answer is one line of text ("ok", the status, or
    // "error: ..."). Returns false for "quit".
    bool apply(const std::string& line, std::string& answer);

private:
    KaldorSimulator& m_sim;
};
