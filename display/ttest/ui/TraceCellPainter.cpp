/*
 * Draws the wiggle cells. drawFrame paints the background and separators straight onto the widget.
 * Each cell is composed off-screen in one reused QImage: begin, then curve, texts and optionally
 * cross, then end to copy the image to the cell's x. The image is reallocated only when the cell
 * size changes.
 */
#include "TraceCellPainter.h"

#include <QPainter>
#include <QPolygon>

using namespace tracecells;

TraceCellPainter::TraceCellPainter() : m_font(QStringLiteral("Arial"))
{
    m_font.setPixelSize(12);
    m_font.setWeight(QFont::Bold);
}

void TraceCellPainter::drawFrame(QPainter& p, const CellLayout& l)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // With a 1-pixel pen, drawRect covers width + 1 pixels, so the -1 keeps the frame inside the
    // area.
    p.drawRect(l.left, l.top, l.width - 1, l.height - 1);
    p.setBrush(Qt::NoBrush);
    if (!l.drawable)
        return;
    // Each boundary between cells gets two lines, for i = 1 .. count - 1.
    for (int i = 1; i < l.count; ++i) {
        p.drawLine(l.separatorLeft(i), l.top, l.separatorLeft(i), l.top + l.height - 1);
        p.drawLine(l.separatorRight(i), l.top, l.separatorRight(i), l.top + l.height - 1);
    }
}

void TraceCellPainter::begin(const CellLayout& l)
{
    // At least 1, so a QImage of zero size is never made.
    m_cw = std::max(l.cellWidth, 1);
    m_ch = std::max(l.cellHeight, 1);
    if (m_cell.width() != m_cw || m_cell.height() != m_ch)
        m_cell = QImage(m_cw, m_ch, QImage::Format_RGB32);
    m_cell.fill(Qt::white);
}

void TraceCellPainter::curve(const std::int16_t* s, int n, bool resampling)
{
    QPainter p(&m_cell);
    curvePoints(s, n, m_cw, m_ch, resampling, m_points);
    if (!m_points.empty()) {
        QPolygon poly(int(m_points.size()));
        for (std::size_t j = 0; j < m_points.size(); ++j)
            poly.setPoint(int(j), m_points[j].x, m_points[j].y);
        p.setPen(QPen(Qt::black, 1));
        p.drawPolyline(poly);
    }
    // The dotted marker is drawn even when no sample is positive, at row 0.
    const int y = maximumRow(s, n, m_ch, resampling);
    p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
    p.drawLine(0, y, m_cw - 1, y);
}

void TraceCellPainter::texts(const QString& name, int dc)
{
    QPainter p(&m_cell);
    p.setFont(m_font);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    const auto upward = [&](int x, const QString& text) {
        p.save();
        // The texts are rotated to read upward from the bottom of the curve area, into the
        // kTextRoom rows the curve leaves free.
        p.translate(x, m_ch - kTextRoom);
        p.rotate(-90);
        p.drawText(QRect(0, 0, m_ch, m_cw + 12), Qt::AlignLeft | Qt::AlignTop, text);
        p.restore();
    };
    upward(0, name);
    // Placed 12 pixels in from the cell's right edge.
    upward(m_cw - 12, QStringLiteral("DC: %1").arg(dc));
}

void TraceCellPainter::cross(const Cross& c)
{
    if (!c.shown)
        return;
    QPainter p(&m_cell);
    p.setPen(QPen(Qt::red, 1));
    // A red cross 21 pixels across, centred on the sample.
    p.drawLine(c.x - 10, c.y, c.x + 10, c.y);
    p.drawLine(c.x, c.y - 10, c.x, c.y + 10);
}

void TraceCellPainter::end(QPainter& p, const CellLayout& l, int i)
{
    // cellX lies 2 pixels past the boundary, just right of separatorRight.
    p.drawImage(l.cellX(i), l.top, m_cell);
}
