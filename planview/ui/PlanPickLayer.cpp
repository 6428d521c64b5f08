/*
 * Overlays pick symbols on a PlanCanvas and edits them. The layer is a mouse-transparent child
 * widget that watches the canvas's events through an event filter. m_picks holds the picks of the
 * stored profiles shown as swaths. surveyChanged reloads them from the canvas snapshot, and poll
 * rereads them while nothing is held. A left press on a symbol holds it, and a release after a
 * drag moves the pick to the trace under the symbol's new centre on its own profile. A right-click
 * offers Delete on a symbol or Add on a stored swath. Errors go to m_onError when set, and
 * otherwise to a warning box.
 */
#include "PlanPickLayer.h"

#include "CAddPickDlg.h"
#include "PlanCanvas.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <limits>

namespace {

constexpr double kSymbol = 6;    // half the symbol's size in pixels, also how near a click must be
constexpr int kDragStart = 3;    // pixels the pointer moves before a press becomes a drag
constexpr double kReachM = 0.25; // beyond the nearest channel a click still finds it

// The symbol is a diamond with a small cross, orange while held and yellow otherwise. Its label
// sits to the right on a translucent white box.
void drawSymbol(QPainter& painter, QPointF at, const QString& label, bool held)
{
    const QPointF d[4] = {{at.x(), at.y() - kSymbol}, {at.x() + kSymbol, at.y()}, {at.x(), at.y() + kSymbol},
                          {at.x() - kSymbol, at.y()}};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(held ? QColor(255, 128, 0) : QColor(255, 230, 0));
    painter.drawPolygon(d, 4);
    painter.drawLine(QPointF(at.x() - 2, at.y()), QPointF(at.x() + 2, at.y()));
    painter.drawLine(QPointF(at.x(), at.y() - 2), QPointF(at.x(), at.y() + 2));
    if (label.isEmpty())
        return;
    const QRectF box = QRectF(painter.fontMetrics().boundingRect(label)).translated(at.x() + kSymbol + 3, at.y() + 4);
    painter.fillRect(box.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 200));
    painter.drawText(QPointF(box.left(), box.bottom() - painter.fontMetrics().descent()), label);
}

} // namespace

PlanPickLayer::PlanPickLayer(PlanCanvas* canvas) : QWidget(canvas), m_canvas(canvas)
{
    setObjectName(QStringLiteral("PlanPickLayer"));
    // Drawn over the canvas; the canvas keeps the mouse and this layer watches it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(canvas->rect());
    // The filter lets the layer see presses before the canvas does, and consume them when they
    // fall on a symbol.
    canvas->installEventFilter(this);
    raise();
}

void PlanPickLayer::setSettings(const SliceSettings& settings, const ArrayGeometrySettings& geometry)
{
    m_settings = settings;
    m_geometry = geometry;
}

void PlanPickLayer::surveyChanged()
{
    const PlanViewSnapshot& s = m_canvas->snapshot();
    std::vector<std::string> files;
    // The profile being measured is left out, so only stored profiles' picks are loaded.
    for (const SliceSwath& sw : s.swaths)
        if (!sw.channelFile.empty() && sw.channelFile != m_live)
            files.push_back(sw.channelFile);
    // A pick held in a drag stays held while the mosaic grows under it.
    std::optional<Pick> heldPick;
    std::string heldFile;
    if (m_held && *m_held < m_picks.marks().size()) {
        heldPick = m_picks.marks()[*m_held].pick;
        heldFile = m_picks.profiles()[m_picks.marks()[*m_held].profile].channelFile;
    }
    // Mark indices can change across setSurvey. The held pick is therefore found again by equal
    // pick and channel file instead of being kept by index.
    m_picks.setSurvey(files, s.crs, m_settings, m_geometry);
    m_held.reset();
    for (std::size_t i = 0; heldPick && i < m_picks.marks().size(); ++i) {
        const PlanPickMark& m = m_picks.marks()[i];
        if (m.pick == *heldPick && m_picks.profiles()[m.profile].channelFile == heldFile)
            m_held = i;
    }
    update();
    // A damaged picks file is told once, not at every pass.
    const std::string problems = m_picks.problems();
    // Reset to empty whenever no problem remains, so a problem that later returns is shown again.
    if (!problems.empty() && problems != m_shownProblems)
        failed(problems);
    m_shownProblems = problems;
}

void PlanPickLayer::poll()
{
    // No reread happens while a pick is held, so the held index stays valid during a drag.
    if (!m_held && m_picks.refresh())
        update();
}

double PlanPickLayer::metresPerPixel() const
{
    // The distance between two pixels one apart, as mapped by the canvas's fit.
    const PlanPoint a = m_canvas->toGround({0, 0}), b = m_canvas->toGround({1, 0});
    return std::abs(b.east - a.east);
}

QPointF PlanPickLayer::markPoint(std::size_t mark) const
{
    return mark < m_picks.marks().size() ? m_canvas->toScreen(m_picks.marks()[mark].at) : QPointF();
}

double PlanPickLayer::liveGap(PlanPoint g) const
{
    double gap = std::numeric_limits<double>::infinity();
    if (m_live.empty())
        return gap;
    for (const SliceSwath& sw : m_canvas->snapshot().swaths)
        if (sw.channelFile == m_live)
            for (const PlanPoint& c : sw.centre)
                gap = std::min(gap, std::hypot(c.east - g.east, c.north - g.north) - sw.halfWidth);
    return gap;
}

void PlanPickLayer::failed(const std::string& why)
{
    if (m_onError)
        m_onError(why);
    else
        QMessageBox::warning(window(), QStringLiteral("Picks"), QString::fromStdString(why));
}

void PlanPickLayer::changed(std::size_t profile)
{
    update();
    if (profile < m_picks.profiles().size())
        emit picksChanged(QString::fromStdString(m_picks.profiles()[profile].base));
}

bool PlanPickLayer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != m_canvas)
        return false;
    switch (e->type()) {
    case QEvent::Resize:
        setGeometry(m_canvas->rect());
        return false;
    case QEvent::ContextMenu: {
        auto* c = static_cast<QContextMenuEvent*>(e);
        // The menu is always consumed, so the canvas never gets it, but none is shown during a
        // drag.
        if (!m_held)
            contextMenu(c->pos(), c->globalPos());
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton)
            return false;
        // The tolerance is the symbol's half-size in metres: 0.12 m at 0.02 m per pixel. A press
        // that hits nothing passes on to the canvas.
        const auto hit = m_picks.markAt(m_canvas->toGround(m->position()), kSymbol * metresPerPixel());
        if (!hit)
            return false;
        m_held = hit;
        m_pressAt = m_dragAt = m->position();
        m_dragMoved = false;
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m_held) {
            m_dragAt = m->position();
            // Once the pointer has moved kDragStart pixels, the press stays a drag even if it
            // comes back.
            m_dragMoved = m_dragMoved || (m_dragAt - m_pressAt).manhattanLength() >= kDragStart;
            update();
        }
        return false; // the canvas still shows the cursor's coordinates
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton || !m_held)
            return false;
        const std::size_t held = *m_held;
        m_dragAt = m->position();
        const bool moved = m_dragMoved || (m_dragAt - m_pressAt).manhattanLength() >= kDragStart;
        m_held.reset();
        update();
        if (!moved)
            return false; // a click on a pick opens the radargram as any click does
        // The marks may have been reloaded during the drag, so the held index is checked again.
        if (held >= m_picks.marks().size())
            return true;
        const PlanPickMark mark = m_picks.marks()[held];
        // The symbol moves with the pointer: its centre decides where it lands.
        const QPointF landing = m_canvas->toScreen(mark.at) + (m_dragAt - m_pressAt);
        // The search is limited to the mark's own profile, within kReachM plus the symbol's
        // half-size in metres.
        const auto to = m_picks.targetAt(m_canvas->toGround(landing), kReachM + kSymbol * metresPerPixel(),
                                         mark.profile);
        if (!to) {
            failed("The pick must land on its own profile's swath; it stays where it was.");
            return true;
        }
        // Landing on the same trace and channel writes nothing.
        if (to->trace == mark.pick.trace && to->channel == mark.pick.channel)
            return true;
        if (m_picks.move(held, *to))
            changed(mark.profile);
        else
            failed(m_picks.error());
        return true;
    }
    default:
        return false;
    }
}

void PlanPickLayer::contextMenu(QPoint at, QPoint global)
{
    const PlanPoint g = m_canvas->toGround(at);
    const double mpp = metresPerPixel();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PickMenu"));
    if (const auto hit = m_picks.markAt(g, kSymbol * mpp)) {
        const PlanPickMark mark = m_picks.marks()[*hit];
        QAction* del = menu.addAction(QStringLiteral("Delete Pick"));
        if (menu.exec(global) != del)
            return;
        // The marks may have been read again while the menu was open.
        const auto again = m_picks.markAt(g, kSymbol * mpp);
        if (!again || !(m_picks.marks()[*again].pick == mark.pick)) {
            failed("The pick is no longer in the picks file (another program changed it).");
            return;
        }
        if (m_picks.remove(*again))
            changed(mark.profile);
        else
            failed(m_picks.error());
        return;
    }
    const auto target = m_picks.targetAt(g, kReachM + kSymbol * mpp);
    // Inside the measured profile's swath, or nearer to it than to a stored one.
    const double gap = liveGap(g);
    // With the point 0.1 m outside the live swath and the nearest stored target 0.2 m away, the
    // live profile wins.
    const bool live = gap <= 0 || (gap <= kReachM && (!target || gap < target->distance));
    if (!target && !live)
        return; // off every swath: nothing to pick
    QAction* add = menu.addAction(QStringLiteral("Add Pick…"));
    if (menu.exec(global) != add)
        return;
    // The Add action is offered here too and is refused once chosen, rather than being hidden.
    if (live || !target) {
        failed("The profile is being measured: its picks can be added once it is stopped.");
        return;
    }
    addAt(*target);
}

void PlanPickLayer::addAt(const PlanPickTarget& t)
{
    // Without the callbacks, the new pick uses 0 ns and an empty list of codes.
    const double ns = m_newPickNs ? m_newPickNs() : 0.0;
    const int sample = m_picks.sampleAt(t, ns);
    const std::vector<std::string> codes = m_codes ? m_codes() : std::vector<std::string> {};
    const std::string& name = m_picks.profiles()[t.profile].name;
    CAddPickDlg dlg(codes,
                    QStringLiteral("%1, trace %2, channel %3, sample %4")
                        .arg(QString::fromStdString(name))
                        .arg(t.trace)
                        .arg(t.channel)
                        .arg(sample),
                    this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The survey may have changed while the dialog was open.
    if (t.profile >= m_picks.profiles().size() || m_picks.profiles()[t.profile].name != name)
        return;
    if (m_picks.add(t, sample, dlg.code(), dlg.note()))
        changed(t.profile);
    else
        failed(m_picks.error());
}

void PlanPickLayer::paintEvent(QPaintEvent*)
{
    if (m_picks.marks().empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    const auto& marks = m_picks.marks();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (!(m_held && *m_held == i))
            drawSymbol(p, m_canvas->toScreen(marks[i].at), QString::fromStdString(marks[i].pick.code), false);
    // The held symbol is drawn last so it sits on top, offset by the drag once it counts as moved.
    if (m_held && *m_held < marks.size()) {
        const QPointF at = m_canvas->toScreen(marks[*m_held].at) + (m_dragMoved ? m_dragAt - m_pressAt : QPointF());
        drawSymbol(p, at, QString::fromStdString(marks[*m_held].pick.code), true);
    }
}
