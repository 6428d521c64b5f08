#include "CMapControl.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using tilemath::TileKey;
using tilemath::kTileSize;

namespace {
QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
// Decoded tiles kept in memory, in KiB (about 380 tiles of 256 x 256).
constexpr int kMemoryKiB = 96 * 1024;
// How far up the stand-in for a missing tile is looked for.
constexpr int kMaxStretchLevels = 4;

QString distanceText(double metres)
{
    if (metres >= 1000)
        return QStringLiteral("%1 km").arg(metres / 1000.0);
    return QStringLiteral("%1 m").arg(metres);
}
} // namespace

CMapControl::CMapControl(QWidget* parent) : QWidget(parent), m_fetcher(new TileFetcher(this))
{
    m_memory.setMaxCost(kMemoryKiB);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    connect(m_fetcher, &TileFetcher::tileStored, this, &CMapControl::onTileStored);
    connect(m_fetcher, &TileFetcher::tileFailed, this, [this](const TileKey&, const QString& m) {
        emit tileFailed(m);
        update();
    });
}

CMapControl::~CMapControl() = default;

quint64 CMapControl::cacheKey(const TileKey& t)
{
    return (quint64(quint32(t.z)) << 56) | (quint64(quint32(t.x)) << 28) | quint64(quint32(t.y));
}

void CMapControl::setTileSource(const TileSource& s, const tilesources::ServerAddress& server,
                                const std::filesystem::path& cacheFolder)
{
    m_fetcher->setSource(s, server, cacheFolder);
    m_memory.clear();
    update();
}

void CMapControl::setOptions(const MapSettings& o)
{
    const bool downloadWasOff = !m_opt.downloadTiles;
    const GeoPoint c = m_centre;
    const double z = m_zoom;
    m_opt = o;
    m_opt.latitude = c.lat;
    m_opt.longitude = c.lon;
    m_opt.zoom = z;
    if (downloadWasOff && o.downloadTiles)
        m_fetcher->forgetFailures();
    update();
}

MapSettings CMapControl::state() const
{
    MapSettings s = m_opt;
    s.latitude = m_centre.lat;
    s.longitude = m_centre.lon;
    s.zoom = m_zoom;
    s.tileProvider = m_fetcher->source().provider;
    return s;
}

int CMapControl::zoomLevel() const
{
    return std::clamp(int(std::lround(m_zoom)), tilemath::kMinZoom, tilemath::kMaxZoom);
}

void CMapControl::setCentre(const GeoPoint& p, bool animate)
{
    // Moving the centre is cheap to redraw; only zoom changes animate.
    (void)animate;
    double lon = std::fmod(p.lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    m_centre = {tilemath::clampLatitude(p.lat), lon - 180.0};
    update();
    emit viewChanged();
}

void CMapControl::setZoom(double z, bool animate)
{
    z = std::clamp(z, double(tilemath::kMinZoom), double(tilemath::kMaxZoom));
    if (m_zoomAnim) {
        m_zoomAnim->stop();
        m_zoomAnim->deleteLater();
        m_zoomAnim = nullptr;
    }
    if (!animate || !isVisible()) {
        m_zoom = z;
        update();
        emit viewChanged();
        return;
    }
    m_zoomAnim = new QVariantAnimation(this);
    m_zoomAnim->setStartValue(m_zoom);
    m_zoomAnim->setEndValue(z);
    m_zoomAnim->setDuration(250);
    connect(m_zoomAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_zoom = v.toDouble();
        update();
    });
    connect(m_zoomAnim, &QVariantAnimation::finished, this, [this, z] {
        m_zoom = z;
        m_zoomAnim->deleteLater();
        m_zoomAnim = nullptr;
        update();
        emit viewChanged();
    });
    m_zoomAnim->start();
}

QPointF CMapControl::toScreen(const GeoPoint& p) const
{
    const int iz = zoomLevel();
    const double s = std::pow(2.0, m_zoom - iz);
    const auto cw = tilemath::toWorld(m_centre, iz);
    auto w = tilemath::toWorld(p, iz);
    // Take the copy of the world nearest the centre.
    const double size = double(kTileSize) * tilemath::tilesPerAxis(iz);
    if (w.x - cw.x > size / 2)
        w.x -= size;
    else if (cw.x - w.x > size / 2)
        w.x += size;
    return {width() / 2.0 + (w.x - cw.x) * s, height() / 2.0 + (w.y - cw.y) * s};
}

GeoPoint CMapControl::toGeo(const QPointF& sp) const
{
    const int iz = zoomLevel();
    const double s = std::pow(2.0, m_zoom - iz);
    const auto cw = tilemath::toWorld(m_centre, iz);
    const double size = double(kTileSize) * tilemath::tilesPerAxis(iz);
    tilemath::WorldPoint w{cw.x + (sp.x() - width() / 2.0) / s, cw.y + (sp.y() - height() / 2.0) / s};
    w.y = std::clamp(w.y, 0.0, size);
    GeoPoint g = tilemath::fromWorld(w, iz);
    g.lon = std::fmod(g.lon + 180.0, 360.0);
    if (g.lon < 0)
        g.lon += 360.0;
    g.lon -= 180.0;
    return g;
}

TileKey CMapControl::tileUnder(const QPointF& screen) const
{
    return tilemath::tileAt(toGeo(screen), zoomLevel());
}

QImage CMapControl::tileImage(const TileKey& t)
{
    if (!tilemath::validTile(t))
        return {};
    const quint64 k = cacheKey(t);
    if (QImage* img = m_memory.object(k))
        return *img;
    const QString file = qpath(tilesources::cacheFile(m_fetcher->cacheFolder(), t));
    if (!QFile::exists(file))
        return {};
    QImage img(file);
    if (img.isNull())
        return {};
    const int cost = std::max(1, int(img.sizeInBytes() / 1024));
    m_memory.insert(k, new QImage(img), cost);
    return img;
}

bool CMapControl::drawStretched(QPainter& p, const TileKey& t, const QRectF& target)
{
    for (int up = 1; up <= kMaxStretchLevels && up <= t.z; ++up) {
        const TileKey parent{t.z - up, t.x >> up, t.y >> up};
        const QImage img = tileImage(parent);
        if (img.isNull())
            continue;
        const double part = double(img.width()) / (1 << up);
        const double partH = double(img.height()) / (1 << up);
        const QRectF src((t.x - (parent.x << up)) * part, (t.y - (parent.y << up)) * partH, part, partH);
        p.drawImage(target, img, src);
        return true;
    }
    return false;
}

bool CMapControl::drawSqueezed(QPainter& p, const TileKey& t, const QRectF& target)
{
    if (t.z >= tilemath::kMaxZoom)
        return false;
    bool any = false;
    const double hw = target.width() / 2, hh = target.height() / 2;
    for (const TileKey& c : tilemath::childrenOf(t)) {
        const QImage img = tileImage(c);
        if (img.isNull())
            continue;
        const QRectF q(target.x() + (c.x - t.x * 2) * hw, target.y() + (c.y - t.y * 2) * hh, hw, hh);
        p.drawImage(q, img);
        any = true;
    }
    return any;
}

void CMapControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xe4, 0xe2, 0xde));
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const int iz = zoomLevel();
    const double s = std::pow(2.0, m_zoom - iz);
    const double tile = kTileSize * s;
    const auto cw = tilemath::toWorld(m_centre, iz);
    const int n = tilemath::tilesPerAxis(iz);
    const double halfW = width() / 2.0 / s, halfH = height() / 2.0 / s;
    const int tx0 = int(std::floor((cw.x - halfW) / kTileSize));
    const int tx1 = int(std::floor((cw.x + halfW) / kTileSize));
    const int ty0 = std::max(0, int(std::floor((cw.y - halfH) / kTileSize)));
    const int ty1 = std::min(n - 1, int(std::floor((cw.y + halfH) / kTileSize)));

    PaintStats stats;
    std::vector<TileKey> wanted; // unwrapped columns, for the distance order
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            const TileKey key{iz, tilemath::wrapColumn(tx, iz), ty};
            const QRectF r(width() / 2.0 + (tx * double(kTileSize) - cw.x) * s,
                           height() / 2.0 + (ty * double(kTileSize) - cw.y) * s, tile, tile);
            const QImage img = tileImage(key);
            if (!img.isNull()) {
                p.drawImage(r, img);
                ++stats.exact;
            } else {
                const bool stretched = m_opt.usePrevZoomStretch && drawStretched(p, key, r);
                const bool squeezed = m_opt.useNextZoomSqueeze && drawSqueezed(p, key, r);
                stats.stretched += stretched ? 1 : 0;
                stats.squeezed += squeezed ? 1 : 0;
                QString why;
                const bool failed = m_fetcher->failed(key, &why);
                if (!stretched && !squeezed) {
                    ++stats.missing;
                    if (failed) {
                        p.setPen(QColor(120, 120, 120));
                        p.drawText(r, Qt::AlignCenter, QStringLiteral("Tile not available"));
                    }
                }
                if (!failed && !m_fetcher->busy(key))
                    wanted.push_back({iz, tx, ty});
            }
            if (m_opt.drawTileOutlines) {
                p.setPen(QPen(QColor(200, 0, 0), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                p.drawText(r.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
                           QStringLiteral("%1/%2/%3").arg(key.z).arg(key.x).arg(key.y));
            }
        }
    m_stats = stats;

    // Tiles are fetched only while the map is shown and downloads are on.
    if (m_opt.downloadTiles && isVisible()) {
        if (m_opt.downloadCentreOutwards)
            tilemath::sortCentreOutwards(wanted, cw.x / kTileSize, cw.y / kTileSize);
        for (TileKey& t : wanted)
            t.x = tilemath::wrapColumn(t.x, iz);
        m_fetcher->setViewQueue(wanted);
    } else {
        m_fetcher->setViewQueue({});
    }
    drawOverlays(p);
}

void CMapControl::drawPolyline(QPainter& p, const MapPolyline& line, const QPen& pen)
{
    if (line.points.empty())
        return;
    QPolygonF poly;
    poly.reserve(qsizetype(line.points.size()));
    for (const GeoPoint& g : line.points)
        poly << toScreen(g);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (poly.size() == 1)
        p.drawEllipse(poly.front(), pen.widthF(), pen.widthF());
    else
        p.drawPolyline(poly);
}

void CMapControl::drawOverlays(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);

    QPen gpxPen(QColor(190, 0, 150), 2.5);
    gpxPen.setCapStyle(Qt::RoundCap);
    gpxPen.setJoinStyle(Qt::RoundJoin);
    for (const MapPolyline& l : m_gpxTracks)
        drawPolyline(p, l, gpxPen);
    QPen swathPen(QColor(0, 80, 230), 4);
    swathPen.setCapStyle(Qt::RoundCap);
    swathPen.setJoinStyle(Qt::RoundJoin);
    for (const MapPolyline& l : m_swaths)
        drawPolyline(p, l, swathPen);

    for (const MapWaypoint& w : m_waypoints) {
        const QPointF c = toScreen(w.pos);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 160, 0));
        p.drawEllipse(c, 4.5, 4.5);
        if (!w.label.empty())
            p.drawText(c + QPointF(7, -6), QString::fromStdString(w.label));
    }

    if (m_selection) {
        const QRectF r = QRectF(toScreen(m_selection->first), toScreen(m_selection->second)).normalized();
        p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
        p.setBrush(QColor(0, 120, 255, 40));
        p.drawRect(r);
    }

    if (m_gps && m_gps->hasPosition) {
        const QPointF c = toScreen(m_gps->pos);
        const QColor fill = m_gps->valid ? QColor(0, 170, 60) : QColor(210, 40, 40);
        if (m_gps->hasCourse) {
            const double a = m_gps->course * M_PI / 180.0;
            const QPointF dir(std::sin(a), -std::cos(a));
            const QPointF side(-dir.y(), dir.x());
            const QPointF tip = c + dir * 30;
            p.setPen(QPen(fill.darker(150), 3));
            p.drawLine(c, tip);
            QPolygonF head;
            head << tip + dir * 6 << tip - dir * 6 + side * 7 << tip - dir * 6 - side * 7;
            p.setBrush(fill.darker(150));
            p.setPen(Qt::NoPen);
            p.drawPolygon(head);
        }
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(fill);
        p.drawEllipse(c, 8, 8);
        QStringList label;
        if (m_gps->hasSpeed)
            label << QStringLiteral("%1 kn").arg(m_gps->speedKnots, 0, 'f', 1);
        if (m_gps->hasCourse)
            label << QStringLiteral("%1°").arg(m_gps->course, 0, 'f', 0);
        if (!label.isEmpty()) {
            const QString text = label.join(QStringLiteral("  "));
            const QRectF tr = p.fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1);
            const QRectF box = tr.translated(c + QPointF(12, 20) - tr.topLeft());
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 210));
            p.drawRect(box);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, text);
        }
    }

    if (m_opt.drawCenterCrossHairs) {
        const QPointF c(width() / 2.0, height() / 2.0);
        for (const auto& pen : {QPen(Qt::white, 3), QPen(Qt::black, 1)}) {
            p.setPen(pen);
            p.drawLine(c - QPointF(12, 0), c + QPointF(12, 0));
            p.drawLine(c - QPointF(0, 12), c + QPointF(0, 12));
        }
    }

    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    if (m_opt.drawScaleBar) {
        const auto sb = tilemath::scaleBarFor(m_centre.lat, m_zoom, std::min(200.0, width() / 3.0));
        if (sb.pixels > 0) {
            const QPointF o(12, height() - 14);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 180));
            p.drawRect(QRectF(o.x() - 6, o.y() - 22, sb.pixels + 12, 30));
            for (const auto& pen : {QPen(Qt::white, 4), QPen(Qt::black, 2)}) {
                p.setPen(pen);
                p.drawLine(o, o + QPointF(sb.pixels, 0));
                p.drawLine(o, o + QPointF(0, -6));
                p.drawLine(o + QPointF(sb.pixels, 0), o + QPointF(sb.pixels, -6));
            }
            p.drawText(QRectF(o.x(), o.y() - 22, sb.pixels, 14), Qt::AlignCenter, distanceText(sb.metres));
        }
    }

    // The attribution the tile licence asks for.
    const QString attribution = QStringLiteral("© OpenStreetMap contributors");
    const QRectF ar = p.fontMetrics().boundingRect(attribution).adjusted(-4, -2, 4, 2);
    const QRectF box = ar.translated(QPointF(width() - ar.width(), height() - ar.height()) - ar.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, attribution);
}

void CMapControl::onTileStored(const TileKey& t)
{
    m_memory.remove(cacheKey(t));
    emit tileRefreshed(t);
    update();
}


void CMapControl::refresh()
{
    // The tiles the last paint covered, columns wrapped as there.
    const int iz = zoomLevel();
    const double s = std::pow(2.0, m_zoom - iz);
    const auto cw = tilemath::toWorld(m_centre, iz);
    const int n = tilemath::tilesPerAxis(iz);
    const double halfW = width() / 2.0 / s, halfH = height() / 2.0 / s;
    const int tx0 = int(std::floor((cw.x - halfW) / kTileSize));
    const int tx1 = std::min(tx0 + n - 1, int(std::floor((cw.x + halfW) / kTileSize)));
    const int ty0 = std::max(0, int(std::floor((cw.y - halfH) / kTileSize)));
    const int ty1 = std::min(n - 1, int(std::floor((cw.y + halfH) / kTileSize)));
    std::vector<TileKey> tiles;
    for (int y = ty0; y <= ty1; ++y)
        for (int x = tx0; x <= tx1; ++x)
            tiles.push_back({iz, x, y});
    if (m_opt.downloadCentreOutwards)
        tilemath::sortCentreOutwards(tiles, cw.x / kTileSize, cw.y / kTileSize);
    for (TileKey& t : tiles)
        t.x = tilemath::wrapColumn(t.x, iz);
    m_fetcher->forgetFailures();
    m_fetcher->refresh(tiles);
    update();
}

void CMapControl::refreshTile(const TileKey& t)
{
    if (!tilemath::validTile(t))
        return;
    m_fetcher->refresh(t);
    update();
}

bool CMapControl::clearCache(QString* error)
{
    m_fetcher->abortAll();
    m_fetcher->forgetFailures();
    m_memory.clear();
    const QString folder = qpath(m_fetcher->cacheFolder());
    bool ok = true;
    if (!folder.isEmpty() && QDir(folder).exists())
        ok = QDir(folder).removeRecursively();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    if (!ok && error)
        *error = QStringLiteral("Not every cached tile in %1 could be deleted").arg(folder);
    update();
    return ok;
}

int CMapControl::deleteCachedTiles(const tilemath::TileRange& r)
{
    int removed = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            const TileKey t{r.z, x, y};
            removed += QFile::remove(qpath(tilesources::cacheFile(m_fetcher->cacheFolder(), t))) ? 1 : 0;
            QFile::remove(qpath(tilesources::oldCacheFile(m_fetcher->cacheFolder(), t)));
            m_memory.remove(cacheKey(t));
        }
    update();
    return removed;
}

QString CMapControl::tileStatus(const TileKey& t) const
{
    if (m_memory.contains(cacheKey(t)) || QFile::exists(qpath(tilesources::cacheFile(m_fetcher->cacheFolder(), t))))
        return QStringLiteral("Cached");
    if (m_fetcher->busy(t))
        return QStringLiteral("Loading");
    QString why;
    if (m_fetcher->failed(t, &why))
        return why.startsWith(QLatin1String("Tile not available")) ? why
                                                                     : QStringLiteral("Tile not available: ") + why;
    return QStringLiteral("Not loaded");
}

void CMapControl::setSwathTracks(std::vector<MapPolyline> tracks)
{
    m_swaths = std::move(tracks);
    update();
}

void CMapControl::addGpx(const GpxData& d)
{
    m_gpxTracks.insert(m_gpxTracks.end(), d.segments.begin(), d.segments.end());
    m_waypoints.insert(m_waypoints.end(), d.waypoints.begin(), d.waypoints.end());
    update();
}

void CMapControl::setGpsFix(const MapGpsFix& fix)
{
    m_gps = fix;
    if (fix.hasPosition && m_followGps)
        setCentre(fix.pos);
    update();
}

void CMapControl::panPixels(double dx, double dy)
{
    const int iz = zoomLevel();
    const double s = std::pow(2.0, m_zoom - iz);
    auto w = tilemath::toWorld(m_centre, iz);
    const double size = double(kTileSize) * tilemath::tilesPerAxis(iz);
    w.x += dx / s;
    w.y = std::clamp(w.y + dy / s, 0.0, size);
    setCentre(tilemath::fromWorld(w, iz));
}

void CMapControl::mousePressEvent(QMouseEvent* e)
{
    m_pressPos = m_lastPos = e->position();
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    if (m_refreshArmed) {
        m_refreshArmed = false;
        unsetCursor();
        refreshTile(tileUnder(e->position()));
        return;
    }
    if (e->modifiers() & Qt::ShiftModifier) {
        m_selecting = true;
        const GeoPoint g = toGeo(e->position());
        m_selection = {{g, g}};
        update();
    } else if (m_opt.allowDrag) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void CMapControl::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF d = e->position() - m_lastPos;
    m_lastPos = e->position();
    if (m_dragging)
        panPixels(-d.x(), -d.y());
    else if (m_selecting && m_selection) {
        m_selection->second = toGeo(e->position());
        update();
    }
}

void CMapControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging)
        unsetCursor();
    m_dragging = false;
    if (m_selecting && m_selection && (e->position() - m_pressPos).manhattanLength() < 3)
        m_selection.reset(); // a click is no rectangle
    m_selecting = false;
    update();
}

void CMapControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_opt.allowDoubleClickZoom)
        return;
    setCentre(toGeo(e->position()));
    setZoom(zoomLevel() + (e->button() == Qt::RightButton ? -1 : 1), true);
}

void CMapControl::wheelEvent(QWheelEvent* e)
{
    if (!m_opt.allowMouseZoom || e->angleDelta().y() == 0) {
        e->ignore();
        return;
    }
    // Keep the place under the pointer where it is.
    const QPointF pos = e->position();
    const GeoPoint g = toGeo(pos);
    setZoom(zoomLevel() + (e->angleDelta().y() > 0 ? 1 : -1));
    const QPointF now = toScreen(g);
    panPixels(now.x() - pos.x(), now.y() - pos.y());
    e->accept();
}

void CMapControl::keyPressEvent(QKeyEvent* e)
{
    if (!m_opt.allowKeyboard) {
        QWidget::keyPressEvent(e);
        return;
    }
    constexpr double step = 64;
    switch (e->key()) {
    case Qt::Key_Left: panPixels(-step, 0); break;
    case Qt::Key_Right: panPixels(step, 0); break;
    case Qt::Key_Up: panPixels(0, -step); break;
    case Qt::Key_Down: panPixels(0, step); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp: setZoom(zoomLevel() + 1); break;
    case Qt::Key_Minus:
    case Qt::Key_PageDown: setZoom(zoomLevel() - 1); break;
    case Qt::Key_Escape:
        m_refreshArmed = false;
        unsetCursor();
        clearSelection();
        break;
    default: QWidget::keyPressEvent(e); return;
    }
}
