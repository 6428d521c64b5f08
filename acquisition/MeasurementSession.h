#pragma once
// The measurement session: owns the control-unit link with its adapter choice,
// the measurement document (its acquisition thread, supervision and storing)
// and the queue its thread messages wait in. The window program and `delva`
// choose the adapter, connect, probe, start, stop and run the trace test
// through it; they never build a link of their own.

#include "UnitLink.h"
#include "UnitProbe.h"
#include "CDELVA_Doc.h"
#include "LinkWheelCounter.h"
#include "TraceAcquirer.h"
#include "ThreadMessages.h"

#include <memory>
#include <string>

class SessionContext;
class MeasurementUi;

class MeasurementSession {
public:
    // The sample ring: large enough for 32 channels streaming while the
    // storing pass holds the acquisition thread up, or the standard one.
    enum class Ring { Standard, Measuring };

    MeasurementSession(SessionContext& context, MeasurementUi& ui, Ring ring = Ring::Standard);
    ~MeasurementSession();
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    // Adapter choice, link options and the unit's special parameters.
    UnitLink& unit() { return m_unit; }
    CDELVA_Doc& doc() { return m_doc; }
    // The acquisition thread's messages, for the owner's own thread.
    QueuedPoster& poster() { return m_poster; }
    KV_Ethernet& link() { return m_unit.link(); }

    // Connect (F2, link options; reopen for the automatic connect): the
    // document's connect, then the adapter opened is remembered where the
    // choice is to be kept.
    bool connect(bool reopen);
    // "Select Ethernet Interface" confirmed: the choice stored, then a
    // reconnect on it.
    bool applyLinkOptions(int ifaceIndex, const std::string& ifaceName, int ethCorrection);
    // `delva probe`.
    ProbeResult probe();
    // The trace test's exchange with the unit, its faults shown in `ui`.
    std::unique_ptr<TraceAcquirer> traceTestUnit(MeasurementUi& ui);
    // The distance counter for the wheel calibration.
    WheelCounterLink& wheelCounter() { return m_wheel; }
    // The simulated wheel's counts per metre when the simulator is listed, else 0.
    double simulatedCountsPerMetre();
    // The built-in simulator, when listed, simulates the array the program is
    // set up for: each channel sees the ground where the channel order and the
    // geometry settings place it. Called before each start.
    void simulateConfiguredArray();

private:
    SessionContext& m_in;
    UnitLink m_unit;
    QueuedPoster m_poster;
    CDELVA_Doc m_doc;
    LinkWheelCounter m_wheel;
};
