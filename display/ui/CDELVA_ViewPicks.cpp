// The operator's picks on the radargram: symbols, the right-click menu, the
// drag that moves one. The rules and the file live in PickLayer.
#include "CProfileSet.h"

#include "CAddPickDlg.h"
#include "CDELVA_View.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Plot origin in widget pixels: a pick's cell plus these gives its point on screen, and a widget
// point minus these gives its cell.
constexpr int kLeft = PlotGeometry::kLeft;
constexpr int kTop = PlotGeometry::kTop;
constexpr int kSymbol = 6;     // half the symbol's size, also how near a click must be
constexpr int kDragStart = 3;  // pixels the pointer moves before a press becomes a drag

// Draws a diamond 2*kSymbol across, centred on at, with a small cross at its centre. A held symbol
// is filled orange instead of yellow. A non-empty label goes to its right on a translucent white
// box.
void drawSymbol(QPainter& painter, QPoint at, const QString& label, bool held)
{
    const QPoint d[4] = {{at.x(), at.y() - kSymbol}, {at.x() + kSymbol, at.y()}, {at.x(), at.y() + kSymbol},
                         {at.x() - kSymbol, at.y()}};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(held ? QColor(255, 128, 0) : QColor(255, 230, 0));
    painter.drawPolygon(d, 4);
    painter.drawLine(at.x() - 2, at.y(), at.x() + 2, at.y());
    painter.drawLine(at.x(), at.y() - 2, at.x(), at.y() + 2);
    if (label.isEmpty())
        return;
    // boundingRect is relative to the text baseline, so translating it by at + (kSymbol + 3, 4)
    // puts the baseline about 4 pixels below the centre. drawText at bottomLeft minus descent
    // lands the text back on that baseline.
    const QRect box = painter.fontMetrics().boundingRect(label).translated(at.x() + kSymbol + 3, at.y() + 4);
    painter.fillRect(box.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 200));
    painter.drawText(box.bottomLeft() - QPoint(0, painter.fontMetrics().descent()), label);
}

} // namespace

PickPlotMap CDELVA_View::pickMap() const
{
    PickPlotMap m;
    const CProfile* p = displayedProfile();
    m.firstTrace = m_state.firstTrace;
    m.columns = m_state.paintedWidth;
    // A negative height becomes 0, so a collapsed plot maps no rows.
    m.height = std::clamp(plotGeometry().height, 0, kMaxRows);
    m.samples = p ? p->samples : 0;
    return m;
}

// nullopt when cellOf finds no cell for the pick's trace and sample in the current map; otherwise
// the cell shifted by the plot origin.
std::optional<QPoint> CDELVA_View::pickPoint(const Pick& p) const
{
    const auto cell = pickMap().cellOf(p.trace, p.sample);
    if (!cell)
        return std::nullopt;
    return QPoint(kLeft + cell->column, kTop + cell->row);
}

// Turns a pointer position into a cell. A press 5 pixels right of and 10 below the plot origin
// gives cell {5, 10}. Anything left of or above the origin, or past the painted columns or the
// rows, gives nullopt.
std::optional<PickPlotMap::Cell> CDELVA_View::cellAt(QPoint pos) const
{
    const PickPlotMap m = pickMap();
    const int x = pos.x() - kLeft, y = pos.y() - kTop;
    if (x < 0 || y < 0 || x >= m.columns || y >= m.height)
        return std::nullopt;
    return PickPlotMap::Cell{x, y};
}

// Points the pick layer at the current set's file, passing each channel's stored traces and
// samples. A null channel gets a default size, so the sizes still line up with channel indices.
// Any drag in progress is dropped first.
void CDELVA_View::syncPicks()
{
    CProfileSet* set = m_src.profiles;
    m_dragged.reset();
    // While measuring, or with no open set or no channels, the layer is closed, so drawing and
    // clicks find no picks.
    if (!set || !set->isOpen || set->profiles.empty() || measuring()) {
        m_picks.close();
        return;
    }
    std::vector<PickLayer::ChannelSize> sizes;
    for (const auto& p : set->profiles)
        sizes.push_back(p ? PickLayer::ChannelSize{p->tracesStored, p->samples} : PickLayer::ChannelSize{});
    const std::string profile = set->profileFile("");
    // Compared before open, since open may change path. When the file was already the layer's, a
    // failure counts as already reported.
    const bool seen = m_picks.path() == PickFile::pathOf(profile);
    // A damaged file is reported once per profile, not at every scroll.
    if (!m_picks.open(profile, std::move(sizes)) && !seen)
        pickFailed();
}

void CDELVA_View::reloadPicks()
{
    if (m_dragged)
        return; // the drag's end reads the file anyway
    syncPicks();
    update();
}

// Hands the layer's last error to the pickError callback when one is set, otherwise shows it in a
// warning box.
void CDELVA_View::pickFailed()
{
    const std::string why = m_picks.error();
    if (m_src.pickError)
        m_src.pickError(why);
    else
        QMessageBox::warning(this, QStringLiteral("Picks"), QString::fromStdString(why));
}

// Draws the displayed channel's picks clipped to the plot. The dragged pick is drawn last so it
// lies above the others, offset by how far the pointer has moved since the press.
void CDELVA_View::drawPicks(QPainter& painter, const PlotGeometry& g)
{
    const CProfileSet* set = m_src.profiles;
    if (!set || !m_picks.isOpen())
        return;
    const int channel = set->displayedChannel;
    painter.save();
    painter.setClipRect(QRect(kLeft, kTop, g.width, g.height));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    painter.setFont(f);
    for (const Pick& p : m_picks.picks()) {
        // The dragged pick is skipped here so it is not drawn twice.
        if (p.channel != channel || (m_dragged && p == *m_dragged))
            continue;
        if (const auto at = pickPoint(p))
            drawSymbol(painter, *at, QString::fromStdString(p.code), false);
    }
    if (m_dragged && m_dragged->channel == channel) {
        if (const auto at = pickPoint(*m_dragged))
            drawSymbol(painter, *at + (m_dragAt - m_dragStart), QString::fromStdString(m_dragged->code), true);
    }
    painter.restore();
}

// A left press within kSymbol of a pick on the displayed channel starts holding that pick. Nothing
// is written until release.
void CDELVA_View::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton || measuring() || !displayedProfile())
        return;
    const auto cell = cellAt(e->position().toPoint());
    if (!cell)
        return;
    const auto hit = m_picks.pickAt(pickMap(), m_src.profiles->displayedChannel, cell->column, cell->row, kSymbol);
    if (!hit)
        return;
    // m_dragged keeps a copy of the pick's value. Drawing compares it with list entries, and
    // release passes it to move.
    m_dragged = m_picks.picks()[*hit];
    m_dragStart = m_dragAt = e->position().toPoint();
    m_dragMoved = false;
}

// Once the pointer is kDragStart or more pixels from the press (Manhattan distance), the press
// counts as a drag. It stays one even if the pointer comes back.
void CDELVA_View::dragTo(QPoint pos)
{
    m_dragAt = pos;
    if ((m_dragAt - m_dragStart).manhattanLength() >= kDragStart)
        m_dragMoved = true;
    update();
}

void CDELVA_View::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !m_dragged)
        return;
    // Copied because m_dragged is cleared before the move is written.
    const Pick held = *m_dragged;
    dragTo(e->position().toPoint());
    const bool moved = m_dragMoved;
    m_dragged.reset();
    update();
    // A click without movement, or a profile that began measuring, leaves the pick where it was.
    if (!moved || measuring())
        return;
    // The symbol moves with the pointer; where it lands decides (held on the plot).
    const PickPlotMap map = pickMap();
    const auto from = map.cellOf(held.trace, held.sample);
    if (!from || map.columns <= 0 || map.height <= 0)
        return;
    const QPoint delta = m_dragAt - m_dragStart;
    // The new cell is the old cell plus the pointer's offset, clamped into the plot. A pick at
    // column 10 dragged 15 pixels left lands at column 0.
    const int column = std::clamp(from->column + delta.x(), 0, map.columns - 1);
    const int row = std::clamp(from->row + delta.y(), 0, map.height - 1);
    const int trace = map.traceAt(column), sample = map.sampleAt(row);
    // Dropping back onto the pick's own trace and sample writes nothing.
    if (trace == held.trace && sample == held.sample)
        return;
    if (!m_picks.move(held, trace, sample))
        pickFailed();
    else
        emit picksChanged();
    update();
}

// A right-click on a pick offers Delete, and elsewhere on the plot offers Add. It is ignored while
// measuring, with no profile, or during a drag.
void CDELVA_View::contextMenuEvent(QContextMenuEvent* e)
{
    if (measuring() || !displayedProfile() || m_dragged)
        return;
    const auto cell = cellAt(e->pos());
    if (!cell)
        return;
    const int channel = m_src.profiles->displayedChannel;
    const auto hit = m_picks.pickAt(pickMap(), channel, cell->column, cell->row, kSymbol);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PickMenu"));
    if (hit) {
        // Copied before the menu's modal exec runs, so the pick removed is the one that was
        // clicked.
        const Pick p = m_picks.picks()[*hit];
        QAction* del = menu.addAction(QStringLiteral("Delete Pick"));
        if (menu.exec(e->globalPos()) == del) {
            if (m_picks.remove(p))
                emit picksChanged();
            else
                pickFailed();
        }
    } else {
        QAction* add = menu.addAction(QStringLiteral("Add Pick…"));
        if (menu.exec(e->globalPos()) == add)
            addPickAt(*cell);
    }
    update();
}

// The trace and sample are fixed from the clicked cell before the dialog opens. The codes come
// from the featureCodes callback, or an empty list when it is unset.
void CDELVA_View::addPickAt(PickPlotMap::Cell cell)
{
    const PickPlotMap map = pickMap();
    const int trace = map.traceAt(cell.column), sample = map.sampleAt(cell.row);
    const int channel = m_src.profiles->displayedChannel;
    const std::vector<std::string> codes = m_src.featureCodes ? m_src.featureCodes() : std::vector<std::string>{};
    CAddPickDlg dlg(codes, QStringLiteral("Trace %1, sample %2, channel %3").arg(trace).arg(sample).arg(channel), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The profile may have closed while the dialog was open.
    if (measuring() || !displayedProfile() || !m_picks.isOpen())
        return;
    if (!m_picks.add(trace, sample, channel, dlg.code(), dlg.note()))
        pickFailed();
    else
        emit picksChanged();
}
