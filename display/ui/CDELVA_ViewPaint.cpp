// Painting: the plot image, its frame, axes, titles and gain, the markers,
// and the start-up picture while nothing is open.
#include "CProfileSet.h"

#include "CDELVA_View.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLeft = PlotGeometry::kLeft;
constexpr int kTop = PlotGeometry::kTop;
constexpr int kMargin = PlotGeometry::kFrameMargin;

// The colour is 0x00BBGGRR, as markerColour returns it: the low byte is red.
QColor fromBgr(std::uint32_t c)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

QFont axisFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

// The ring's physical rows as a QImage, without a copy.
QImage wrap(const RadargramImage& img)
{
    // The QImage shares the ring's buffer and makes no copy, so it is valid only while img is
    // unchanged and alive.
    return QImage(reinterpret_cast<const uchar*>(img.data()), img.width(), img.height(), img.bytesPerLine(),
                  QImage::Format_RGB32);
}

void drawRing(QPainter& p, QPoint at, const RadargramImage& img)
{
    // Physical column o holds the leftmost trace; for example, with w = 500 and o = 120, columns
    // 120–499 are drawn at x 0–379 and columns 0–119 at x 380–499.
    const QImage q = wrap(img);
    const int w = img.width(), h = img.height(), o = img.origin();
    p.drawImage(at, q, QRect(o, 0, w - o, h));
    if (o > 0)
        p.drawImage(at + QPoint(w - o, 0), q, QRect(0, 0, o, h));
}
} // namespace

QImage CDELVA_View::plotImage() const
{
    if (m_image.empty())
        return {};
    // Unrolls the ring into a separate image in display order.
    QImage out(m_image.width(), m_image.height(), QImage::Format_RGB32);
    QPainter p(&out);
    drawRing(p, QPoint(0, 0), m_image);
    return out;
}

void CDELVA_View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CProfile* prof = displayedProfile();
    // With no profile there is nothing to plot, so only the start-up picture is drawn.
    if (!prof) {
        drawBackground(painter);
        return;
    }
    painter.fillRect(rect(), Qt::white);
    const bool meas = measuring();
    // This lets newTraces recognise the first idle pass after a measurement and keep the stored
    // end in view.
    if (meas)
        m_wasMeasuring = true;
    const PlotGeometry g = plotGeometry();
    if (!g.valid())
        return;
    // The ring is brought up to date before it is copied; redrawMode in m_state decides whether
    // traces are appended, redrawn from memory or reloaded from files.
    ensureImage(g);
    drawTraces(*prof, g, meas);

    const int w = g.width, h = g.height;
    drawRing(painter, QPoint(kLeft, kTop), m_image);

    if (meas) {
        // The red line marks the array position; setting mouseColumn to it makes the read-out and
        // selectedTrace report that trace while measuring.
        const int col = m_src.profiles->positionTrace - m_state.firstTrace;
        if (col >= 0 && col < w) {
            m_state.mouseColumn = col;
            painter.setPen(QPen(Qt::red, 1));
            painter.drawLine(kLeft + col, kTop, kLeft + col, kTop + h - 1);
        }
    }
    drawAxes(painter, g);
    drawMarkers(painter, g);
    if (!meas)
        drawPicks(painter, g);
    // The position moves with every paint during a measurement, so the read-out is refreshed each
    // time.
    if (meas)
        emit readoutChanged();
}

void CDELVA_View::drawAxes(QPainter& painter, const PlotGeometry& g)
{
    const DisplayOptions o = options();
    const ProfileScale s = scale();
    // The frame lies kMargin pixels outside the plot on every side.
    const QRect frame(kLeft - kMargin, kTop - kMargin, g.width + 2 * kMargin, g.height + 2 * kMargin);
    const int left = frame.left(), top = frame.top();
    const int right = frame.left() + frame.width() - 1, bottom = frame.top() + frame.height() - 1;
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left, bottom - top);
    painter.setFont(axisFont());
    const QFontMetrics fm(painter.font());

    const AxisTicks ht = AxisTicks::For(UnitsPerTrace(s, o));
    // Tick offsets depend on firstTrace, so the labels move with the scroll; major ticks are 8 px
    // long and labelled both above and below the frame, minor ticks are 4 px.
    for (const AxisTick& t : HorizontalTicks(ht, g.width, m_state.firstTrace, UnitsPerTrace(s, o))) {
        const int x = kLeft + t.offset, len = t.major ? 8 : 4;
        painter.drawLine(x, top, x, top - len);
        painter.drawLine(x, bottom, x, bottom + len);
        if (t.major) {
            const QString text = QString::fromStdString(t.label).trimmed();
            const int tw = fm.horizontalAdvance(text);
            painter.drawText(QRect(x - tw / 2 - 1, top - 25, tw + 2, fm.height()), Qt::AlignCenter, text);
            painter.drawText(QRect(x - tw / 2 - 1, bottom + 10, tw + 2, fm.height()), Qt::AlignCenter, text);
        }
    }
    // The vertical title, turned by 90° (its top faces left), is centred on
    // the point 44 pixels left of the frame at half its height; where that
    // would put letters outside the view it moves right just enough. Its ink,
    // not its line box, decides, so the tick labels keep as much room as the
    // font allows; a tick label that would still run into it is left out.
    const QRect ink = fm.tightBoundingRect(m_vTitle); // x along the text, y from the baseline
    const int cy = top + frame.height() / 2;
    int cx = left - 44;
    const int across = ink.height();
    // The lower limit keeps the rotated ink inside the view's left edge; for example, with a frame
    // left of 30 and an ink height of 14, cx = max(−14, 8) = 8.
    cx = std::max(cx, across / 2 + 1);
    // Rotated by −90°, text x runs up the screen and text y runs right.
    const int baseline = cx - (ink.top() + ink.bottom()) / 2;
    const int along = ink.width();
    m_vTitleBox = QRect(cx - across / 2, cy - along / 2, across, along);
    painter.save();
    painter.translate(baseline, cy);
    painter.rotate(-90);
    // Shifting by −ink.left − along/2 puts the middle of the ink at cy along the rotated
    // direction.
    painter.drawText(QPoint(-ink.left() - along / 2, 0), m_vTitle);
    painter.restore();
    // The horizontal title is centred over the frame, 44 px above it, in a box as wide as the
    // wider of the two titles plus 4 px.
    const int titleW = std::max(fm.horizontalAdvance(m_vTitle), fm.horizontalAdvance(m_hTitle)) + 4;
    painter.drawText(QRect(left + frame.width() / 2 - titleW / 2, top - 44, titleW, fm.height()),
                     Qt::AlignHCenter | Qt::AlignTop, m_hTitle);

    m_vLabelBoxes.clear();
    const AxisTicks vt = AxisTicks::For(UnitsPerRow(s, o, g.height));
    for (const AxisTick& t : VerticalTicks(vt, g.height, o.zeroLevel)) {
        const int y = kTop + t.offset, len = t.major ? 8 : 4;
        painter.drawLine(left, y, left - len, y);
        painter.drawLine(right, y, right + len, y);
        if (t.major) {
            const QString text = QString::fromStdString(t.label).trimmed();
            const int tw = fm.horizontalAdvance(text);
            painter.drawText(QRect(right + 10, y - 5, tw + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
            const QRect box(left - 10 - tw, y - 5, tw, fm.height());
            // tightBoundingRect is measured from the baseline, so adding box.top + ascent moves
            // the label's ink into view coordinates.
            const QRect labelInk = fm.tightBoundingRect(text).translated(box.left(), box.top() + fm.ascent());
            // A left label whose ink touches the vertical title's ink, or comes within one pixel
            // of it sideways, is neither drawn nor recorded in m_vLabelBoxes.
            if (labelInk.intersects(m_vTitleBox.adjusted(-1, 0, 1, 0)))
                continue;
            painter.drawText(box, Qt::AlignRight | Qt::AlignTop, text);
            m_vLabelBoxes.push_back(labelInk);
        }
    }

    // The display gain, at the right end of the title line.
    const QString gain = QStringLiteral("Gain: %1").arg(m_palette.gain);
    const int gw = fm.horizontalAdvance(gain);
    painter.drawText(QRect(right - gw, top - 44, gw + 2, fm.height()), Qt::AlignRight | Qt::AlignTop, gain);
    m_gainText = gain;

    // The red triangles point inward to the zero level on both sides, and are drawn only when that
    // level lies strictly inside the plot.
    if (o.zeroLevel > 0 && o.zeroLevel < g.height) {
        const int y = kTop + o.zeroLevel;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        const QPoint l[3] = {{left - 40, y - 6}, {left - 40, y + 6}, {left - 30, y}};
        const QPoint r[3] = {{right + 40, y - 6}, {right + 40, y + 6}, {right + 30, y}};
        painter.drawPolygon(l, 3);
        painter.drawPolygon(r, 3);
        painter.setBrush(Qt::NoBrush);
    }
}

void CDELVA_View::drawMarkers(QPainter& painter, const PlotGeometry& g)
{
    const CProfileSet* set = m_src.profiles;
    if (!set)
        return;
    painter.setPen(Qt::NoPen);
    for (const Marker& m : set->markers.markers()) {
        // Markers within 6 columns of either edge are skipped so their triangles stay over the
        // plot; with firstTrace 1000 and width 500, traces 1006–1494 are drawn.
        const int d = m.trace - m_state.firstTrace;
        if (d < 6 || d > g.width - 6)
            continue;
        // Type 9 is always black; other types take markerColour, or black when no callback is set.
        const std::uint32_t bgr = m.type == 9 ? 0 : (m_src.markerColour ? m_src.markerColour(m.type) : 0);
        painter.setBrush(fromBgr(bgr));
        const int x = kLeft + d;
        // The triangle's base is 10 px inside the plot top and its tip is 5 px above it.
        const QPoint t[3] = {{x - 6, kTop + 10}, {x + 6, kTop + 10}, {x, kTop - 5}};
        painter.drawPolygon(t, 3);
    }
    painter.setBrush(Qt::NoBrush);
}

void CDELVA_View::drawBackground(QPainter& painter)
{
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The start-up picture: a small radargram of one buried pipe.
    constexpr int pw = 240, ph = 150;
    QImage pic(pw, ph, QImage::Format_RGB32);
    for (int x = 0; x < pw; ++x) {
        // Each column gives an arrival curve at row 45 + 75·(√(1 + dx²) − 1); at the centre it is
        // row 45, and 40 px from the centre (dx = 1) it is about row 76.
        const double dx = (x - pw / 2) / 40.0;
        const double apex = 45 + 30 * (std::sqrt(1 + dx * dx) - 1) * 2.5;
        for (int y = 0; y < ph; ++y) {
            double v = 0;
            // Rows 8–15 form a flat band, light over dark.
            if (y >= 8 && y < 16)
                v = (y < 12 ? 1 : -1);
            const double d = y - apex;
            // Within 6 rows of the curve, one sine half-period of amplitude 0.8 is added.
            if (d > -6 && d < 6)
                v += std::sin(d / 6.0 * 3.14159) * 0.8;
            // v maps to grey around mid-grey 128; for example, v = 1 gives 238, and the clamp
            // keeps sums within 0–255.
            const int grey = std::clamp(int(128 + v * 110), 0, 255);
            pic.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    const QPoint at((width() - pw) / 2, (height() - ph) / 2 - 12);
    painter.drawImage(at, pic);
    painter.setPen(Qt::black);
    // The outline is moved one pixel up and left so it sits just outside the picture's top-left
    // corner.
    painter.drawRect(QRect(at, QSize(pw, ph)).adjusted(-1, -1, 0, 0));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(QRect(at.x(), at.y() + ph + 4, pw, 22), Qt::AlignCenter, QStringLiteral("DELVASoft"));
}
