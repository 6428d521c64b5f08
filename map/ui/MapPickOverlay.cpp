/*
 * Draws the project's picks as yellow diamonds with their codes, on a transparent child widget
 * laid over the map. of() looks for an overlay among the map's direct children and makes one only
 * if none is there, so repeated calls return the same overlay. The overlay follows the map's size
 * through an event filter and repaints whenever the map's view changes. It converts each pick to
 * screen coordinates at paint time.
 */
#include "MapPickOverlay.h"

#include "CMapControl.h"

#include <QEvent>
#include <QPainter>

namespace {
constexpr int kSymbol = 6;
}

MapPickOverlay& MapPickOverlay::of(CMapControl& map)
{
    if (auto* o = map.findChild<MapPickOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return *o;
    // The map is the new overlay's Qt parent and owns it.
    return *new MapPickOverlay(map);
}

MapPickOverlay::MapPickOverlay(CMapControl& map) : QWidget(&map), m_map(map)
{
    setObjectName(QStringLiteral("MapPickOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(map.rect());
    map.installEventFilter(this);
    connect(&map, &CMapControl::viewChanged, this, qOverload<>(&QWidget::update));
    show();
}

void MapPickOverlay::setPicks(std::vector<MapPick> picks)
{
    m_picks = std::move(picks);
    // Raised so that it stays above any children added to the map after it.
    raise();
    update();
}

bool MapPickOverlay::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == &m_map && e->type() == QEvent::Resize)
        setGeometry(m_map.rect());
    return QWidget::eventFilter(watched, e);
}

void MapPickOverlay::paintEvent(QPaintEvent*)
{
    if (m_picks.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    p.setFont(f);
    // Picks up to 50 pixels beyond the left and right edges and 20 beyond the top and bottom are
    // still drawn, so a pick just off the edge can still show partly.
    const QRect area = rect().adjusted(-50, -20, 50, 20);
    for (const MapPick& pick : m_picks) {
        const QPoint at = m_map.toScreen(pick.pos).toPoint();
        if (!area.contains(at))
            continue;
        // The diamond's corners lie kSymbol (6) pixels above, right of, below and left of the
        // pick.
        const QPoint d[4] = {{at.x(), at.y() - kSymbol}, {at.x() + kSymbol, at.y()}, {at.x(), at.y() + kSymbol},
                             {at.x() - kSymbol, at.y()}};
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 230, 0));
        p.drawPolygon(d, 4);
        if (!pick.code.empty())
            p.drawText(at + QPoint(kSymbol + 3, 4), QString::fromStdString(pick.code));
    }
}
