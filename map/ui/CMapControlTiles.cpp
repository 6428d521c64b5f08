// The tiles of the map widget: the memory and disk cache, stand-ins for
// missing tiles, the grid where there are none, and the cache commands.
#include "CMapControl.h"
#include "MapControlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

using tilemath::TileKey;
using tilemath::kTileSize;
using mapcontrol::distanceText;

namespace {
// Supplies the map widget's tile images and paints them: each tile is looked up first in a memory
// cache under cacheKey, then as a file in the fetcher's cache folder, and a file that decodes is
// added to the memory cache. paintEvent walks the tiles covering the view, draws each one found,
// otherwise falls back to part of an ancestor tile or to its children, records the counts in
// m_stats, covers what is left with a grid fixed to the ground, and passes the tiles still wanted
// to the fetcher's view queue. onTileStored drops stale memory copies, and the refresh, clear and
// delete commands work on the same memory cache, bad-tile set and folder.
QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
// How far up the stand-in for a missing tile is looked for.
constexpr int kMaxStretchLevels = 4;
} // namespace

// Packs zoom into bits 56 and up, x into bits 28 to 55 and y into the low 28 bits, so keys stay
// distinct while x and y are below 2^28.
quint64 CMapControl::cacheKey(const TileKey& t)
{
    return (quint64(quint32(t.z)) << 56) | (quint64(quint32(t.x)) << 28) | quint64(quint32(t.y));
}

void CMapControl::setTileSource(const TileSource& s, const tilesources::ServerAddress& server,
                                const std::filesystem::path& cacheFolder)
{
    // The memory copies and bad-tile marks belong to the previous source's folder, so both are
    // emptied once the fetcher points at the new one.
    m_fetcher->setSource(s, server, cacheFolder);
    m_memory.clear();
    m_badTiles.clear();
    update();
}

QImage CMapControl::tileImage(const TileKey& t)
{
    // Invalid keys return a null image, which callers treat the same as a tile not yet on disk.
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
    // Cost is counted in KiB with a floor of 1, so a 256x256 image at 4 bytes a pixel (262144
    // bytes) costs 256.
    const int cost = std::max(1, int(img.sizeInBytes() / 1024));
    m_memory.insert(k, new QImage(img), cost);
    return img;
}

// Takes the nearest ancestor found within kMaxStretchLevels levels (never above zoom 0) and
// enlarges the part of it that covers t; returns false when no ancestor image exists.
bool CMapControl::drawStretched(QPainter& p, const TileKey& t, const QRectF& target)
{
    for (int up = 1; up <= kMaxStretchLevels && up <= t.z; ++up) {
        const TileKey parent{t.z - up, t.x >> up, t.y >> up};
        const QImage img = tileImage(parent);
        if (img.isNull())
            continue;
        const double part = double(img.width()) / (1 << up);
        const double partH = double(img.height()) / (1 << up);
        // The child's offset inside the ancestor is t minus the ancestor shifted back up; for t =
        // 5/13/6 and up = 1 the ancestor is 4/6/3, the offset is (1, 0), and with 256-pixel images
        // the source rectangle is (128, 0, 128, 128).
        const QRectF src((t.x - (parent.x << up)) * part, (t.y - (parent.y << up)) * partH, part, partH);
        p.drawImage(target, img, src);
        return true;
    }
    return false;
}

// Draws whichever of the four children at the next zoom are available, each into its quarter of
// target; returns true if even one was drawn, so a partly covered tile is not added to the grid
// area.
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
        // c.x - 2*t.x and c.y - 2*t.y are 0 or 1 and pick the left or right, top or bottom half.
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
    // Tiles come from the integer zoom level and are scaled by the remaining fraction, e.g. m_zoom
    // 5.5 over level 5 gives s of about 1.414 and tiles about 362 pixels wide.
    const double s = std::pow(2.0, m_zoom - iz);
    const double tile = kTileSize * s;
    const auto cw = tilemath::toWorld(m_centre, iz);
    const int n = tilemath::tilesPerAxis(iz);
    const double halfW = width() / 2.0 / s, halfH = height() / 2.0 / s;
    const int tx0 = int(std::floor((cw.x - halfW) / kTileSize));
    const int tx1 = int(std::floor((cw.x + halfW) / kTileSize));
    // Columns are left unbounded so the world repeats sideways, but rows are clamped to the tiles
    // that exist at this level.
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
            // The key uses the wrapped column while the screen rectangle uses the unwrapped tx, so
            // a repeated copy of the world is drawn in its own place.
            const TileKey key{iz, tilemath::wrapColumn(tx, iz), ty};
            const QRectF r(width() / 2.0 + (tx * double(kTileSize) - cw.x) * s,
                           height() / 2.0 + (ty * double(kTileSize) - cw.y) * s, tile, tile);
            const QImage img = tileImage(key);
            if (!img.isNull()) {
                p.drawImage(r, img);
                ++stats.exact;
            } else {
                const bool stretched = m_opt.usePrevZoomStretch && drawStretched(p, key, r);
                // Both fallbacks may draw; children drawn second cover the enlarged ancestor where
                // they exist.
                const bool squeezed = m_opt.useNextZoomSqueeze && drawSqueezed(p, key, r);
                stats.stretched += stretched ? 1 : 0;
                stats.squeezed += squeezed ? 1 : 0;
                const bool failed = m_fetcher->failed(key);
                if (!stretched && !squeezed) {
                    ++stats.missing;
                    bare.addRect(r);
                }
                // Tiles that failed or are already being fetched are not queued again.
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
    // drawGrid reads these counts right after to decide whether to show its note.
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
        // An empty queue replaces the previous one, so nothing is queued for a hidden map or with
        // downloads off.
        m_fetcher->setViewQueue({});
    }
    drawCoverageAreas(p);
    drawTrackLayer(p);
    drawFixTrack(p);
    drawOverlays(p);
}

// A plain grid every "nice" number of metres (about 100 pixels apart at the
// centre's latitude), fixed to the ground so it moves with the map.
void CMapControl::drawGrid(QPainter& p, const QPainterPath& where)
{
    const auto step = tilemath::scaleBarFor(m_centre.lat, m_zoom, 120);
    // Written as a negated test so that a NaN pixel length also returns without drawing.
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
    // Starting at a whole multiple of unit keeps each line on the same ground position while the
    // map moves; positions are rounded to whole pixels and drawn without antialiasing to stay one
    // pixel sharp.
    for (double gx = std::ceil(x0 / unit) * unit; (gx - x0) * ppu < width(); gx += unit) {
        const double sx = std::round((gx - x0) * ppu);
        p.drawLine(QPointF(sx, 0), QPointF(sx, height()));
    }
    for (double gy = std::ceil(y0 / unit) * unit; (gy - y0) * ppu < height(); gy += unit) {
        const double sy = std::round((gy - y0) * ppu);
        p.drawLine(QPointF(0, sy), QPointF(width(), sy));
    }
    p.restore();
    // The note appears only when no tile of any kind was drawn in this paint.
    if (m_stats.exact + m_stats.stretched + m_stats.squeezed == 0) {
        const QString note = QStringLiteral("No map tiles here: grid lines every %1").arg(distanceText(step.metres));
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRectF(0, 6, width(), 16), Qt::AlignHCenter | Qt::AlignTop, note);
    }
}

void CMapControl::onTileStored(const TileKey& t)
{
    // The memory copy is dropped so the next tileImage reads the newly stored file, and the bad
    // mark goes so a later bad decode is handled again.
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
    // Caps the width at one copy of the world: at level 1 (two columns) a view spanning columns -1
    // to 2 gives tx1 = min(0, 2) = 0, so columns -1 and 0 wrap to 1 and 0 with none asked twice.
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
    // Failures are forgotten first so tiles that failed earlier are fetched again too.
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
    // Fetches are stopped and failure marks dropped before the folder goes, and the memory copies
    // are dropped so the map shows nothing cached at once.
    m_fetcher->abortAll();
    m_fetcher->forgetFailures();
    m_memory.clear();
    m_badTiles.clear();
    const QString folder = qpath(m_fetcher->cacheFolder());
    // With no folder there is nothing to delete: the folder is created if a path is known and
    // success is reported at once.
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
    // The steady clock count makes the aside name unique for each clear; if the rename fails the
    // old folder itself is emptied in the background and recreated when that ends.
    const bool moved = QDir().rename(folder, aside);
    if (moved)
        QDir().mkpath(folder);
    const QString target = moved ? aside : folder;
    // Counts deletions still running; it is lowered in the queued callback once the worker
    // finishes.
    ++m_clearing;
    QPointer<CMapControl> self(this);
    QThread* worker = QThread::create([self, target, folder, moved] {
        const bool ok = QDir(target).removeRecursively();
        // The result is posted to the application object's thread, and the QPointer makes the
        // callback do nothing if this widget is gone by then.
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
    // Entries that have become null are dropped before the new worker is added.
    m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), nullptr), m_workers.end());
    m_workers.push_back(worker);
    worker->start();
    if (!moved && error)
        *error = QStringLiteral("The tile cache folder %1 could not be moved aside; its tiles are deleted in place")
                     .arg(folder);
    update();
    // Returns true only when the folder was moved aside; the deletion outcome arrives later
    // through cacheCleared.
    return moved;
}

// Walks the inclusive range at zoom r.z and counts only the files removed from the current layout;
// files in the old layout are removed too but not counted.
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
    // Checked in this order: a memory or disk copy wins over a fetch in progress, which wins over
    // a recorded failure.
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
