// The plot image: traces read, filtered and painted into the ring of columns.
#include "CProfileSet.h"
#include "CFilterList.h"

#include "CDELVA_View.h"

#include <algorithm>

namespace {
// When the filter list contains this name, drawTraces passes wholeBlock to PlanPaint.
const char* const kWholeBlockFilter = "Delete mean trace";
} // namespace

// ---------------------------------------------------------------- drawing

void CDELVA_View::ensureImage(const PlotGeometry& g)
{
    // A size change reallocates the image, filled with palette entry 63, the same colour
    // drawTraces uses for empty columns. An AppendOnly mode is raised to RedrawFromMemory so the
    // new image is repainted rather than extended.
    if (m_image.width() != g.width || m_image.height() != g.height) {
        m_image.Resize(g.width, g.height, ToPixels(m_palette)[63]);
        if (m_state.redrawMode == AppendOnly)
            m_state.redrawMode = RedrawFromMemory;
    }
    const CProfile* p = displayedProfile();
    const int samples = p ? p->samples : 0;
    // The row map is rebuilt when the sample count changes, or when its length no longer equals
    // the height capped at kMaxRows.
    if (m_rowMapSamples != samples || int(m_rowMap.size()) != std::min(g.height, kMaxRows)) {
        m_rowMap = BuildRowMap(g.height, samples);
        m_rowMapSamples = samples;
    }
}

// Returns false without drawing when no profile is displayed or the geometry is invalid.
bool CDELVA_View::updatePlot()
{
    CProfile* prof = displayedProfile();
    const PlotGeometry g = plotGeometry();
    if (!prof || !g.valid())
        return false;
    ensureImage(g);
    drawTraces(*prof, g, measuring());
    return true;
}

void CDELVA_View::drawTraces(CProfile& p, const PlotGeometry& g, bool meas)
{
    const bool wholeBlock = m_src.filters && m_src.filters->GetSize() > 0 && m_src.filters->Contains(kWholeBlockFilter);
    const int samples = std::max(p.samples, 0);
    PaintPlan plan;
    {
        // The lock is taken only when a windowLock is provided. It covers the scroll advance, the
        // window load and the copy into m_work. Filtering and painting run after it is released,
        // on that copy.
        std::unique_lock<std::mutex> lock;
        if (m_src.windowLock)
            lock = std::unique_lock<std::mutex>(*m_src.windowLock);
        const AdvanceResult a = AdvanceDraw(m_state, meas, p.tracesStored, g.width);
        if (a.scrolled > 0) {
            m_image.Scroll(a.scrolled);
            updateScrollBar();
        }
        if (meas) {
            m_window.Invalidate(); // the storing pass appends to the recent traces
        } else {
            // Only the displayed channel, only what came into view; a window
            // that changed is repainted whole.
            const bool held = m_window.holds(p, m_state.firstTrace, g.width);
            m_tracesRead += m_window.Load(p, m_state.firstTrace, g.width);
            if (!held && m_state.redrawMode == AppendOnly)
                m_state.redrawMode = RedrawFromMemory;
        }
        plan = PlanPaint(m_state, a.newTraces, g.width, int(p.recentTraces.size()), wholeBlock);
        if (plan.paint > 0 && samples > 0) {
            m_work.resize(std::size_t(plan.paint) * std::size_t(samples));
            // Copies the last plan.paint traces of recentTraces. With 200 held and 50 to paint,
            // traces 150 to 199 go into m_work.
            p.CopyWindow(m_work.data(), int(p.recentTraces.size()) - plan.paint, plan.paint);
        }
    }
    const std::uint32_t empty = ToPixels(m_palette)[63];
    // A full repaint first blanks the columns from plan.columns to the width.
    if (plan.full)
        m_image.FillColumns(plan.columns, g.width, empty);
    if (plan.paint <= 0)
        return;
    // With no samples there is nothing to paint, so the new columns are only blanked.
    if (samples == 0) {
        m_image.FillColumns(plan.firstColumn, plan.firstColumn + plan.paint, empty);
        return;
    }
    const std::int16_t* src = m_work.data();
    if (m_src.filters && m_src.filters->GetSize() > 0) {
        MeasureInfo info{};
        info.samples = samples;
        info.traces = plan.paint;
        // The frequency is 1 / (steps * calibration) when both are non-zero; otherwise the stored
        // frequency.
        info.frequency = (p.frequencySteps != 0 && p.systemCalibration != 0)
                             ? 1.0 / (p.frequencySteps * p.systemCalibration)
                             : double(p.frequency);
        info.reserved = 0.0;
        info.antennaSeparation = p.antennaSeparation;
        info.interval = p.interval;
        // Trigger mode 1 gives interval kind 0; any other mode gives 1.
        info.intervalKind = p.triggerMode == 1 ? 0 : 1;
        m_filtered.resize(m_work.size());
        // A list that fails leaves the traces as stored rather than half filtered.
        if (m_src.filters->Apply(m_work.data(), m_filtered.data(), info))
            src = m_filtered.data();
    }
    m_image.PaintTraces(src, plan.paint, samples, plan.firstColumn, m_rowMap, ToPixels(m_palette), m_palette.gain);
}

// Fills out with the trace at one plot column for any channel. Returns false while measuring, for
// a bad or null channel, for a column outside the painted width, or for a profile with no samples.
bool CDELVA_View::traceAt(int channel, int column, std::vector<std::int16_t>& out) const
{
    CProfileSet* set = m_src.profiles;
    const CProfile* shown = displayedProfile();
    if (!shown || measuring() || channel < 0 || channel >= int(set->profiles.size()) || !set->profiles[std::size_t(channel)])
        return false;
    if (column < 0 || column >= m_state.paintedWidth)
        return false;
    const CProfile& p = *set->profiles[std::size_t(channel)];
    if (p.samples <= 0)
        return false;
    std::unique_lock<std::mutex> lock;
    if (m_src.windowLock)
        lock = std::unique_lock<std::mutex>(*m_src.windowLock);
    out.assign(std::size_t(p.samples), 0);
    // The displayed channel is served from its held window. A window that is not held falls
    // through to a file read.
    if (&p == shown && m_window.holds(p, m_state.firstTrace, std::max(plotGeometry().width, 0))) {
        // A column past the traces held (near the end of the profile) has no trace.
        if (column >= int(p.recentTraces.size()))
            return false;
        p.CopyWindow(out.data(), column, 1);
        return true;
    }
    // Another channel: its trace at that column, straight from its file.
    return p.ReadTraces(m_state.firstTrace + column, 1, out.data()) == 1;
}
