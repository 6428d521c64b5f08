/*
 * Draws the array plan and wraps it in a group box with spin boxes for the antenna offsets. On
 * each paint the view works out a metre extent from the channels and the antenna, fits it into the
 * widget with one scale, and draws the travel arrow, the swath lines, the channel dots, the
 * reference cross and the antenna triangle. ArrayGeometryBox keeps the geometry it was built with.
 * Each spin box edit hands the plan a copy of that geometry carrying the new offsets, so the
 * original stays as the base for settings() and changed(). The gap box is only set and read by
 * callers and does not change the plan.
 */
#include "ArrayPlanView.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kMargin = 22;
const QColor kChannel(0, 90, 200);
const QColor kOuter(200, 40, 0);
const QColor kAntenna(0, 150, 60);

// Metres shown: the channels, the reference point and the antenna, with room.
struct Extent {
    // These starting values set a minimum extent of 1 m across and 0.6 m fore and aft. A plan with
    // no channels and the antenna at the reference point therefore still has a nonzero span, and
    // toWidget never divides by zero.
    double left = -0.5, right = 0.5, back = -0.3, front = 0.3;
};

Extent extentOf(const ArrayGeometry& g)
{
    Extent e;
    const auto take = [&](double r, double f) {
        e.left = std::min(e.left, r);
        e.right = std::max(e.right, r);
        e.back = std::min(e.back, f);
        e.front = std::max(e.front, f);
    };
    for (const ChannelPlace& c : g.channels())
        take(c.right, c.forward);
    take(g.settings().antennaRight, g.settings().antennaForward);
    // The padding is a share of each span. With the default extent, the 1 m width gains 0.08 m on
    // each side (left -0.58, right 0.58) and the 0.6 m depth gains 0.09 m (back -0.39, front
    // 0.39).
    const double padX = (e.right - e.left) * 0.08, padY = (e.front - e.back) * 0.15;
    e.left -= padX;
    e.right += padX;
    e.back -= padY;
    e.front += padY;
    return e;
}
} // namespace

ArrayPlanView::ArrayPlanView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ArrayPlan"));
    setMinimumSize(240, 150);
}

void ArrayPlanView::setGeometry(const ArrayGeometry& g)
{
    m_geometry = g;
    update();
}

QPointF ArrayPlanView::toWidget(double right, double forward) const
{
    // The extent is recomputed on every call, so each point drawn in paintEvent repeats the walk
    // over all channels.
    const Extent e = extentOf(m_geometry);
    const double w = width() - 2.0 * kMargin, h = height() - 2.0 * kMargin;
    // One scale for both directions, so the plan is not distorted.
    const double s = std::min(w / (e.right - e.left), h / (e.front - e.back));
    const double cx = kMargin + w / 2, cy = kMargin + h / 2;
    // The centre of the extent lands on the centre of the drawable area. Forward is subtracted
    // because widget y grows downward, which puts travel upward.
    return {cx + (right - (e.left + e.right) / 2) * s, cy - (forward - (e.back + e.front) / 2) * s};
}

void ArrayPlanView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);

    // Direction of travel.
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    const QPointF a(12, height() - 14.0), b(12, height() - 44.0);
    p.drawLine(a, b);
    p.drawLine(b, b + QPointF(-4, 7));
    p.drawLine(b, b + QPointF(4, 7));
    p.drawText(QPointF(20, height() - 30.0), QStringLiteral("travel"));

    // The swath between the outermost midpoints.
    const auto& ch = m_geometry.channels();
    if (!ch.empty()) {
        // Only the x of these points is used. The swath edges are drawn as full-height vertical
        // lines at the leftmost and rightmost right offsets.
        const QPointF l = toWidget(m_geometry.leftmost(), 0), r = toWidget(m_geometry.rightmost(), 0);
        p.setPen(QPen(QColor(0, 90, 200, 90), 1, Qt::DashLine));
        p.drawLine(QPointF(l.x(), kMargin / 2.0), QPointF(l.x(), height() - kMargin / 2.0));
        p.drawLine(QPointF(r.x(), kMargin / 2.0), QPointF(r.x(), height() - kMargin / 2.0));
        p.drawText(QRectF(l.x(), 2, r.x() - l.x(), 14), Qt::AlignCenter,
                   QStringLiteral("swath %1 m").arg(m_geometry.swathWidth(), 0, 'f', 3));
    }
    for (const ChannelPlace& c : ch) {
        // A channel counts as outer when its right offset equals leftmost() or rightmost()
        // exactly. Every channel sharing an outermost offset gets the stronger colour.
        const bool outer = c.right == m_geometry.leftmost() || c.right == m_geometry.rightmost();
        p.setPen(Qt::NoPen);
        p.setBrush(outer ? kOuter : kChannel);
        p.drawEllipse(toWidget(c.right, c.forward), 3.2, 3.2);
    }

    // The reference point and the antenna or prism.
    const QPointF ref = toWidget(0, 0);
    p.setPen(QPen(Qt::black, 1.2));
    p.drawLine(ref - QPointF(6, 0), ref + QPointF(6, 0));
    p.drawLine(ref - QPointF(0, 6), ref + QPointF(0, 6));
    const ArrayGeometrySettings& s = m_geometry.settings();
    const QPointF ant = toWidget(s.antennaRight, s.antennaForward);
    p.setPen(QPen(kAntenna.darker(130), 1.5));
    p.setBrush(kAntenna);
    QPolygonF tri;
    tri << ant + QPointF(0, -7) << ant + QPointF(6, 5) << ant + QPointF(-6, 5);
    p.drawPolygon(tri);
    p.setPen(Qt::black);
    const QString label = QStringLiteral("antenna, up %1 m").arg(s.antennaUp, 0, 'f', 2);
    // The label on the side with room.
    const double lw = p.fontMetrics().horizontalAdvance(label);
    // When the antenna is in the right half, the label is measured and placed so that it ends 10
    // px left of the triangle. Otherwise it starts 10 px to its right.
    p.drawText(ant.x() > width() / 2.0 ? ant + QPointF(-10 - lw, 4) : ant + QPointF(10, 4), label);
    if (ch.empty())
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No channels configured"));
}

ArrayGeometryBox::ArrayGeometryBox(const ArrayGeometry& g, QWidget* parent)
    : QGroupBox(QStringLiteral("Array geometry (seen from above)"), parent), m_original(g)
{
    setObjectName(QStringLiteral("ArrayGeometry"));
    auto* h = new QHBoxLayout(this);
    // The plan is created without a parent. Adding it to the layout installed on this box gives it
    // this box as parent.
    m_plan = new ArrayPlanView;
    m_plan->setGeometry(g);
    h->addWidget(m_plan, 1);
    auto* f = new QFormLayout;
    const auto box = [&](double v, const QString& tip) {
        auto* b = new QDoubleSpinBox;
        b->setRange(-50, 50);
        b->setDecimals(3);
        b->setSingleStep(0.05);
        b->setSuffix(QStringLiteral(" m"));
        b->setValue(v);
        b->setToolTip(tip);
        // Every value change of an offset box rebuilds the plan through edited().
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] { edited(); });
        return b;
    };
    const ArrayGeometrySettings& s = g.settings();
    m_forward = box(s.antennaForward, QStringLiteral("Antenna or prism ahead of the array's reference point"));
    m_right = box(s.antennaRight, QStringLiteral("Antenna or prism right of the array's reference point"));
    m_up = box(s.antennaUp, QStringLiteral("Antenna or prism above the array's reference point"));
    f->addRow(QStringLiteral("Antenna forward"), m_forward);
    f->addRow(QStringLiteral("Antenna right"), m_right);
    f->addRow(QStringLiteral("Antenna up"), m_up);
    m_gap = new QDoubleSpinBox;
    m_gap->setRange(0, 10);
    m_gap->setDecimals(3);
    m_gap->setSingleStep(0.025);
    m_gap->setSuffix(QStringLiteral(" m"));
    // The special text replaces the minimum, 0, which callers read as one channel spacing.
    m_gap->setSpecialValueText(QStringLiteral("one channel spacing"));
    m_gap->setToolTip(QStringLiteral("The map outlines gaps between swaths wider than this"));
    f->addRow(QStringLiteral("Map gaps above"), m_gap);
    h->addLayout(f);
}

ArrayGeometrySettings ArrayGeometryBox::settings() const
{
    // The copy starts from the original settings, so every field other than the three offsets
    // passes through unchanged.
    ArrayGeometrySettings s = m_original.settings();
    s.antennaForward = m_forward->value();
    s.antennaRight = m_right->value();
    s.antennaUp = m_up->value();
    return s;
}

void ArrayGeometryBox::setGapWidth(double metres) { m_gap->setValue(metres); }

double ArrayGeometryBox::gapWidth() const { return m_gap->value(); }

void ArrayGeometryBox::edited()
{
    const ArrayGeometrySettings s = settings();
    // The plan gets the original channels with the edited antenna offsets. m_original itself is
    // never modified.
    m_plan->setGeometry(m_original.withAntenna(s.antennaForward, s.antennaRight, s.antennaUp));
}
