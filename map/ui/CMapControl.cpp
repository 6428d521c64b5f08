/*
 * Holds the map view's state (centre, fractional zoom, options, GPS fix and follow mode) and
 * converts between geographic and screen positions. Tiles are addressed at the integer level from
 * zoomLevel(), and the fraction in between becomes a scale of 2^(zoom − level), so toScreen, toGeo
 * and panPixels all share the same arithmetic. Every change to the centre or zoom ends in
 * update(), and viewChanged() is emitted once the view has settled. An animated setZoom steps
 * m_zoom through a QVariantAnimation and emits viewChanged only when it finishes. Tile results
 * from the TileFetcher arrive through the signals connected in the constructor.
 */
#include "CMapControl.h"

#include <QPointer>
#include <QThread>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using tilemath::TileKey;
using tilemath::kTileSize;

namespace {
// Decoded tiles kept in memory, in KiB (about 380 tiles of 256 x 256).
constexpr int kMemoryKiB = 96 * 1024;
} // namespace

CMapControl::CMapControl(QWidget* parent) : QWidget(parent), m_fetcher(new TileFetcher(this))
{
    // Whatever cost each insert declares is counted against this limit, and QCache evicts the
    // least recently used entries once it is passed.
    m_memory.setMaxCost(kMemoryKiB);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Qt does not clear the background before painting, so paintEvent must cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 64);
    connect(m_fetcher, &TileFetcher::tileStored, this, &CMapControl::onTileStored);
    // A failed tile is passed on to listeners and triggers a repaint, so the view shows the
    // failure instead of a stale frame.
    connect(m_fetcher, &TileFetcher::tileFailed, this, [this](const TileKey&, const QString& m) {
        emit tileFailed(m);
        update();
    });

    // The button starts hidden because m_followGps starts true; setFollowGps shows it whenever
    // following is off.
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

// A QPointer turns null once its thread object is deleted, so only workers that still exist are
// waited on.
CMapControl::~CMapControl()
{
    // A cache still being deleted is finished before the map goes.
    for (const QPointer<QThread>& t : m_workers)
        if (t)
            t->wait();
}

void CMapControl::setOptions(const MapSettings& o)
{
    // Centre and zoom are read before the assignment so the incoming fields can be overwritten
    // with the live view; m_opt then always matches what is on screen.
    const bool downloadWasOff = !m_opt.downloadTiles;
    const GeoPoint c = m_centre;
    const double z = m_zoom;
    m_opt = o;
    m_opt.latitude = c.lat;
    m_opt.longitude = c.lon;
    m_opt.zoom = z;
    // Only a switch from off to on clears the remembered failures, so tiles that failed while
    // downloading was off are tried again.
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
    // The provider is read from the fetcher because setTileSource changes the source without going
    // through m_opt.
    s.tileProvider = m_fetcher->source().provider;
    return s;
}

int CMapControl::zoomLevel() const
{
    // Rounds to the nearest level: 12.49 draws level 12 and 12.5 draws level 13, so the scale
    // 2^(zoom − level) stays between about 0.71 and 1.41.
    return std::clamp(int(std::lround(m_zoom)), tilemath::kMinZoom, tilemath::kMaxZoom);
}

void CMapControl::setCentre(const GeoPoint& p, bool animate)
{
    // Moving the centre is cheap to redraw; only zoom changes animate.
    (void)animate;
    // std::fmod keeps the sign of its dividend, hence the fix-up. For example, 190 becomes
    // fmod(370, 360) = 10, giving −170; −190 becomes −10, then 350, giving 170. The result lies in
    // [−180, 180).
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
    // A running animation is stopped first, so a new target replaces it and starts from wherever
    // m_zoom has got to.
    if (m_zoomAnim) {
        m_zoomAnim->stop();
        m_zoomAnim->deleteLater();
        m_zoomAnim = nullptr;
    }
    // A hidden widget would show no frames, so the zoom is set at once.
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
    // The exact target is stored at the end, and viewChanged fires once here rather than on every
    // frame.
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
    // Picks the copy of the world nearest the centre. At level 1 the world is 512 px wide; with
    // the centre at x 10 and the point at x 500, the difference of 490 is more than 256, so the
    // point moves to −12 and is drawn 22 px left of the centre (times s).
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
    // A pixel above or below the world is clamped to its edge, so toGeo returns the extreme
    // latitude instead of an invalid value.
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

void CMapControl::setGpsFix(const MapGpsFix& fix)
{
    m_gps = fix;
    // The fix is always stored, but the centre moves only while following. The update() call still
    // repaints the marker when not following.
    if (fix.hasPosition && m_followGps)
        setCentre(fix.pos);
    update();
}

void CMapControl::setFollowGps(bool on)
{
    // Button visibility is set even when the state is unchanged, keeping it consistent; the signal
    // fires only on a real change.
    m_followButton->setVisible(!on);
    if (on == m_followGps)
        return;
    m_followGps = on;
    if (on && m_gps && m_gps->hasPosition)
        setCentre(m_gps->pos);
    emit followGpsChanged(on);
}

void CMapControl::panPixels(double dx, double dy)
{
    const int iz = zoomLevel();
    const double s = std::pow(2.0, m_zoom - iz);
    auto w = tilemath::toWorld(m_centre, iz);
    const double size = double(kTileSize) * tilemath::tilesPerAxis(iz);
    // Screen pixels are divided by s to get world pixels at level iz. At zoom 12.5 (level 13, s ≈
    // 0.707), a 64 px pan moves about 90.5 world px. Only y is clamped; x may leave the world
    // because setCentre wraps the longitude.
    w.x += dx / s;
    w.y = std::clamp(w.y + dy / s, 0.0, size);
    setCentre(tilemath::fromWorld(w, iz));
}
