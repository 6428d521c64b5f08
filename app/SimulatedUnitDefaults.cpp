/*
 * Prepares a first run on the built-in simulator whose settings were never calibrated. If the
 * selected wheel has no usable calibration, it takes the given counts per metre and direction 1.
 * If the selected set's signal position is 0, the channels go to the unit and the trace test
 * searches on channel 1 without an operator, and the position it finds is stored. A copy of the
 * parameters taken before any change goes to markRunOnlyParameters. The result carries what was
 * set, any failure, and the line shown to the operator.
 */
#include "SimulatedUnitDefaults.h"

#include "CDELVA_App.h"
#include "MeasurementUi.h"
#include "TraceTestLogic.h"
#include "UnitCommander.h"

#include <cmath>
#include <cstdio>

namespace {

// The search runs without an operator: a position found too low keeps the
// samples (the "NO" answer) and any fault is kept to be reported in one line.
class UnattendedUi final : public MeasurementUi {
public:
    // Holds the first alert or error text; empty means the search reported nothing.
    std::string fault;
    void alert(const std::string& text) override { keep(text); }
    bool question(const std::string&, const std::string&) override { return false; }
    // Cancelling means no wait is held open for an operator who is not there.
    WaitResult waitingAlert(const std::string&, const std::function<bool()>&) override { return WaitResult::Cancelled; }
    StopChoice stopPositionAlert(const std::string&, const std::function<bool()>&) override
    {
        return StopChoice::ForceStop;
    }
    bool newProfile(const std::string&, const std::string&, const std::function<void()>&) override { return false; }
    void errorBox(const std::string& text, const std::string&) override { keep(text); }
    void beep(int, int) override {}

private:
    void keep(const std::string& t)
    {
        // Later messages are dropped, so the report names the first fault.
        if (fault.empty())
            fault = t;
    }
};

bool wheelCalibrated(const WheelEntry& w)
{
    // A wheel counts as calibrated only with a finite, positive calibration and a direction of
    // exactly 1 or -1; a NaN, 0 or negative value, or direction 0, fails.
    return std::isfinite(w.calibration) && w.calibration > 0.0 && (w.direction == 1 || w.direction == -1);
}

} // namespace

SimulatedUnitDefaults ApplySimulatedUnitDefaults(CDELVA_App& app, const TraceUnitFactory& unitFor,
                                                 double countsPerMetre)
{
    SimulatedUnitDefaults r;
    ParameterFile& pf = app.parameters();
    // A full copy taken before either change, so markRunOnlyParameters can compare against the
    // values the file held.
    const ParameterFile before = pf;
    // The modulo keeps an out-of-range selection inside the wheel array instead of indexing past
    // it.
    WheelEntry& wheel = pf.wheels[pf.selectedWheel % kMaxWheels];
    // A NaN or non-positive countsPerMetre leaves the wheel as it is and wheelSet false.
    if (!wheelCalibrated(wheel) && std::isfinite(countsPerMetre) && countsPerMetre > 0.0) {
        wheel.calibration = countsPerMetre;
        wheel.direction = 1;
        r.wheelSet = true;
        r.countsPerMetre = countsPerMetre;
    }

    // A signal position of 0 was never searched: the search always leaves at
    // least samples x steps.
    ParameterSet& set = pf.selectedSet();
    if (set.signalPosition == 0) {
        // The unit must hold the current channel tables before it acquires, so they are rebuilt
        // and sent first; with no unit attached, the send is skipped.
        app.RebuildChannels();
        if (UnitCommander* unit = app.unit())
            app.sequences().SendToControlUnit(*unit, app.channelSlotMap());
        UnattendedUi ui;
        // The acquirer reports to the same unattended window, so its faults also land in ui.fault.
        const std::unique_ptr<TraceAcquirer> unit = unitFor(ui);
        TraceTestLogic logic(*unit, ui, app.state().activeChannels);
        logic.open(set.samples, set.stacks, set.signalPosition, set.frequencySteps);
        TraceTestLogic::Controls c;
        c.searchChannel = 1;
        c.signalPosition = logic.signalPosition();
        logic.search(c);
        // Success needs all three: no fault, a last result of 0, and a positive position; anything
        // else gives a failure text.
        if (ui.fault.empty() && logic.lastResult() == 0 && logic.signalPosition() > 0) {
            set.signalPosition = std::uint16_t(logic.signalPosition());
            r.timeZeroSet = true;
            r.signalPosition = set.signalPosition;
        } else {
            r.failure = ui.fault.empty() ? "no traces came back" : ui.fault;
        }
    }

    // Nothing set and nothing failed: the result goes back with empty text and the parameters are
    // not marked.
    if (!r.wheelSet && !r.timeZeroSet && r.failure.empty())
        return r;
    app.markRunOnlyParameters(before);
    std::string what;
    char buf[160];
    if (r.wheelSet) {
        // For example, 1000 counts per metre gives "(1000.000 counts per metre)".
        std::snprintf(buf, sizeof buf, "the simulated wheel's calibration (%.3f counts per metre)", r.countsPerMetre);
        what = buf;
    }
    if (r.timeZeroSet) {
        std::snprintf(buf, sizeof buf, "time zero at %d, searched on channel 1", r.signalPosition);
        what += (what.empty() ? "" : " and ") + std::string(buf);
    }
    // When only the search failed, what is empty and the line reads "the settings as they are".
    r.text = "Built-in simulator with never-calibrated settings: this run uses " +
             (what.empty() ? std::string("the settings as they are") : what) +
             "; the parameter file keeps its values for a real unit.";
    if (!r.failure.empty())
        r.text += " Time zero could not be searched: " + r.failure;
    return r;
}
