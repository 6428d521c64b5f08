// bench_make_params FILE SAMPLES STACKS INTERVAL_M COUNTS_PER_M [SIGNAL_POSITION]:
// writes the parameter image the benchmark runs with, through the program's
// own class so the layout can never drift. Antenna 0, wheel 0, distance
// trigger. The signal position (default 0) puts the simulated direct wave in
// the window: its position plus 30 x the frequency steps shows it at sample 30.
#include "ParameterFile.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: bench_make_params FILE SAMPLES STACKS INTERVAL_M COUNTS_PER_M [SIGNAL_POSITION]\n");
        return 2;
    }
    ParameterFile pf;
    pf.selectedAntenna = 0;
    pf.selectedWheel = 0;
    pf.triggerSource = TriggerDistance;
    ParameterSet& s = pf.parameterSets[0];
    s.samples = std::uint16_t(std::atoi(argv[2]));
    s.stacks = std::uint16_t(std::atoi(argv[3]));
    s.interval = std::atof(argv[4]);
    if (argc == 7)
        s.signalPosition = std::uint16_t(std::atoi(argv[6]));
    WheelEntry& w = pf.wheels[0];
    w.calibration = std::atof(argv[5]);
    w.direction = 1;
    if (w.nameString().empty())
        w.setName("bench");
    if (!pf.save(argv[1])) {
        std::fprintf(stderr, "bench_make_params: cannot write %s\n", argv[1]);
        return 1;
    }
    const TriggerValues v = triggerValues(s, w, pf.triggerSource);
    std::printf("counts_per_trace: %u\n", v.countsPerTrace);
    return 0;
}
