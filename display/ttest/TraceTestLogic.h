#pragma once
// The trace test: one trace of every channel acquired with the settings being
// edited, a signal position the operator moves and validates, and the
// automatic search for the direct wave on one channel. The dialog shows what
// this object holds and forwards its controls; the unit is reached through a
// TraceAcquirer so the flow runs the same against a scripted source.

#include "ParameterFile.h"
#include "TraceAcquirer.h"
#include "TraceTestBuffers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MeasurementUi;

class TraceTestLogic {
public:
    static constexpr const char* kLowPositionText =
        "The signal position after the searching is too low. Do you want to reduce number of samples?";
    static constexpr const char* kLowPositionQuestion =
        "Press \"YES\" to decrease number of samples and \"NO\" to change signal position";

    // What the dialog's controls hold when a command reads them.
    struct Controls {
        bool resampling = false;
        int searchChannel = 1;
        int signalPosition = 0;
    };

    // appChannels: the application's channel count (search range, reply budget).
    TraceTestLogic(TraceAcquirer& unit, MeasurementUi& ui, int appChannels);

    // Opening: the settings dialog's values over a default set; validates
    // without asking, which runs the first test.
    void open(int samples, int stacks, int signalPosition, int steps);
    // "&Test".
    void test(const Controls& c);
    // One scroll notification of the slider.
    void slider(int position);
    // "Search for Time &Zero".
    void search(const Controls& c);
    void validateSignalPosition(bool ask);

    const ParameterSet& workingSet() const { return m_set; }
    const TraceTestBuffers& traces() const { return m_traces; }
    int signalPosition() const { return m_signalPosition; }
    int samples() const { return m_samples; }
    int steps() const { return m_steps; }
    bool resampling() const { return m_resampling; }
    int searchChannel() const { return m_searchChannel; }
    int lastResult() const { return m_lastResult; }
    // The highest channel the search accepts.
    int searchChannelLimit() const;

    // Called after values were validated (move the slider, show the values)
    // and after every test of all channels (redraw).
    std::function<void()> valuesChanged;
    std::function<void()> tracesChanged;

private:
    void readControls(const Controls& c);
    void runAll();

    TraceAcquirer& m_unit;
    MeasurementUi& m_ui;
    int m_appChannels;
    ParameterSet m_set;
    TraceTestBuffers m_traces;
    TraceTestBuffers m_search; // the search's own passes stay out of the drawn traces
    int m_signalPosition = 0;
    int m_samples = 512;
    int m_steps = 10;
    bool m_resampling = false;
    int m_searchChannel = 1;
    int m_lastResult = 0;
};
