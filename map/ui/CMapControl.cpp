#include "CMapControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

using tilemath::TileKey;
using tilemath::kTileSize;

namespace {
QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
// Decoded tiles kept in memory, in KiB (about 380 tiles of 256 x 256).
constexpr int kMemoryKiB = 96 * 1024;
// How far up the stand-in for a missing tile is looked for.
constexpr int kMaxStretchLevels = 4;

// The track layer reaches this far past each edge of the view, so small
// moves (a GPS fix while following) reuse it.
constexpr int kLayerMargin = 256;
const QColor kGpxColour(190, 0, 150);
const QColor kSwathColour(0, 80, 230);
constexpr double kGpxPenWidth = 2.5;
constexpr double kSwathPenWidth = 4;
constexpr double kKnotToKmh = 1.852;
constexpr double kKnotToMs = 1852.0 / 3600.0;

QString distanceText(double metres)
{
    if (metres >= 1000)
        return QStringLiteral("%1 km").arg(metres / 1000.0);
    return QStringLiteral("%1 m").arg(metres);
}

GeoPoint fromUnit(const trackgeo::Point& u)
{
    GeoPoint g = tilemath::fromWorld({u.x * tilemath::kTileSize, u.y * tilemath::kTileSize}, 0);
    g.lon = std::fmod(g.lon + 180.0, 360.0);
    if (g.lon < 0)
        g.lon += 360.0;
    g.lon -= 180.0;
    return g;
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

    m_followButton = new QToolButton(this);
    m_followButton->setObjectName(QStringLiteral("FollowGps"));
    m_followButton->setText(QStringLiteral("Follow GPS"));
    m_followButton->setToolTip(QStringLiteral("Keep the GPS position in the middle of the map again (F)"));
    m_followButton->setFocusPolicy(Qt::NoFocus);
    m_followButton->setVisible(false);
    m_followButton->adjustSize();
    m_followButton->move(8, 8);
    connect(m_followButton, &QToolButton::clicked, this, [this] { setFollowGps(true); });
}

CMapControl::~CMapControl()
{
    // A cache still being deleted is finished before the map goes.
    for (const QPointer<QThread>& t : m_workers)
        if (t)
            t->wait();
}

quint64 CMapControl::cacheKey(const TileKey& t)
{
    return (quint64(quint32(t.z)) << 56) | (quint64(quint32(t.x)) << 28) | quint64(quint32(t.y));
}

void CMapControl::setTileSource(const TileSource& s, const tilesources::ServerAddress& server,
                                const std::filesystem::path& cacheFolder)
{
    m_fetcher->setSource(s, server, cacheFolder);
    m_memory.clear();
    m_badTiles.clear();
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
    if (img.isNull()) {
        // A tile that does not decode (cut short, or not an image) is
        // deleted so the next fetch replaces it; asking for it again while
        // it is on disk would only find it there.
        if (m_badTiles.insert(t).second && !QFile::remove(file))
            m_fetcher->refresh(t);
        return {};
    }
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
    QPainterPath bare;           // where no tile could be drawn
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
                const bool failed = m_fetcher->failed(key);
                if (!stretched && !squeezed) {
                    ++stats.missing;
                    bare.addRect(r);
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
    if (!bare.isEmpty())
        drawGrid(p, bare);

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
    drawTrackLayer(p);
    drawOverlays(p);
}

// A plain grid every "nice" number of metres (about 100 pixels apart at the
// centre's latitude), fixed to the ground so it moves with the map.
void CMapControl::drawGrid(QPainter& p, const QPainterPath& where)
{
    const auto step = tilemath::scaleBarFor(m_centre.lat, m_zoom, 120);
    if (!(step.pixels > 4))
        return;
    const double ppu = pixelsPerUnit();
    const double unit = step.pixels / ppu;
    const trackgeo::Point c = centreUnit();
    const double x0 = c.x - width() / 2.0 / ppu, y0 = c.y - height() / 2.0 / ppu;
    p.save();
    p.setClipPath(where);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0xc8, 0xc5, 0xbe), 1));
    for (double gx = std::ceil(x0 / unit) * unit; (gx - x0) * ppu < width(); gx += unit) {
        const double sx = std::round((gx - x0) * ppu);
        p.drawLine(QPointF(sx, 0), QPointF(sx, height()));
    }
    for (double gy = std::ceil(y0 / unit) * unit; (gy - y0) * ppu < height(); gy += unit) {
        const double sy = std::round((gy - y0) * ppu);
        p.drawLine(QPointF(0, sy), QPointF(width(), sy));
    }
    p.restore();
    if (m_stats.exact + m_stats.stretched + m_stats.squeezed == 0) {
        const QString note = QStringLiteral("No map tiles here: grid lines every %1").arg(distanceText(step.metres));
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRectF(0, 6, width(), 16), Qt::AlignHCenter | Qt::AlignTop, note);
    }
}

double CMapControl::pixelsPerUnit() const { return double(kTileSize) * std::pow(2.0, m_zoom); }

trackgeo::Point CMapControl::centreUnit() const { return trackgeo::toUnit(m_centre); }

void CMapControl::tracksChanged()
{
    ++m_tracksGeneration;
    update();
}

// The cached layer while the view lies inside it, else a new one.
void CMapControl::drawTrackLayer(QPainter& p)
{
    if (m_swathGeo.empty() && m_gpxGeo.empty() && m_waypointUnits.empty())
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double ppu = pixelsPerUnit();
    const trackgeo::Point c = centreUnit();
    const double vx = c.x - width() / 2.0 / ppu, vy = c.y - height() / 2.0 / ppu;
    const auto inside = [&] {
        if (m_layer.image.isNull() || m_layer.zoom != m_zoom || m_layer.dpr != dpr ||
            m_layer.generation != m_tracksGeneration)
            return false;
        const double lw = m_layer.image.width() / dpr, lh = m_layer.image.height() / dpr;
        const double dx = (vx - m_layer.origin.x) * ppu, dy = (vy - m_layer.origin.y) * ppu;
        return dx >= 0 && dy >= 0 && dx + width() <= lw && dy + height() <= lh;
    };
    if (!inside())
        renderTrackLayer(dpr);
    const QPointF at((m_layer.origin.x - vx) * ppu, (m_layer.origin.y - vy) * ppu);
    p.drawImage(QPointF(std::round(at.x()), std::round(at.y())), m_layer.image);
}

void CMapControl::renderTrackLayer(qreal dpr)
{
    ++m_layerRenders;
    const double ppu = pixelsPerUnit();
    const trackgeo::Point c = centreUnit();
    const int lw = width() + 2 * kLayerMargin, lh = height() + 2 * kLayerMargin;
    m_layer.origin = {c.x - lw / 2.0 / ppu, c.y - lh / 2.0 / ppu};
    m_layer.zoom = m_zoom;
    m_layer.dpr = dpr;
    m_layer.generation = m_tracksGeneration;
    m_layer.image = QImage(QSize(int(std::ceil(lw * dpr)), int(std::ceil(lh * dpr))),
                           QImage::Format_ARGB32_Premultiplied);
    m_layer.image.setDevicePixelRatio(dpr);
    m_layer.image.fill(Qt::transparent);

    QPainter lp(&m_layer.image);
    lp.setRenderHint(QPainter::Antialiasing);
    const trackgeo::Point o = m_layer.origin;
    const int level = zoomLevel();
    // What is drawn: the layer with room for the pen.
    const double pad = 8 / ppu;
    const trackgeo::Box area{o.x - pad, o.y - pad, o.x + lw / ppu + pad, o.y + lh / ppu + pad};

    const auto drawTracks = [&](const std::vector<trackgeo::PreparedTrack>& tracks, const QPen& pen) {
        lp.setPen(pen);
        lp.setBrush(Qt::NoBrush);
        QPolygonF poly;
        for (const trackgeo::PreparedTrack& t : tracks) {
            if (t.bounds.empty())
                continue;
            const trackgeo::Level& l = t.levels[std::size_t(level)];
            // Every copy of the world that the track reaches into the layer.
            const int k0 = int(std::floor(area.x0 - t.bounds.x1)), k1 = int(std::ceil(area.x1 - t.bounds.x0));
            for (int k = k0; k <= k1; ++k) {
                if (!t.bounds.shifted(k).intersects(area))
                    continue;
                for (const auto& r : trackgeo::visibleRanges(l, area.shifted(-k))) {
                    poly.clear();
                    for (std::size_t i = r.first; i <= r.last; ++i)
                        poly << QPointF((l.points[i].x + k - o.x) * ppu, (l.points[i].y - o.y) * ppu);
                    if (poly.size() == 1)
                        lp.drawEllipse(poly.front(), pen.widthF() / 2, pen.widthF() / 2);
                    else
                        lp.drawPolyline(poly);
                }
            }
        }
    };
    QPen gpxPen(kGpxColour, kGpxPenWidth);
    gpxPen.setCapStyle(Qt::RoundCap);
    gpxPen.setJoinStyle(Qt::RoundJoin);
    drawTracks(m_gpxGeo, gpxPen);
    QPen swathPen(kSwathColour, kSwathPenWidth);
    swathPen.setCapStyle(Qt::RoundCap);
    swathPen.setJoinStyle(Qt::RoundJoin);
    drawTracks(m_swathGeo, swathPen);

    QFont f = font();
    f.setPixelSize(11);
    lp.setFont(f);
    for (std::size_t i = 0; i < m_waypointUnits.size(); ++i) {
        trackgeo::Point u = m_waypointUnits[i];
        // The copy of the world nearest the layer.
        u.x += std::round(c.x - u.x);
        if (u.x < area.x0 || u.x > area.x1 || u.y < area.y0 || u.y > area.y1)
            continue;
        const QPointF pt((u.x - o.x) * ppu, (u.y - o.y) * ppu);
        lp.setPen(QPen(Qt::black, 1));
        lp.setBrush(QColor(255, 160, 0));
        lp.drawEllipse(pt, 4.5, 4.5);
        if (!m_waypoints[i].label.empty())
            lp.drawText(pt + QPointF(7, -6), QString::fromStdString(m_waypoints[i].label));
    }
}

void CMapControl::drawOverlays(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);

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
        const QString text = gpsLabel(*m_gps);
        if (!text.isEmpty()) {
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

QString CMapControl::gpsLabel(const MapGpsFix& fix)
{
    QStringList label;
    if (fix.hasSpeed)
        label << QStringLiteral("%1 kn").arg(fix.speedKnots, 0, 'f', 1)
              << QStringLiteral("%1 km/h").arg(fix.speedKnots * kKnotToKmh, 0, 'f', 1)
              << QStringLiteral("%1 m/s").arg(fix.speedKnots * kKnotToMs, 0, 'f', 2);
    if (fix.hasCourse)
        label << QStringLiteral("%1°").arg(fix.course, 0, 'f', 0);
    return label.join(QStringLiteral("  "));
}

void CMapControl::onTileStored(const TileKey& t)
{
    m_memory.remove(cacheKey(t));
    m_badTiles.erase(t);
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
    m_badTiles.clear();
    const QString folder = qpath(m_fetcher->cacheFolder());
    if (folder.isEmpty() || !QDir(folder).exists()) {
        if (!folder.isEmpty())
            QDir().mkpath(folder);
        update();
        emit cacheCleared(true, {});
        return true;
    }
    // Moved aside first: the map is empty at once and new tiles go into a
    // fresh folder while the old ones are deleted.
    const QString aside = QStringLiteral("%1.deleting-%2")
                              .arg(folder)
                              .arg(std::chrono::steady_clock::now().time_since_epoch().count());
    const bool moved = QDir().rename(folder, aside);
    if (moved)
        QDir().mkpath(folder);
    const QString target = moved ? aside : folder;
    ++m_clearing;
    QPointer<CMapControl> self(this);
    QThread* worker = QThread::create([self, target, folder, moved] {
        const bool ok = QDir(target).removeRecursively();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, ok, folder, moved] {
            if (!self)
                return;
            if (!moved)
                QDir().mkpath(folder);
            --self->m_clearing;
            self->update();
            emit self->cacheCleared(ok, ok ? QString()
                                           : QStringLiteral("Not every cached tile in %1 could be deleted").arg(folder));
        }, Qt::QueuedConnection);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), nullptr), m_workers.end());
    m_workers.push_back(worker);
    worker->start();
    if (!moved && error)
        *error = QStringLiteral("The tile cache folder %1 could not be moved aside; its tiles are deleted in place")
                     .arg(folder);
    update();
    return moved;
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
    m_swathGeo.clear();
    m_swathGeo.reserve(m_swaths.size());
    for (const MapPolyline& l : m_swaths)
        m_swathGeo.push_back(trackgeo::prepare(l));
    tracksChanged();
}

void CMapControl::addGpx(const GpxData& d)
{
    std::vector<trackgeo::PreparedTrack> prepared;
    prepared.reserve(d.segments.size());
    for (const MapPolyline& l : d.segments)
        prepared.push_back(trackgeo::prepare(l));
    addGpx(d, std::move(prepared));
}

void CMapControl::addGpx(GpxData d, std::vector<trackgeo::PreparedTrack> prepared)
{
    if (prepared.size() != d.segments.size()) {
        prepared.clear();
        for (const MapPolyline& l : d.segments)
            prepared.push_back(trackgeo::prepare(l));
    }
    for (auto& t : prepared)
        m_gpxGeo.push_back(std::move(t));
    for (auto& l : d.segments)
        m_gpxTracks.push_back(std::move(l));
    for (auto& w : d.waypoints) {
        m_waypointUnits.push_back(trackgeo::toUnit(w.pos));
        m_waypoints.push_back(std::move(w));
    }
    tracksChanged();
}

void CMapControl::setGpsFix(const MapGpsFix& fix)
{
    m_gps = fix;
    if (fix.hasPosition && m_followGps)
        setCentre(fix.pos);
    update();
}

void CMapControl::setFollowGps(bool on)
{
    m_followButton->setVisible(!on);
    if (on == m_followGps)
        return;
    m_followGps = on;
    if (on && m_gps && m_gps->hasPosition)
        setCentre(m_gps->pos);
    emit followGpsChanged(on);
}

bool CMapControl::zoomToTracks()
{
    trackgeo::Box box;
    for (const auto& t : m_swathGeo)
        box.add(t.bounds);
    if (box.empty()) {
        for (const auto& t : m_gpxGeo)
            box.add(t.bounds);
        for (const auto& u : m_waypointUnits)
            box.add(u);
    }
    if (box.empty())
        return false;
    // The largest zoom at which the box and a margin fit the view.
    const double w = std::max(1.0, width() - 40.0), h = std::max(1.0, height() - 40.0);
    const double span = std::max((box.x1 - box.x0) / w, (box.y1 - box.y0) / h) * tilemath::kTileSize;
    const double z = span > 0 ? std::floor(-std::log2(span)) : double(tilemath::kMaxZoom);
    setFollowGps(false);
    setZoom(std::clamp(z, double(tilemath::kMinZoom), double(tilemath::kMaxZoom)));
    setCentre(fromUnit({(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}));
    return true;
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
    if (m_dragging && !d.isNull()) {
        setFollowGps(false);
        panPixels(-d.x(), -d.y());
    }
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
    setFollowGps(false);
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
    if (e->key() == Qt::Key_F && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        setFollowGps(true);
        return;
    }
    if (!m_opt.allowKeyboard) {
        QWidget::keyPressEvent(e);
        return;
    }
    constexpr double step = 64;
    switch (e->key()) {
    case Qt::Key_Left: setFollowGps(false); panPixels(-step, 0); break;
    case Qt::Key_Right: setFollowGps(false); panPixels(step, 0); break;
    case Qt::Key_Up: setFollowGps(false); panPixels(0, -step); break;
    case Qt::Key_Down: setFollowGps(false); panPixels(0, step); break;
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
