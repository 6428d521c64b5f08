#pragma once
// Reading the start and the stop position while the array stands still, the
// question and stop-position alerts that follow a failed read, and the end
// point computed from the wheel when the operator forces the stop.

#include "PositionRecord.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class MeasurementUi;
class PositionSource;
class RemotePanel;

// Three consecutive steps shorter than half a trace interval: standing still.
class StillnessCheck {
public:
    explicit StillnessCheck(double traceInterval) : m_threshold(traceInterval / 2.0) {}
    // One 200 ms answer (negative: no position accepted). True once still.
    bool step(double s);

private:
    double m_threshold;
    double m_s1 = 1000.0, m_s2 = 1000.0;
};

class PositionCapture {
public:
    enum class Stop { Normal, Continue, EndPoint };

    PositionCapture(MeasurementUi& ui, PositionSource& source, RemotePanel& panel)
        : m_ui(ui), m_source(source), m_panel(panel) {}

    // `whileWaiting` runs at every 200 ms tick (counter log during a start).
    // `traceForStop` gives the trace number to attach while a stop is running.
    bool captureStart(double traceInterval, const std::function<void()>& whileWaiting);
    Stop captureStop(double traceInterval, const std::function<int()>& traceForStop);

    // The end point past the last position along the last direction, or
    // nothing when it cannot be computed (fewer than two positions, or the
    // wheel distance is not beyond the positioned path).
    static std::optional<PositionRecord> endPoint(const std::vector<PositionRecord>& positions,
                                                  double pathLength, double wheelDistance, int traceNumber);

    static constexpr const char* kEndPointMessage =
        "The end point cannot be calculated (number of positions < 2 or bad wheel calibration). "
        "Positioning will be not correct.";

private:
    bool wait(const std::string& text, double traceInterval, const std::function<void()>& extra,
              const std::function<int()>& trace);

    MeasurementUi& m_ui;
    PositionSource& m_source;
    RemotePanel& m_panel;
};
