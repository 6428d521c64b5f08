#pragma once
// Field rules of the measurement settings dialog: one parameter set edited
// together with the time base and the selected trigger, shown in metres or
// feet. The dialog shows what this object holds and forwards slider moves.

#include "ParameterFile.h"

class CDELVA_App;

#include <string>

class MeasurementSettingsLogic {
public:
    static constexpr int kSamplesMin = 40, kSamplesMax = 2048;
    static constexpr int kStepsMin = 1, kStepsMax = 128;
    static constexpr int kStacksPosMax = 9;
    static constexpr int kMaxProduct = 65536; // samples x frequency steps

    // Takes a copy of the set; applies the opening rule (samples x steps at most 65536).
    MeasurementSettingsLogic(const ParameterSet& set, double timeBase, int triggerSource, bool metric,
                             std::string antennaName = {});

    const ParameterSet& set() const { return m_set; }
    const std::string& antennaName() const { return m_antennaName; }

    // Sliders. Samples 40..2048; frequency 1..128 reversed (steps = 129 - pos);
    // stacks 0..9 (stacks = 2^pos).
    void moveSamplesSlider(int pos);
    void moveFrequencySlider(int pos);
    void moveStacksSlider(int pos);
    int samplesSliderPos() const { return m_set.samples; }
    int frequencySliderPos() const { return 129 - m_set.frequencySteps; }
    int stacksSliderPos() const { return stackExponent(m_set.stacks); }

    double samplingFrequencyMHz() const { return ::samplingFrequencyMHz(m_set, m_timeBase); }
    double timeWindowNs() const { return ::timeWindowNs(m_set, m_timeBase); }

    // Interval and separation as shown (feet when not metric; a time interval
    // is never converted) and their captions.
    std::string intervalLabel() const;
    std::string intervalUnit() const;
    std::string separationUnit() const { return m_metric ? "m" : "ft"; }
    double shownInterval() const { return m_intervalShown; }
    double shownSeparation() const { return m_separationShown; }
    // The two fields' texts as shown.
    std::string shownIntervalText() const { return fieldText(m_intervalShown); }
    std::string shownSeparationText() const { return fieldText(m_separationShown); }
    // Edits of the two fields; false (value kept) for text that is not a
    // positive number. The text as shown keeps the exact value: the shown
    // text is rounded, and reading it back would change the stored value.
    // A field never edited hands back the stored value on OK: a stored value
    // shown in feet and converted back can come out one ulp off.
    bool setShownInterval(const std::string& text);
    bool setShownSeparation(const std::string& text);

    // Before the trace test, as at a measurement start: regroup both firing
    // tables, validate the channel order (a failed validation leaves the
    // identity slot map; the test runs either way), rebuild the channel names
    // and count, and upload the channel configuration to the unit.
    static void prepareTraceTest(CDELVA_App& app);
    // The trace test may hand back new samples and signal position.
    void applyTraceTestResult(int samples, int signalPosition);
    // Message for "&Test and Search for Time Zero" when the unit is not
    // connected; empty when it is.
    static std::string testButtonMessage(bool connected);

    // OK: feet back to metres, then samples, stacks, signal position,
    // separation, frequency steps and interval into `target`.
    void commit(ParameterSet& target) const;

private:
    static std::string fieldText(double v);
    void limitStepsBySamples();
    void limitSamplesBySteps();
    bool feetForInterval() const { return !m_metric && m_trigger != TriggerTime; }

    ParameterSet m_set;
    double m_timeBase;
    int m_trigger;
    bool m_metric;
    std::string m_antennaName;
    double m_intervalShown;
    double m_separationShown;
    bool m_intervalEdited = false;
    bool m_separationEdited = false;
};
