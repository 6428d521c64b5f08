/*
 * Paints one trace as a polyline with time running downward. Three subclasses draw a marker over
 * it and let the operator drag that marker: a DC window band, symmetric threshold lines and a time
 * gain start line. Each drag goes press, move, release; m_down lets only a left press inside the
 * window start one, and the release emits valuePicked. The marker is painted before the trace, so
 * the trace lies on top.
 */
#include "CTraceWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <cmath>

CTraceWindow::CTraceWindow(QWidget* parent) : QWidget(parent)
{
    // Marks the widget as painting every pixel itself, which paintEvent does by filling the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 80);
}

void CTraceWindow::Update(const float* trace, int count)
{
    m_trace = trace;
    // A null trace forces count 0, so paint draws only the background and marker. No repaint is
    // scheduled here.
    m_count = trace ? count : 0;
}

void CTraceWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    DrawMarker(p);
    if (!m_trace || m_count <= 0)
        return;
    const int w = width(), h = height();
    QPolygon line(m_count);
    for (int i = 0; i < m_count; ++i)
        line[i] = QPoint(CTracePlot::X(m_trace[i], w), CTracePlot::Y(i, h, m_count));
    p.setPen(palette().color(QPalette::Text));
    p.drawPolyline(line);
}

void CDCTraceWindow::SetWindow(int start, int end)
{
    m_pick.start = start;
    m_pick.end = end;
    update();
}

void CDCTraceWindow::DrawMarker(QPainter& p)
{
    // Start and end may come in either order: the band runs from the smaller to the larger, and it
    // is at least 1 pixel high so an empty window still shows.
    const int a = YOf(std::min(m_pick.start, m_pick.end)), b = YOf(std::max(m_pick.start, m_pick.end));
    p.fillRect(QRect(0, a, width(), std::max(b - a, 1)), MarkerColour());
}

void CDCTraceWindow::mousePressEvent(QMouseEvent* e)
{
    // With no samples there is nothing to map y onto, so no drag starts.
    if (e->button() != Qt::LeftButton || Count() <= 0)
        return;
    m_down = true;
    m_pick.Down(SampleAtY(e->position().toPoint().y()));
    update();
}

void CDCTraceWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_down)
        return;
    m_pick.Move(SampleAtY(e->position().toPoint().y()));
    update();
}

void CDCTraceWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_down || e->button() != Qt::LeftButton)
        return;
    m_down = false;
    // DCPick turns the finished drag into one value, given the sample count.
    const uint32_t v = m_pick.Up(Count());
    update();
    emit valuePicked(v);
}

void CThresholdTraceWindow::SetLevel(float level)
{
    m_pick.level = level;
    update();
}

void CThresholdTraceWindow::DrawMarker(QPainter& p)
{
    p.setPen(MarkerColour());
    // The level is truncated toward zero and drawn at both +l and -l; for example, 12.7 gives
    // lines at 12 and -12.
    const float l = std::trunc(m_pick.level);
    for (float v : {l, -l}) {
        const int x = CTracePlot::X(v, width());
        p.drawLine(x, 0, x, height());
    }
}

void CThresholdTraceWindow::mousePressEvent(QMouseEvent* e)
{
    // This drag has no sample-count check, because the pick works from x and the width.
    if (e->button() != Qt::LeftButton)
        return;
    m_down = true;
    m_pick.Down(e->position().toPoint().x(), width());
    update();
}

void CThresholdTraceWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_down)
        return;
    m_pick.Move(e->position().toPoint().x(), width());
    update();
}

void CThresholdTraceWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_down || e->button() != Qt::LeftButton)
        return;
    m_down = false;
    const uint32_t v = m_pick.Up(e->position().toPoint().x(), width());
    update();
    emit valuePicked(v);
}

void CTimeGainTraceWindow::SetStart(int start)
{
    m_start = start;
    update();
}

void CTimeGainTraceWindow::DrawMarker(QPainter& p)
{
    p.setPen(MarkerColour());
    const int y = YOf(m_start);
    p.drawLine(0, y, width(), y);
}

void CTimeGainTraceWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || Count() <= 0)
        return;
    m_down = true;
    m_start = SampleAtY(e->position().toPoint().y());
    update();
}

void CTimeGainTraceWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_down)
        return;
    m_start = SampleAtY(e->position().toPoint().y());
    update();
}

void CTimeGainTraceWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_down || e->button() != Qt::LeftButton)
        return;
    m_down = false;
    // The release emits the last start sample set by press or move; the release position itself is
    // not mapped.
    emit valuePicked(static_cast<uint32_t>(m_start));
}
