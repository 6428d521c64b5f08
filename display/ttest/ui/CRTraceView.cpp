/*
 * Paints one cell per channel of the open profile set, choosing each channel's trace by mode.
 * While measuring, it takes the newest recent trace. While idle, it takes the trace that the
 * lookup returns for the mouse column or, without a lookup, the recent trace at that column. Each
 * setter stores its input and schedules a repaint.
 */
#include "CRTraceView.h"

#include "CProfileSet.h"

#include <QPainter>

using namespace tracecells;

CRTraceView::CRTraceView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TraceView"));
    // The frame fills the whole widget with white, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(60);
}

void CRTraceView::setSource(Source s)
{
    m_source = std::move(s);
    update();
}

void CRTraceView::setTraceLookup(std::function<bool(int, int, std::vector<std::int16_t>&)> f)
{
    m_traceAt = std::move(f);
    update();
}

void CRTraceView::setMouse(int column, int row, int plotHeight)
{
    m_mouseColumn = column;
    m_mouseRow = row;
    m_plotHeight = plotHeight;
    update();
}

void CRTraceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CProfileSet* set = m_source.profiles;
    // With no set, or a closed one, there are zero channels: only the frame of kMinCells empty
    // cells is drawn.
    const int channels = (set && set->isOpen) ? int(set->profiles.size()) : 0;
    const CellLayout l = layoutCells(0, 0, width(), height(), channels);
    TraceCellPainter::drawFrame(p, l);
    if (!l.drawable || l.cellWidth <= 0 || l.cellHeight <= 0)
        return;
    const bool measuring = m_source.measuring && m_source.measuring();
    for (int i = 0; i < channels; ++i) {
        CProfile& prof = *set->profiles[std::size_t(i)];
        int dc = 0;
        if (!measuring && m_traceAt) {
            // When the lookup has no trace for this column, the channel's cell stays blank.
            if (!m_traceAt(i, m_mouseColumn, m_trace))
                continue;
            const int n = std::min(prof.samples, int(m_trace.size()));
            m_painter.begin(l);
            m_painter.curve(m_trace.data(), n, false);
            dc = dcValue(m_trace.data(), n);
        } else {
            // An empty unique_lock when no lock is given. Otherwise the lock is held until the end
            // of this block, covering both the index lookup and the drawing from t's data.
            std::unique_lock<std::mutex> lock;
            if (m_source.windowLock)
                lock = std::unique_lock(*m_source.windowLock);
            const auto at = traceViewIndex(measuring, prof.recentTraces.size(), m_mouseColumn);
            if (!at)
                continue;
            const CTrace& t = prof.recentTraces[*at];
            // A trace shorter than the channel's sample count is drawn as far as it goes.
            const int n = std::min(prof.samples, t.samples);
            m_painter.begin(l);
            m_painter.curve(t.data(), n, false);
            dc = dcValue(t.data(), n);
        }
        const std::string name = m_source.channelName ? m_source.channelName(i) : std::string();
        m_painter.texts(QString::fromStdString(name), dc);
        // The cross uses the channel's sample count and is never resampled, matching the curve
        // drawn with resampling off.
        m_painter.cross(mouseCross(measuring, prof.samples, m_mouseRow, m_plotHeight, l.cellWidth, l.cellHeight));
        m_painter.end(p, l, i);
    }
}
