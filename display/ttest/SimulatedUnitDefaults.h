#pragma once
// A new user's first profile on the built-in simulated unit: settings that
// were never calibrated (no wheel calibration, time zero never searched) would
// show only noise at 0 m. For this run the wheel takes the simulated wheel's
// counts per metre and time zero is found by the trace test's own search on
// channel 1; the parameter file keeps its values (see
// CDELVA_App::markRunOnlyParameters), so a real unit is still refused until
// its wheel is calibrated.

#include <mutex>
#include <string>

class CDELVA_App;
class KV_Ethernet;

struct SimulatedUnitDefaults {
    bool wheelSet = false;
    bool timeZeroSet = false;
    double countsPerMetre = 0.0;
    int signalPosition = 0;
    std::string failure; // why time zero could not be searched
    // The line the operator sees; empty when the settings were calibrated.
    std::string text;
};

// Call only on the built-in simulator, connected. `countsPerMetre` is the
// simulated wheel's; linkLock is the application's lock around connecting.
SimulatedUnitDefaults ApplySimulatedUnitDefaults(CDELVA_App& app, KV_Ethernet& link, std::mutex& linkLock,
                                                 double countsPerMetre);
