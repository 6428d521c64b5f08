/*
 * Paints the toolbar value panes as widgets laid over line edits. CEdit_Font is the base: it
 * becomes a child of the field, filters the field's resize events to keep covering it, and
 * supplies bold fonts hinted to a typewriter style. CDPosition polls its inputs callback every 300
 * ms while shown, lets PositionPaneLogic decide whether anything changed, and paints from the
 * cached Paint. CMPosition and CWorkload repaint only when setValue is called, using
 * measurementPaneText and workloadSegmentColour.
 */
#include "PositionPanes.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

QColor paneColour(PaneColour c)
{
    switch (c) {
    case PaneColour::Black: return Qt::black;
    case PaneColour::Red: return QColor(220, 0, 0);
    case PaneColour::Green: return QColor(0, 170, 0);
    case PaneColour::Yellow: return QColor(230, 200, 0);
    case PaneColour::Grey: return QColor(160, 160, 160);
    }
    // Reached only for a value outside the listed enumerators, which falls back to black.
    return Qt::black;
}

CEdit_Font::CEdit_Font(QLineEdit* field) : QWidget(field)
{
    // The field is both the parent and the filtered object, so the overlay follows its size.
    field->installEventFilter(this);
    setGeometry(field->rect());
    show();
}

bool CEdit_Font::eventFilter(QObject* o, QEvent* e)
{
    if (o == parent() && e->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget*>(o)->rect());
    // Returning false lets the field handle every event as usual.
    return false;
}

QFont CEdit_Font::labelFont() const
{
    QFont f;
    f.setBold(true);
    f.setPixelSize(12);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QFont CEdit_Font::valueFont() const
{
    QFont f = labelFont();
    f.setPixelSize(23);
    return f;
}

// ---------------------------------------------------------------- CDPosition

CDPosition::CDPosition(QLineEdit* field) : CEdit_Font(field), m_timer(new QTimer(this))
{
    m_timer->setInterval(300);
    connect(m_timer, &QTimer::timeout, this, &CDPosition::tickNow);
    // The first picture is the logic's paint for no GPS, no total station and metric units, so
    // something is drawn before the first tick.
    m_paint = m_logic.paint(false, false, true);
}

void CDPosition::showPane()
{
    // The field is shown too, because a hidden parent would also hide the pane.
    parentWidget()->show();
    show();
    m_timer->start();
}

void CDPosition::hidePane()
{
    m_timer->stop();
    // Only the pane is hidden; the field beneath stays as it is.
    hide();
}

void CDPosition::tickNow()
{
    // Without an inputs callback, a default-constructed Inputs is used.
    const PositionPaneLogic::Inputs in = inputs ? inputs() : PositionPaneLogic::Inputs{};
    // The pane repaints only when tick reports a change, not on every 300 ms timeout.
    if (m_logic.tick(in)) {
        m_paint = m_logic.paint(in.gps, in.ts, in.metric);
        update();
    }
}

void CDPosition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::black);
    // The height is capped at 26 pixels; a 20-pixel-high pane gives h = 17.
    const int top = 3, h = std::min(26, r.height() - top);
    // A 40-pixel fix box is kept free on the right only when drawFix is set.
    const int fixW = m_paint.drawFix ? 40 : 0;
    const QRect label(r.left(), top, 30, h);
    // The value area starts right after the 30-pixel label and leaves 50 pixels on the right. A
    // 200-wide pane gives x 30 and width 120; narrow panes clamp the width to 0.
    const QRect value(label.right() + 1, top, std::max(0, r.width() - 30 - 50), h);
    const QColor bg = paneColour(m_paint.labelBackground);
    // The coloured background spans the label and value but stops where the fix box begins.
    p.fillRect(QRect(r.left(), top, r.width() - fixW, h), bg);
    p.setPen(Qt::white);
    p.setFont(labelFont());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_paint.label));
    p.setFont(valueFont());
    p.drawText(value, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(m_paint.value));
    if (m_paint.drawFix) {
        const QRect fix(r.right() - fixW + 1, top, fixW, h);
        p.fillRect(fix, paneColour(m_paint.fixBackground));
        p.drawText(fix, Qt::AlignCenter, QString::fromStdString(m_paint.fix));
    }
}

// ---------------------------------------------------------------- CMPosition

CMPosition::CMPosition(QLineEdit* field) : CEdit_Font(field) {}

void CMPosition::setValue(float v, bool timeTrigger, bool metric)
{
    m_text = measurementPaneText(timeTrigger, v, metric);
    update();
}

void CMPosition::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::black);
    p.setPen(Qt::white);
    p.setFont(labelFont());
    p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_text.label));
    p.setFont(valueFont());
    p.drawText(r.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(m_text.value));
}

// ---------------------------------------------------------------- CWorkload

CWorkload::CWorkload(QLineEdit* field) : CEdit_Font(field) {}

void CWorkload::setValue(float v)
{
    m_value = v;
    update();
}

void CWorkload::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::white);
    // The width is fractional, so the segments share the inner rect exactly, with no leftover
    // pixels.
    const double w = double(r.width()) / kWorkloadSegments;
    for (int i = 0; i < kWorkloadSegments; ++i) {
        const QRectF seg(r.left() + i * w, r.top(), w, r.height());
        p.setPen(Qt::black);
        p.setBrush(paneColour(workloadSegmentColour(m_value, i)));
        // The half-pixel inset keeps each 1-pixel outline inside its own segment.
        p.drawRect(seg.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
