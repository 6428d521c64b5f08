#pragma once
// A new user's first profile on the built-in simulated unit: settings that
// were never calibrated (no wheel calibration, time zero never searched) would
// show only noise at 0 m. For this run the wheel takes the simulated wheel's
// counts per metre and time zero is found by the trace test's own search on
// channel 1; the parameter file keeps its values (see
// CDELVA_App::markRunOnlyParameters), so a real unit is still refused until
// its wheel is calibrated.

#include <functional>
#include <memory>
#include <string>

class CDELVA_App;
class MeasurementUi;
class TraceAcquirer;

struct SimulatedUnitDefaults {
    bool wheelSet = false;
    bool timeZeroSet = false;
    double countsPerMetre = 0.0;
    int signalPosition = 0;
    std::string failure; // why time zero could not be searched
    // The line the operator sees; empty when the settings were calibrated.
    std::string text;
};

// The trace test's exchange with the unit, reporting its faults to the
// window it is given (the session's trace-test acquirer).
using TraceUnitFactory = std::function<std::unique_ptr<TraceAcquirer>(MeasurementUi&)>;

// Call only on the built-in simulator, connected, with the application's
// unit attached. `countsPerMetre` is the simulated wheel's.
SimulatedUnitDefaults ApplySimulatedUnitDefaults(CDELVA_App& app, const TraceUnitFactory& unitFor,
                                                 double countsPerMetre);
