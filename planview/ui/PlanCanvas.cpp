/*
 * Draws a PlanViewSnapshot. setSnapshot stores it, rebuilds the colour-mapped image from its
 * raster, and refits the view when the raster's extent changed. The fit (m_west, m_north, m_mpp)
 * is the single ground-to-pixel mapping used by painting, the mouse handlers and the pick layer
 * above. Painting stacks the tiles, the mosaic image, the swath outlines, the array arrow and a
 * scale bar. A mouse move reports the ground point and its cell value, and a left release reports
 * the nearest sampled trace.
 */
#include "PlanCanvas.h"

#include "PlanTileLayer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

PlanCanvas::PlanCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlanCanvas"));
    setMouseTracking(true);
    setMinimumSize(320, 240);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(p);
    // The default is a grey ramp with equal R, G and B, rising from 0 to 252 in steps of 4.
    for (int i = 0; i < 64; ++i)
        m_colours[std::size_t(i)] = std::uint32_t(i * 0x040404);
}

void PlanCanvas::setColours(const std::array<std::uint32_t, 64>& colours)
{
    m_colours = colours;
    rebuildImage();
    update();
}

void PlanCanvas::setTileLayer(PlanTileLayer* layer)
{
    m_tiles = layer;
    connect(layer, &PlanTileLayer::changed, this, qOverload<>(&QWidget::update));
    update();
}

void PlanCanvas::setSnapshot(PlanViewSnapshot s)
{
    // Before the first fit, sameExtent is false, so the first snapshot always fits. Later ones
    // refit only when the raster's origin or size changes.
    const bool sameExtent = m_fitted && s.raster.originEast == m_snap.raster.originEast &&
                            s.raster.originNorth == m_snap.raster.originNorth && s.raster.width == m_snap.raster.width &&
                            s.raster.height == m_snap.raster.height;
    m_snap = std::move(s);
    rebuildImage();
    if (!sameExtent)
        fit();
    update();
}

void PlanCanvas::rebuildImage()
{
    const SliceRaster& r = m_snap.raster;
    if (r.width <= 0 || r.height <= 0) {
        m_image = QImage();
        return;
    }
    m_image = QImage(r.width, r.height, QImage::Format_ARGB32);
    const float low = m_snap.scale.low, span = m_snap.scale.high - m_snap.scale.low;
    for (int y = 0; y < r.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < r.width; ++x) {
            const float v = r.at(x, y);
            if (!std::isfinite(v)) {
                // Non-finite cells get alpha 0 and show the tiles beneath.
                line[x] = 0;
                continue;
            }
            // The value is mapped linearly from low to 0 and from high to 63, then rounded and
            // clamped: with low 0 and high 100, v = 50 gives 31.5 + 0.5, which is index 32. A flat
            // scale uses the middle colour. Alpha is forced opaque because the colours carry none.
            const int i = span > 0 ? std::clamp(int((v - low) / span * 63.0f + 0.5f), 0, 63) : 32;
            line[x] = 0xff000000u | m_colours[std::size_t(i)];
        }
    }
}

void PlanCanvas::fit()
{
    double w = std::numeric_limits<double>::max(), e = -w, s = w, n = -w;
    const auto take = [&](PlanPoint p) {
        w = std::min(w, p.east);
        e = std::max(e, p.east);
        s = std::min(s, p.north);
        n = std::max(n, p.north);
    };
    const SliceRaster& r = m_snap.raster;
    // The raster's origin is its north-west corner, and rows run south, hence the minus sign on
    // height.
    if (r.width > 0) {
        take({r.originEast, r.originNorth});
        take({r.originEast + r.width * r.cell, r.originNorth - r.height * r.cell});
    }
    for (const SliceSwath& sw : m_snap.swaths) {
        for (const PlanPoint& p : sw.left)
            take(p);
        for (const PlanPoint& p : sw.right)
            take(p);
    }
    if (m_snap.arrayKnown)
        take(m_snap.array);
    // When nothing was taken, the canvas stays unfitted and paint shows the message instead.
    if (w > e) {
        m_fitted = false;
        return;
    }
    const double margin = 24;
    const double spanE = std::max(e - w, 0.5), spanN = std::max(n - s, 0.5);
    // Each span is at least 0.5 m, and the larger metres-per-pixel ratio wins so both fit inside
    // 24 px margins. A 100 m × 50 m box in a 648 × 448 widget gives max(100/600, 50/400) ≈ 0.167 m
    // per pixel.
    m_mpp = std::max(spanE / std::max(1.0, width() - 2 * margin), spanN / std::max(1.0, height() - 2 * margin));
    // Centred.
    m_west = (w + e) / 2 - m_mpp * width() / 2;
    m_north = (s + n) / 2 + m_mpp * height() / 2;
    m_fitted = true;
}

void PlanCanvas::resizeEvent(QResizeEvent*) { fit(); }

QPointF PlanCanvas::toScreen(PlanPoint p) const
{
    // North is up, and widget y grows downward, hence m_north − north.
    return {(p.east - m_west) / m_mpp, (m_north - p.north) / m_mpp};
}

PlanPoint PlanCanvas::toGround(QPointF px) const { return {m_west + px.x() * m_mpp, m_north - px.y() * m_mpp}; }

bool PlanCanvas::traceAt(PlanPoint p, std::string& file, int& trace) const
{
    double best = std::numeric_limits<double>::max();
    for (const SliceSwath& sw : m_snap.swaths)
        for (std::size_t i = 0; i < sw.centre.size(); ++i) {
            const double d = std::hypot(sw.centre[i].east - p.east, sw.centre[i].north - p.north);
            if (d < best && d <= sw.halfWidth + 0.25) {
                best = d;
                file = sw.channelFile;
                trace = sw.traces[i];
            }
        }
    return best < std::numeric_limits<double>::max();
}

void PlanCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_fitted) {
        p.setPen(Qt::darkGray);
        p.drawText(rect(), Qt::AlignCenter,
                   m_snap.message.empty() ? tr("No slice yet") : QString::fromStdString(m_snap.message));
        return;
    }
    if (m_tiles)
        m_tiles->paint(p, m_snap.crs, {m_west, m_north, m_mpp, QSizeF(size())}, isVisible());
    const SliceRaster& r = m_snap.raster;
    if (!m_image.isNull()) {
        const QPointF tl = toScreen({r.originEast, r.originNorth});
        const QPointF br = toScreen({r.originEast + r.width * r.cell, r.originNorth - r.height * r.cell});
        p.save();
        // Smoothing is off so that mosaic cells keep hard edges when scaled up.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(tl, br), m_image);
        p.restore();
    }
    // Swath outlines.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 40, 200), 1.2));
    for (const SliceSwath& sw : m_snap.swaths) {
        if (sw.left.size() < 2)
            continue;
        // The left edge is traced forward and the right edge backward, closing one polygon around
        // the strip.
        QPainterPath path(toScreen(sw.left.front()));
        for (std::size_t i = 1; i < sw.left.size(); ++i)
            path.lineTo(toScreen(sw.left[i]));
        for (std::size_t i = sw.right.size(); i-- > 0;)
            path.lineTo(toScreen(sw.right[i]));
        path.closeSubpath();
        p.drawPath(path);
    }
    // The array being measured: a red arrow along its heading.
    if (m_snap.arrayKnown) {
        const QPointF c = toScreen(m_snap.array);
        const double h = m_snap.heading;
        // On screen, y points down, so forward is (sin h, −cos h). The tip lies 12 px ahead, the
        // wings 6 px back and 7 px aside, and the notch 2 px back.
        const QPointF f(std::sin(h), -std::cos(h)), rgt(std::cos(h), std::sin(h));
        QPolygonF arrow;
        arrow << c + f * 12 << c - f * 6 + rgt * 7 << c - f * 2 << c - f * 6 - rgt * 7;
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(220, 20, 20));
        p.drawPolygon(arrow);
    }
    // Scale bar: a round length near a fifth of the width.
    const double target = width() / 5.0 * m_mpp;
    // With a widget 800 px wide at 0.05 m per pixel the target is 8 m and mag is 1. Both 2 and 5
    // fit but 10 does not, so the bar is 5 m, which is 100 px. Lengths below 1 m are labelled in
    // cm.
    const double mag = std::pow(10.0, std::floor(std::log10(target)));
    double len = mag;
    for (double k : {2.0, 5.0, 10.0})
        if (k * mag <= target)
            len = k * mag;
    const double px = len / m_mpp;
    const QPointF a(16, height() - 18), b(16 + px, height() - 18);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(a, b);
    p.setPen(Qt::black);
    const QString label = len >= 1 ? QStringLiteral("%1 m").arg(len) : QStringLiteral("%1 cm").arg(len * 100);
    p.drawText(QPointF(a.x(), a.y() - 6), label);
}

void PlanCanvas::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_fitted)
        return;
    const PlanPoint g = toGround(e->position());
    int col = 0, row = 0;
    const bool inside = m_snap.raster.cellOf(g.east, g.north, col, row);
    // The value is NaN when the point lies outside the raster.
    emit cursorMoved(g.east, g.north, inside ? m_snap.raster.at(col, row) : std::nanf(""), inside);
}

void PlanCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_fitted || e->button() != Qt::LeftButton)
        return;
    std::string file;
    int trace = 0;
    // A release away from every swath emits nothing.
    if (traceAt(toGround(e->position()), file, trace))
        emit traceClicked(QString::fromStdString(file), trace);
}
