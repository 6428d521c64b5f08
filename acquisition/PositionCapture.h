#pragma once
// Reading the start and the stop position while the array stands still, the
// question and stop-position alerts that follow a failed read, and the end
// point computed from the wheel when the operator forces the stop.

#include "MeasurementUi.h"
#include "PositionRecord.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PositionSource;
class RemotePanel;

// Three consecutive steps shorter than half a trace interval: standing still.
class StillnessCheck {
public:
    explicit StillnessCheck(double traceInterval) : m_threshold(traceInterval / 2.0) {}
    // One 200 ms answer (negative: no position accepted). True once still.
    bool step(double s);
    // The step every one of the three must stay under, metres.
    double threshold() const { return m_threshold; }
    // How many of the latest steps in a row were short (3: still).
    int shortSteps() const { return m_still ? 3 : m_s1 < m_threshold ? (m_s2 < m_threshold ? 2 : 1) : 0; }
    // The latest accepted step, negative before the first.
    double lastStep() const { return m_last; }

private:
    double m_threshold;
    double m_s1 = 1000.0, m_s2 = 1000.0;
    double m_last = -1.0;
    bool m_still = false;
};

class PositionCapture {
public:
    // Normal: the stop position was read. Aborted: the measurement ended
    // by an error while the stop waited; nothing is left for the stop to do.
    enum class Stop { Normal, Continue, EndPoint, Aborted };

    PositionCapture(MeasurementUi& ui, PositionSource& source, RemotePanel& panel)
        : m_ui(ui), m_source(source), m_panel(panel) {}

    // `whileWaiting` runs at every 200 ms tick (counter log during a start).
    // `traceForStop` gives the trace number to attach while a stop is running;
    // `aborted` ends the stop's waiting as soon as it says so. The remote
    // stop button (the close-alerts message) ends the waiting as a forced stop.
    bool captureStart(double traceInterval, const std::function<void()>& whileWaiting);
    Stop captureStop(double traceInterval, const std::function<int()>& traceForStop,
                     const std::function<bool()>& aborted = {});

    // The waiting alert's progress line: the criterion, how close the
    // positions are to it and the time waited.
    static std::string ProgressText(const StillnessCheck& still, double seconds, const std::string& reason);

    // The end point past the last position along the last direction, or
    // nothing when it cannot be computed (fewer than two positions, or the
    // wheel distance is not beyond the positioned path).
    static std::optional<PositionRecord> endPoint(const std::vector<PositionRecord>& positions,
                                                  double pathLength, double wheelDistance, int traceNumber);

    static constexpr const char* kEndPointMessage =
        "The end point cannot be calculated (number of positions < 2 or bad wheel calibration). "
        "Positioning will be not correct.";

private:
    MeasurementUi::WaitResult wait(const std::string& text, double traceInterval, const std::function<void()>& extra,
                                  const std::function<int()>& trace, const std::function<bool()>& aborted,
                                  bool atStart);

    MeasurementUi& m_ui;
    PositionSource& m_source;
    RemotePanel& m_panel;
};
