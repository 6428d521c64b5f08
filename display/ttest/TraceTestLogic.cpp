#include "TraceTestLogic.h"

#include "MeasurementUi.h"
#include "TraceSearch.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kMinSamples = 40;
constexpr int kMaxSamples = TraceTestBuffers::kSamples;

// A pass counts only when the searched channel itself brought a whole window:
// a unit that fires fewer channels would otherwise leave an older pass's
// samples to be analysed again.
bool received(int result, const TraceTestBuffers& b, int channel)
{
    return result == 0 && b.counts[std::size_t(channel)] == tracesearch::kWindow;
}
} // namespace

TraceTestLogic::TraceTestLogic(TraceAcquirer& unit, MeasurementUi& ui, int appChannels)
    : m_unit(unit), m_ui(ui), m_appChannels(appChannels)
{
}

int TraceTestLogic::searchChannelLimit() const
{
    // The test keeps traces of 32 channels; a hand-edited configuration with
    // more cannot be searched beyond them.
    return std::min(m_appChannels, TraceTestBuffers::kChannels);
}

void TraceTestLogic::open(int samples, int stacks, int signalPosition, int steps)
{
    m_set = ParameterSet{};
    m_set.samples = std::uint16_t(samples);
    m_set.stacks = std::uint16_t(stacks);
    m_set.signalPosition = std::uint16_t(signalPosition);
    m_set.frequencySteps = std::uint16_t(steps);
    m_signalPosition = m_set.signalPosition;
    m_samples = m_set.samples;
    m_steps = m_set.frequencySteps;
    m_resampling = false;
    m_searchChannel = 1;
    validateSignalPosition(false);
}

void TraceTestLogic::validateSignalPosition(bool ask)
{
    const int steps = std::max(m_steps, 1);
    m_signalPosition = std::max(m_signalPosition, 0);
    if (m_signalPosition < steps * m_samples) {
        if (ask && m_ui.question(kLowPositionText, kLowPositionQuestion)) {
            // Fewer samples, still an even count the unit takes; a position
            // too low even for the fewest samples is raised instead.
            m_samples = std::clamp((m_signalPosition / steps) & ~1, kMinSamples, kMaxSamples);
            if (m_signalPosition < steps * m_samples)
                m_signalPosition = steps * m_samples;
        } else {
            m_signalPosition = steps * m_samples;
        }
    }
    m_signalPosition = std::min(m_signalPosition, tracesearch::kMaxPosition);
    m_set.samples = std::uint16_t(m_samples);
    m_set.signalPosition = std::uint16_t(m_signalPosition);
    if (valuesChanged)
        valuesChanged();
    runAll();
}

void TraceTestLogic::readControls(const Controls& c)
{
    m_resampling = c.resampling;
    m_searchChannel = c.searchChannel;
    m_signalPosition = c.signalPosition;
}

void TraceTestLogic::runAll()
{
    m_lastResult = m_unit.RunTest(m_set, -1, m_traces);
    if (tracesChanged)
        tracesChanged();
}

void TraceTestLogic::test(const Controls& c)
{
    // A position typed into the edit box is not sent: the tests use the
    // working set, which only validation changes.
    readControls(c);
    runAll();
}

void TraceTestLogic::slider(int position)
{
    m_signalPosition = position;
    validateSignalPosition(false);
}

void TraceTestLogic::search(const Controls& c)
{
    using namespace tracesearch;
    readControls(c);
    const int limit = searchChannelLimit();
    if (m_searchChannel < 1 || m_searchChannel > limit) {
        char text[128];
        std::snprintf(text, sizeof text, "%s 1 - %d.", "Channel number can be only between", limit);
        m_ui.errorBox(text, "Error");
        return;
    }
    const int ch = m_searchChannel - 1;

    ParameterSet p;
    p.samples = kWindow;
    p.stacks = kStacks;
    p.frequencySteps = kCoarseSteps;
    CoarseBest best;
    for (int pass = 0; pass < kCoarsePasses; ++pass) {
        p.signalPosition = std::uint16_t(coarsePosition(pass));
        if (received(m_unit.RunTest(p, ch, m_search), m_search, ch))
            scanCoarse(m_search.channel(ch), pass * kWindow, best);
    }

    const int d = fineStart(best.b);
    p.signalPosition = std::uint16_t(d);
    p.frequencySteps = kFineSteps;
    p.samples = kWindow;
    if (received(m_unit.RunTest(p, ch, m_search), m_search, ch))
        m_signalPosition = signalPositionFor(d, m_set.frequencySteps, onsetIndex(m_search.channel(ch), kWindow));
    validateSignalPosition(true);
}
