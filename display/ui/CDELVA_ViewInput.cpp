// The view's scroll bar, size and mouse: what moves the window of traces shown
// and the read-out under the pointer.
#include "CProfileSet.h"

#include "CDELVA_View.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int kLeft = PlotGeometry::kLeft;
constexpr int kTop = PlotGeometry::kTop;
} // namespace

// ---------------------------------------------------------------- scrolling

void CDELVA_View::updateScrollBar()
{
    const CProfile* p = displayedProfile();
    const PlotGeometry g = plotGeometry();
    const ScrollRange r = ScrollRangeFor(p ? p->tracesStored : 0, std::max(g.width, 0), m_state.firstTrace);
    // While this flag is set, onScrollValue ignores the valueChanged signals these setters raise,
    // so rebuilding the bar never moves the traces shown.
    m_updatingScroll = true;
    m_scroll->setRange(0, r.maximum);
    // The page step is kept at one or more even when the range gives a page of zero.
    m_scroll->setPageStep(std::max(1, r.page));
    m_scroll->setSingleStep(5);
    m_scroll->setValue(r.position);
    m_updatingScroll = false;
}

void CDELVA_View::onScrollAction(int action)
{
    const CProfile* p = displayedProfile();
    // With no profile, or while measuring, the thumb snaps back to the current value, so the
    // operator cannot scroll.
    if (!p || measuring()) {
        m_scroll->setSliderPosition(m_scroll->value());
        return;
    }
    const PlotGeometry g = plotGeometry();
    const ScrollRange r = ScrollRangeFor(p->tracesStored, std::max(g.width, 0), m_state.firstTrace);
    ScrollAction a;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: a = ScrollAction::LineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: a = ScrollAction::LineRight; break;
    case QAbstractSlider::SliderPageStepSub: a = ScrollAction::PageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: a = ScrollAction::PageRight; break;
    case QAbstractSlider::SliderMove: a = ScrollAction::Thumb; break;
    // Home and End jump straight to the ends of the range, bypassing ScrollTo.
    case QAbstractSlider::SliderToMinimum:
        m_scroll->setSliderPosition(0);
        return;
    case QAbstractSlider::SliderToMaximum:
        m_scroll->setSliderPosition(r.maximum);
        return;
    default: return;
    }
    // ScrollTo works out the new thumb position from the range, the painted width and the current
    // position; onScrollValue then turns the resulting value into a first trace.
    m_scroll->setSliderPosition(ScrollTo(r, a, m_state.paintedWidth, m_scroll->sliderPosition()));
}

void CDELVA_View::onScrollValue(int value)
{
    if (m_updatingScroll)
        return;
    const CProfile* p = displayedProfile();
    if (!p || measuring()) {
        updateScrollBar();
        return;
    }
    // The scroll value, trace count and plot width give the first trace; if it equals the one
    // shown, nothing is reloaded or repainted.
    const int first = FirstTraceFor(value, p->tracesStored, std::max(plotGeometry().width, 0));
    if (first == m_state.firstTrace)
        return;
    m_state.firstTrace = first;
    // The next paint reads the newly visible traces from the channel file.
    m_state.redrawMode = ReloadFromFiles;
    update();
    emit readoutChanged();
}

// ---------------------------------------------------------------- events

void CDELVA_View::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(0, height() - PlotGeometry::kScrollBarHeight, width(), PlotGeometry::kScrollBarHeight);
    // The old image no longer matches the plot size, so it is dropped and rebuilt, together with
    // the row map, before the next draw.
    m_image = RadargramImage();
    m_rowMapSamples = -1;
    // Appending would only add columns to an image that no longer exists, so a full redraw is
    // chosen instead: from memory while measuring, from the files otherwise.
    if (m_state.redrawMode == AppendOnly)
        m_state.redrawMode = measuring() ? RedrawFromMemory : ReloadFromFiles;
    updateScrollBar();
}

void CDELVA_View::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    // A held pick follows the pointer even where the read-out update below is skipped.
    if (m_dragged)
        dragTo(e->position().toPoint());
    if (measuring() || !displayedProfile())
        return;
    const PlotGeometry g = plotGeometry();
    const QPoint pos = e->position().toPoint();
    const int x = pos.x() - kLeft, y = pos.y() - kTop;
    // Outside the plot, the last column and row are kept, so the read-out stays on the last trace
    // the pointer was over; a pointer at x = kLeft + 3 gives column 3.
    if (!g.valid() || x < 0 || y < 0 || x >= g.width || y >= g.height)
        return;
    m_state.mouseColumn = x;
    m_state.mouseRow = y;
    emit plotMouseMoved(x, y);
    emit readoutChanged();
}
