/*
 * Draws the map window's cached tiles under the plan view's mosaic and asks a TileFetcher for the
 * ones that are missing. paint gets the tiles covering the view from plantiles and reads each one
 * through tileImage, which sits in front of the cache folder with a size-capped memory cache and a
 * set of files that failed to decode. Each tile is warped onto its four corners in screen pixels.
 * A missing tile is covered by its nearest coarser cached ancestor, and its key joins the fetch
 * list. A stored tile drops its cache entries and triggers changed().
 */
#include "PlanTileLayer.h"

#include "PlanTiles.h"
#include "SettingsStore.h"
#include "SliceSettings.h"
#include "TileFetcher.h"

#include <QCheckBox>
#include <QFile>
#include <QPainter>
#include <QTransform>

#include <cmath>

using tilemath::TileKey;

namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Packs a tile key into one cache key: z in the top byte, x from bit 28 up and y in the low 28
// bits, so z = 2, x = 1, y = 3 gives (2 << 56) | (1 << 28) | 3.
quint64 keyOf(const TileKey& t)
{
    return (quint64(quint32(t.z)) << 56) | (quint64(quint32(t.x)) << 28) | quint64(quint32(t.y));
}

// How far up a stand-in for a missing tile is looked for (as the map does).
constexpr int kMaxStretchLevels = 4;

// Draws `src` of `img` onto the quad (north-west, north-east, south-east,
// south-west). Each quad is widened by half a pixel so neighbours meet
// without a hairline between them.
void drawWarped(QPainter& p, const QImage& img, const QRectF& src, const QPolygonF& quad)
{
    // The centre is the mean of the four corners, and each corner is pushed half a pixel away from
    // it; a corner lying on the centre stays put, so there is no division by zero.
    QPointF centre;
    for (const QPointF& q : quad)
        centre += q / 4.0;
    QPolygonF to;
    for (const QPointF& q : quad) {
        const QPointF d = q - centre;
        const double len = std::hypot(d.x(), d.y());
        to << (len > 0 ? q + d / len * 0.5 : q);
    }
    QPolygonF from;
    from << src.topLeft() << src.topRight() << src.bottomRight() << src.bottomLeft();
    QTransform t;
    // quadToQuad fails for a degenerate quad, and the tile is then skipped rather than drawn with
    // a wrong transform.
    if (!QTransform::quadToQuad(from, to, t))
        return;
    p.save();
    // Combined with the painter's own transform, so source pixels in src land on the widened quad.
    p.setTransform(t, true);
    p.drawImage(src, img, src);
    p.restore();
}

} // namespace

PlanTileLayer::PlanTileLayer(QObject* parent) : QObject(parent), m_fetcher(new TileFetcher(this))
{
    // Costs are in kilobytes (see tileImage), so decoded tiles in memory are capped at about 32
    // MB.
    m_memory.setMaxCost(32 * 1024); // KB
    // A fresh file replaces whatever was cached or marked undecodable for that key, so the next
    // paint reads it from disk.
    connect(m_fetcher, &TileFetcher::tileStored, this, [this](const TileKey& t) {
        m_memory.remove(keyOf(t));
        m_bad.erase(t);
        emit changed();
    });
}

PlanTileLayer::~PlanTileLayer() = default;

void PlanTileLayer::setSource(const PlanMapSource& s)
{
    // Only a change of source, server address or cache folder invalidates tiles; changing the
    // download choice alone keeps both caches.
    const bool same = s.source == m_source.source && s.server.base == m_source.server.base &&
                      s.server.query == m_source.server.query && s.cacheFolder == m_source.cacheFolder;
    m_source = s;
    if (!same) {
        // The fetcher drops what it was doing for the old source.
        if (s.source)
            m_fetcher->setSource(*s.source, s.server, s.cacheFolder);
        else
            m_fetcher->abortAll();
        m_memory.clear();
        m_bad.clear();
    }
    if (!fetchAllowed())
        m_fetcher->setViewQueue({});
    emit changed();
}

void PlanTileLayer::setStore(SettingsStore* store)
{
    m_store = store;
    if (m_store)
        setShown(m_store->getInt(SliceSettings::kSection, kShownKey, 1) != 0);
}

void PlanTileLayer::setShown(bool on)
{
    if (m_store && m_store->getInt(SliceSettings::kSection, kShownKey, 1) != int(on))
        m_store->setInt(SliceSettings::kSection, kShownKey, on ? 1 : 0);
    if (m_shown == on)
        return;
    // Set before the check box is touched: setChecked fires toggled, which calls setShown again
    // and returns at the equality test instead of looping.
    m_shown = on;
    if (!on)
        m_fetcher->setViewQueue({});
    if (m_toggle && m_toggle->isChecked() != on)
        m_toggle->setChecked(on);
    emit changed();
}

QString PlanTileLayer::unavailableReason(const PlanCrs& crs) const
{
    if (crs.kind == PlanCrs::Kind::Local)
        return tr("The survey is in a local (total-station) system with no tie to the globe, so no map lies under it.");
    if (crs.kind != PlanCrs::Kind::Utm)
        return tr("No survey with GPS positions to place the map under.");
    if (!m_source.source || m_source.cacheFolder.empty())
        return tr("The map has no tile cache folder, so it has no tiles to show.");
    return {};
}

QCheckBox* PlanTileLayer::makeToggle(QWidget* parent)
{
    auto* box = new QCheckBox(tr("Map tiles"), parent);
    box->setObjectName(QStringLiteral("PlanMapTilesBox"));
    box->setChecked(m_shown);
    connect(box, &QCheckBox::toggled, this, &PlanTileLayer::setShown);
    m_toggle = box;
    updateToggle({});
    return box;
}

void PlanTileLayer::updateToggle(const PlanCrs& crs)
{
    if (!m_toggle)
        return;
    const QString why = unavailableReason(crs);
    m_toggle->setEnabled(why.isEmpty());
    m_toggle->setToolTip(why.isEmpty() ? (fetchAllowed()
                                              ? tr("The map window's tiles under the mosaic; missing ones are downloaded "
                                                   "as the map downloads them.")
                                              : tr("The map window's cached tiles under the mosaic; the map downloads no "
                                                   "tiles, so missing ones stay blank."))
                                       : why);
}

bool PlanTileLayer::fetchAllowed() const
{
    // A server that forms no URL for the root tile (0, 0, 0) gives an empty string, which means no
    // downloads.
    return m_source.source && m_source.download && !m_source.cacheFolder.empty() &&
           !tilesources::tileUrl(m_source.server, *m_source.source, {0, 0, 0}).empty();
}

QImage PlanTileLayer::tileImage(const TileKey& t)
{
    if (!tilemath::validTile(t) || m_bad.count(t))
        return {};
    if (QImage* img = m_memory.object(keyOf(t)))
        return *img;
    const QString file = qpath(tilesources::cacheFile(m_source.cacheFolder, t));
    // A file not yet on disk is not marked bad, so it is looked up again once the fetcher stores
    // it.
    if (!QFile::exists(file))
        return {};
    QImage img(file);
    if (img.isNull()) {
        m_bad.insert(t); // the map replaces it; until then it is not read again
        return {};
    }
    // The cache owns the copy; its cost is the image size in whole kilobytes, at least 1.
    m_memory.insert(keyOf(t), new QImage(img), std::max(1, int(img.sizeInBytes() / 1024)));
    return img;
}

int PlanTileLayer::paint(QPainter& p, const PlanCrs& crs, const PlanViewport& v, bool fetch)
{
    m_lastZoom = -1;
    // !(mpp > 0) also rejects a NaN scale; every early return empties the fetch queue.
    if (!m_shown || !unavailableReason(crs).isEmpty() || !(v.mpp > 0) || v.size.isEmpty()) {
        m_fetcher->setViewQueue({});
        return 0;
    }
    // The widget's ground rectangle: west 500000, north 4000000, 800 × 600 pixels at 0.5 m per
    // pixel covers east 500000–500400 and north 3999700–4000000.
    const plantiles::UtmRect rect {v.west, v.north - v.size.height() * v.mpp, v.west + v.size.width() * v.mpp, v.north};
    const plantiles::TilePlan plan = plantiles::tilesFor(crs.zone, crs.south, rect, v.mpp);
    const auto screen = [&](const plantiles::UtmPoint& u) {
        return QPointF((u.east - v.west) / v.mpp, (v.north - u.north) / v.mpp);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    int drawn = 0;
    std::vector<TileKey> wanted;
    for (const plantiles::PlacedTile& t : plan.tiles) {
        QPolygonF quad;
        for (const plantiles::UtmPoint& c : t.corners)
            quad << screen(c);
        const QImage img = tileImage(t.key);
        if (!img.isNull()) {
            drawWarped(p, img, QRectF(img.rect()), quad);
            ++drawn;
            continue;
        }
        // A coarser cached tile stretched over the missing one.
        for (int up = 1; up <= kMaxStretchLevels && up <= t.key.z; ++up) {
            const TileKey parent {t.key.z - up, t.key.x >> up, t.key.y >> up};
            const QImage pimg = tileImage(parent);
            if (pimg.isNull())
                continue;
            // The child spans 1/2^up of its ancestor each way: with up = 2, a 256-pixel parent and
            // child x = 13, the parent is x = 3, w = 64 and the source starts at (13 − 12) × 64 =
            // 64.
            const double w = double(pimg.width()) / (1 << up), h = double(pimg.height()) / (1 << up);
            drawWarped(p, pimg, QRectF((t.key.x - (parent.x << up)) * w, (t.key.y - (parent.y << up)) * h, w, h), quad);
            ++drawn;
            break;
        }
        if (!m_fetcher->busy(t.key) && !m_fetcher->failed(t.key))
            wanted.push_back(t.key);
    }
    p.restore();
    m_lastZoom = plan.tiles.empty() ? -1 : plan.zoom;
    // Fetched only as the map would: its source has a server and it downloads.
    m_fetcher->setViewQueue(fetch && fetchAllowed() ? wanted : std::vector<TileKey> {});
    return drawn;
}
