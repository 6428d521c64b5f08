/*
 * Paints a time gain table as a black polyline, with the sample index running down the height and
 * the gain across the width through CTracePlot. The table is borrowed, so its owner must keep it
 * alive until the next SetCurve.
 */
#include "CTimeGainWindow.h"

#include "CTracePlot.h"

#include <QPainter>
#include <QPolygon>

CTimeGainWindow::CTimeGainWindow(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(60, 80);
}

void CTimeGainWindow::SetCurve(const float* table, int count)
{
    m_table = table;
    m_count = table ? count : 0;
    update();
}

void CTimeGainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    if (m_count <= 0)
        return;
    QPolygon line(m_count);
    for (int i = 0; i < m_count; ++i)
        line[i] = QPoint(CTracePlot::GainX(m_table[i], width()), CTracePlot::Y(i, height(), m_count));
    p.setPen(Qt::black);
    p.drawPolyline(line);
}
