// Storage first: CMeaBuf has a member named slots(), which Qt's keyword macro would eat.
#include "CProfileSet.h"

#include "CDELVA_View.h"

#include <QScrollBar>

#include <algorithm>

CDELVA_View::CDELVA_View(DisplayPalette& palette, QWidget* parent) : QWidget(parent), m_palette(palette)
{
    setObjectName(QStringLiteral("RadargramView"));
    setMouseTracking(true);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("RadargramScrollBar"));
    m_scroll->setRange(0, 0);
    m_scroll->hide(); // shown once a profile is reset into the view
    connect(m_scroll, &QScrollBar::actionTriggered, this, &CDELVA_View::onScrollAction);
    connect(m_scroll, &QScrollBar::valueChanged, this, &CDELVA_View::onScrollValue);
    rebuildTitles();
}

CDELVA_View::~CDELVA_View() = default;

void CDELVA_View::setSources(Sources s)
{
    m_src = std::move(s);
    m_picks.setPlacer(m_src.placePick);
    rebuildTitles();
    update();
}

bool CDELVA_View::measuring() const
{
    return m_src.measuring && m_src.measuring();
}

DisplayOptions CDELVA_View::options() const
{
    return m_src.options ? m_src.options() : DisplayOptions{};
}

CProfile* CDELVA_View::displayedProfile() const
{
    CProfileSet* set = m_src.profiles;
    if (!set || !set->isOpen)
        return nullptr;
    const int ch = set->displayedChannel;
    if (ch < 0 || ch >= int(set->profiles.size()) || !set->profiles[std::size_t(ch)])
        return nullptr;
    return set->profiles[std::size_t(ch)].get();
}

ProfileScale CDELVA_View::scale() const
{
    ProfileScale s;
    CProfileSet* set = m_src.profiles;
    if (set && !set->profiles.empty() && set->profiles.front()) {
        const CProfile& p0 = *set->profiles.front();
        s.interval = p0.interval;
        s.frequencySteps = p0.frequencySteps;
        s.systemCalibration = p0.systemCalibration;
    }
    if (const CProfile* p = displayedProfile())
        s.samples = p->samples;
    return s;
}

PlotGeometry CDELVA_View::plotGeometry() const
{
    return PlotGeometry::ForClient(width(), height());
}

// ---------------------------------------------------------------- requests

void CDELVA_View::loadProfile(CProfileSet& set)
{
    m_src.profiles = &set;
    redraw(2);
}

void CDELVA_View::redraw(int type)
{
    if (type == 1) {
        m_state.redrawMode = RedrawFromMemory;
    } else if (type == 2) {
        m_state.firstTrace = 0;
        m_state.verticalOffset = 0;
        reset();
        return;
    }
    update();
}

void CDELVA_View::reset()
{
    const CProfile* p = displayedProfile();
    m_state.redrawMode = ReloadFromFiles;
    m_state.newData = false;
    m_state.drawnTraces = p ? p->tracesStored : 0;
    // A profile reopened shorter than the window shown keeps its end in view.
    const int w = std::max(plotGeometry().width, 0);
    m_state.firstTrace = std::clamp(m_state.firstTrace, 0, std::max(0, m_state.drawnTraces - w));
    m_wasMeasuring = measuring();
    m_window.Invalidate();
    updateScrollBar();
    m_scroll->show();
    rebuildTitles();
    m_rowMapSamples = -1; // rebuilt before the next draw
    syncPicks();
    update();
    emit readoutChanged();
}

void CDELVA_View::newTraces()
{
    if (!measuring()) {
        // Traces handed over while idle come from the stop's storing pass or
        // a reopen (new profile objects, files complete): show the files.
        if (m_wasMeasuring) {
            // The stop stored the last traces: they stay at the right edge.
            const CProfile* p = displayedProfile();
            m_state.firstTrace = std::max(0, (p ? p->tracesStored : 0) - std::max(plotGeometry().width, 0));
        }
        reset();
        return;
    }
    m_wasMeasuring = true;
    m_state.newData = true;
    update();
}

void CDELVA_View::showChannel(int channel)
{
    CProfileSet* set = m_src.profiles;
    if (!set || channel < 0 || channel >= int(set->profiles.size()))
        return;
    set->displayedChannel = channel;
    const CProfile* p = displayedProfile();
    if (!p)
        return;
    const PlotGeometry g = plotGeometry();
    const int w = std::max(g.width, 0);
    const int stored = p->tracesStored;
    if (measuring()) {
        // Every channel's recent traces hold the newest ones: redraw from memory.
        m_state.drawnTraces = stored;
        m_state.firstTrace = std::max(0, stored - w);
        m_state.redrawMode = RedrawFromMemory;
    } else {
        // The last stored trace at the right edge, on a scroll position.
        const ScrollRange r = ScrollRangeFor(stored, w, stored);
        const int first = FirstTraceFor(r.maximum, stored, w);
        // The window reads only what it does not hold.
        m_state.redrawMode = ReloadFromFiles;
        m_state.firstTrace = first;
        m_state.drawnTraces = stored;
    }
    m_rowMapSamples = -1;
    updateScrollBar();
    update();
    emit readoutChanged();
}

bool CDELVA_View::gainUp()
{
    if (!m_palette.GainUp())
        return false;
    redraw(1);
    return true;
}

bool CDELVA_View::gainDown()
{
    if (!m_palette.GainDown())
        return false;
    redraw(1);
    return true;
}

void CDELVA_View::paletteChanged()
{
    redraw(1);
}

void CDELVA_View::optionsChanged()
{
    rebuildTitles();
    update();
    emit readoutChanged();
}

void CDELVA_View::rebuildTitles()
{
    const DisplayOptions o = options();
    m_vTitle = QString::fromStdString(VerticalTitle(o));
    m_hTitle = QString::fromStdString(HorizontalTitle(o));
}

ReadoutTexts CDELVA_View::readout() const
{
    const DisplayOptions o = options();
    const ProfileScale s = scale();
    const PlotGeometry g = plotGeometry();
    ReadoutInput in;
    in.firstTrace = m_state.firstTrace;
    in.drawnTraces = m_state.drawnTraces;
    in.mouseColumn = m_state.mouseColumn;
    in.mouseRow = m_state.mouseRow;
    in.verticalOffset = m_state.verticalOffset;
    in.samples = s.samples;
    in.plotHeight = std::max(g.height, 0);
    in.measuring = measuring();
    in.unitsPerTrace = UnitsPerTrace(s, o);
    in.unitsPerRow = UnitsPerRow(s, o, in.plotHeight);
    return Readout(in, o);
}
