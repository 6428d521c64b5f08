/*
 * Edits a working copy of one parameter set and keeps samples, frequency steps and stacks in range
 * as sliders move. A samples move re-limits the steps and a frequency move re-limits the samples,
 * so their product stays at most kMaxProduct and, once a signal position is known, not above it.
 * Interval and separation are held as shown, in feet when not metric; only commit writes into the
 * caller's set.
 */
#include "MeasurementSettingsLogic.h"

#include "CDELVA_App.h"
#include "UnitCommander.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

MeasurementSettingsLogic::MeasurementSettingsLogic(const ParameterSet& set, double timeBase, int triggerSource,
                                                   bool metric, std::string antennaName)
    : m_set(set), m_timeBase(timeBase), m_trigger(triggerSource), m_metric(metric),
      m_antennaName(std::move(antennaName))
{
    // The samples > 0 test keeps the division from running on a set with no samples. Example: 1024
    // samples with 128 steps open with 65536 / 1024 = 64 steps.
    if (m_set.samples > 0 && m_set.samples * m_set.frequencySteps > kMaxProduct)
        m_set.frequencySteps = static_cast<std::uint16_t>(kMaxProduct / m_set.samples);
    m_intervalShown = feetForInterval() ? m_set.interval / kFootInMetres : m_set.interval;
    m_separationShown = m_metric ? m_set.antennaSeparation : m_set.antennaSeparation / kFootInMetres;
}

// The signal position bounds samples x steps only once it is known: a set
// whose signal position is still 0 would otherwise end with 0 steps or samples.
void MeasurementSettingsLogic::limitStepsBySamples()
{
    const int samples = m_set.samples;
    int steps = m_set.frequencySteps;
    if (samples * steps > kMaxProduct)
        steps = kMaxProduct / samples;
    // Example: 1024 samples at 128 steps drop to 64 steps, and a signal position of 20000 then
    // gives 20000 / 1024 = 19. A signal position below the samples gives 0, which the clamp raises
    // to 1.
    if (m_set.signalPosition > 0 && m_set.signalPosition < samples * steps)
        steps = m_set.signalPosition / samples;
    m_set.frequencySteps = static_cast<std::uint16_t>(std::clamp(steps, kStepsMin, kStepsMax));
}

void MeasurementSettingsLogic::limitSamplesBySteps()
{
    const int steps = m_set.frequencySteps;
    int samples = m_set.samples;
    if (samples * steps > kMaxProduct)
        samples = kMaxProduct / steps;
    if (m_set.signalPosition > 0 && m_set.signalPosition < steps * samples)
        samples = m_set.signalPosition / steps;
    // & ~1 makes the count even before the clamp. Example: with 100 steps, 2048 samples drop to
    // 655, then to 654.
    samples = std::clamp(samples & ~1, kSamplesMin, kSamplesMax);
    m_set.samples = static_cast<std::uint16_t>(samples);
}

void MeasurementSettingsLogic::moveSamplesSlider(int pos)
{
    pos = std::clamp(pos, kSamplesMin, kSamplesMax);
    m_set.samples = static_cast<std::uint16_t>(pos & ~1);
    limitStepsBySamples();
}

void MeasurementSettingsLogic::moveFrequencySlider(int pos)
{
    pos = std::clamp(pos, kStepsMin, kStepsMax);
    m_set.frequencySteps = static_cast<std::uint16_t>(129 - pos);
    limitSamplesBySteps();
}

void MeasurementSettingsLogic::moveStacksSlider(int pos)
{
    pos = std::clamp(pos, 0, kStacksPosMax);
    m_set.stacks = static_cast<std::uint16_t>(1u << pos);
}

std::string MeasurementSettingsLogic::intervalLabel() const
{
    switch (m_trigger) {
    case TriggerTime: return "Time";
    case TriggerKeyboard: return "Keyboard";
    default: return "Distance";
    }
}

std::string MeasurementSettingsLogic::intervalUnit() const
{
    switch (m_trigger) {
    case TriggerTime: return "s";
    case TriggerKeyboard: return "";
    default: return m_metric ? "m" : "ft";
    }
}

namespace {
// strtod skips leading white space and trailing spaces are allowed. An empty text, other trailing
// characters, inf, nan, zero or a negative value all fail. out is written only on success, so a
// failed edit keeps the old value.
bool parsePositive(const std::string& text, double& out)
{
    const char* b = text.c_str();
    char* e = nullptr;
    const double v = std::strtod(b, &e);
    if (e == b)
        return false;
    while (*e == ' ')
        ++e;
    if (*e != '\0' || !std::isfinite(v) || v <= 0.0)
        return false;
    out = v;
    return true;
}
} // namespace

std::string MeasurementSettingsLogic::fieldText(double v)
{
    char buf[64];
    // Six significant digits, so 1.0/3 shows as "0.333333". This rounding is why an unchanged text
    // is not read back.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

bool MeasurementSettingsLogic::setShownInterval(const std::string& text)
{
    // An unchanged text leaves the edited flag clear, so commit writes the stored value rather
    // than one converted back from feet.
    if (text == shownIntervalText())
        return true;
    if (!parsePositive(text, m_intervalShown))
        return false;
    m_intervalEdited = true;
    return true;
}

bool MeasurementSettingsLogic::setShownSeparation(const std::string& text)
{
    if (text == shownSeparationText())
        return true;
    if (!parsePositive(text, m_separationShown))
        return false;
    m_separationEdited = true;
    return true;
}

void MeasurementSettingsLogic::applyTraceTestResult(int samples, int signalPosition)
{
    // Samples are made even and clamped to 40..2048. The signal position is cut to the 16-bit
    // range.
    m_set.samples = static_cast<std::uint16_t>(std::clamp(samples & ~1, kSamplesMin, kSamplesMax));
    m_set.signalPosition = static_cast<std::uint16_t>(std::clamp(signalPosition, 0, 65535));
}

void MeasurementSettingsLogic::prepareTraceTest(CDELVA_App& app)
{
    CSequenceTables& tables = app.sequences();
    tables.RegroupTable(1, &app.ui());
    tables.RegroupTable(2, &app.ui());
    app.RebuildChannels();
    // The upload is skipped when the app has no unit, but regrouping and rebuilding still happen.
    if (UnitCommander* unit = app.unit())
        tables.SendToControlUnit(*unit, app.channelSlotMap());
}

std::string MeasurementSettingsLogic::testButtonMessage(bool connected)
{
    return connected ? std::string() : std::string("Control Unit is not connected!");
}

void MeasurementSettingsLogic::commit(ParameterSet& target) const
{
    target.samples = m_set.samples;
    target.stacks = m_set.stacks;
    target.signalPosition = m_set.signalPosition;
    if (m_separationEdited)
        target.antennaSeparation = m_metric ? m_separationShown : m_separationShown * kFootInMetres;
    else
        target.antennaSeparation = m_set.antennaSeparation;
    target.frequencySteps = m_set.frequencySteps;
    // An edited interval is multiplied by kFootInMetres only for a non-metric, non-time trigger. A
    // time interval is written as typed.
    if (m_intervalEdited)
        target.interval = feetForInterval() ? m_intervalShown * kFootInMetres : m_intervalShown;
    else
        target.interval = m_set.interval;
}
