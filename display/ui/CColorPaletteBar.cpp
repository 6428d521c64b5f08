/*
 * Paints the cells of a CColorPalette as a column of filled rectangles, with amplitude labels
 * beside every fourth cell boundary, and passes mouse presses to the model as y positions. The
 * model learns the widget's height on construction and on each resize, and its cellHeight sets
 * where cells are drawn, so painting and the model's click handling share one layout. A left
 * double click selects a cell and, if a selection results, emits colourRequested for it.
 */
#include "CColorPaletteBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
QColor fromBgr(std::uint32_t c)
{
    // The colour is stored as 0x00BBGGRR, so the low byte is red; for example, 0x0000FF00 gives
    // pure green.
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

QFont labelFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    return f;
}
} // namespace

int CColorPaletteBar::neededWidth()
{
    const QFontMetrics fm(labelFont());
    // The widest labels any gain gives are six characters of sign and digits.
    const int widest = std::max({fm.horizontalAdvance(QStringLiteral("-32768")),
                                 fm.horizontalAdvance(QStringLiteral("+32767")),
                                 fm.horizontalAdvance(QStringLiteral("-88888"))});
    // Cell column, gap and widest label, plus two spare pixels.
    return kCellWidth + kLabelGap + widest + 2;
}

CColorPaletteBar::CColorPaletteBar(CColorPalette& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ColorBar"));
    // The model sizes its cells from this height, and resizeEvent repeats the call whenever the
    // bar changes size.
    m_model.SetControlHeight(height());
}

void CColorPaletteBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_model.SetControlHeight(height());
}

void CColorPaletteBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const int h = m_model.cellHeight();
    const int cellW = kCellWidth;
    const QFont f = labelFont();
    p.setFont(f);
    const QFontMetrics fm(f);
    for (int i = 0; i < CColorPalette::kCells; ++i) {
        // Cell i starts at (i + 1) * h, so the first cell height is left empty; with h = 10, cell
        // 0 covers y 10 to 19.
        const QRect cell(0, (i + 1) * h, cellW, h);
        p.fillRect(cell, fromBgr(m_model.colour(i)));
        QColor outline(0x40, 0x40, 0x40);
        // The node outline takes precedence over the selection outline when both apply.
        if (m_model.node(i))
            outline = Qt::red;
        else if (i == m_model.selected())
            outline = Qt::white;
        p.setPen(outline);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    // Steps over boundaries 0, 4, 8 … up to and including kCells, so the bottom edge is labelled
    // too; each baseline sits half an ascent below its boundary line.
    for (int i = 0; i <= CColorPalette::kCells; i += 4) {
        const int y = (i + 1) * h;
        const std::string label = m_model.Label(i);
        if (!label.empty()) // a cell no sample reaches at this gain
            p.drawText(QPoint(cellW + kLabelGap, y + fm.ascent() / 2), QString::fromStdString(label));
    }
}

void CColorPaletteBar::mousePressEvent(QMouseEvent* e)
{
    const int y = int(e->position().y());
    if (e->button() == Qt::LeftButton)
        m_model.LeftClick(y);
    else if (e->button() == Qt::RightButton)
        m_model.RightClick(y);
    update();
}

void CColorPaletteBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int y = int(e->position().y());
    // Right double clicks, and clicks at or below 65 cell heights, do nothing.
    if (e->button() != Qt::LeftButton || y >= 65 * m_model.cellHeight())
        return;
    m_model.LeftClick(y);
    update();
    // A negative selected() means no cell is selected, so nothing is emitted.
    if (m_model.selected() >= 0)
        emit colourRequested(m_model.selected());
}
