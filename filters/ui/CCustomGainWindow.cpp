/*
 * Qt widget around a CCustomGainEditor. It turns mouse press, drag and release into editor calls
 * and repaints whenever the editor reports a change. The curve is drawn as a polyline with a
 * square at each point, and the selected point is filled. valuePicked follows every keyboard
 * command and every release the editor accepts; after SetValues it is queued.
 */
#include "CCustomGainWindow.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

CCustomGainWindow::CCustomGainWindow(QWidget* parent) : QWidget(parent)
{
    // StrongFocus lets click or Tab give the widget keyboard focus; focus changes repaint it.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(60, 120);
}

void CCustomGainWindow::SetValues(const std::vector<float>& values)
{
    m_editor.SetValues(values);
    update();
    // Queued, so the signal is delivered from the event loop after SetValues has returned, not
    // during the call.
    QMetaObject::invokeMethod(this, &CCustomGainWindow::valuePicked, Qt::QueuedConnection);
}

void CCustomGainWindow::Command(CCustomGainEditor::Command cmd)
{
    m_editor.Apply(cmd);
    update();
    emit valuePicked();
}

void CCustomGainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const auto& v = m_editor.Values();
    if (v.empty())
        return;
    const QColor ink = palette().color(QPalette::Text);
    QPolygon line(static_cast<int>(v.size()));
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        int x = 0, y = 0;
        m_editor.PointAt(i, width(), height(), x, y);
        line[i] = QPoint(x, y);
    }
    p.setPen(ink);
    p.drawPolyline(line);
    for (int i = 0; i < line.size(); ++i) {
        // A 7×7 square centred on the point. drawRect with a pen covers one extra pixel on each
        // axis, so the outline is shrunk by one to match the filled square.
        const QRect square(line[i].x() - 3, line[i].y() - 3, 7, 7);
        if (i == m_editor.Selected())
            p.fillRect(square, ink);
        else
            p.drawRect(square.adjusted(0, 0, -1, -1));
    }
}

void CCustomGainWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    // Repaints only when Press reports a change.
    if (m_editor.Press(pt.x(), pt.y(), width(), height()))
        update();
}

void CCustomGainWindow::mouseMoveEvent(QMouseEvent* e)
{
    // Without mouse tracking, move events arrive only while a button is held. Drag is given only
    // the x coordinate and the width.
    if (m_editor.Drag(e->position().toPoint().x(), width()))
        update();
}

void CCustomGainWindow::mouseReleaseEvent(QMouseEvent* e)
{
    // valuePicked fires only when the editor's Release reports a change.
    if (e->button() == Qt::LeftButton && m_editor.Release()) {
        update();
        emit valuePicked();
    }
}
