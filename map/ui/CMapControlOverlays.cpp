// What the map widget draws over the tiles: the track layer (swath and GPX
// tracks, waypoints), the selection, the GPS marker, cross-hairs, the scale
// bar and the attribution.
#include "CMapControl.h"
#include "MapControlText.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using tilemath::kTileSize;
using mapcontrol::distanceText;

namespace {
// The track layer reaches this far past each edge of the view, so small
// moves (a GPS fix while following) reuse it.
constexpr int kLayerMargin = 256;
const QColor kGpxColour(190, 0, 150);
const QColor kSwathColour(0, 80, 230);
constexpr double kGpxPenWidth = 2.5;
constexpr double kSwathPenWidth = 4;
constexpr double kKnotToKmh = 1.852;
constexpr double kKnotToMs = 1852.0 / 3600.0;

// Unit coordinates are scaled to level-0 world pixels (one tile). The longitude is wrapped because
// unwrapped x can lie outside 0..1.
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

// At zoom 10 this is 256 × 1024 = 262144 pixels per world unit.
double CMapControl::pixelsPerUnit() const { return double(kTileSize) * std::pow(2.0, m_zoom); }

trackgeo::Point CMapControl::centreUnit() const { return trackgeo::toUnit(m_centre); }

void CMapControl::tracksChanged()
{
    // Bumping the generation makes the next drawTrackLayer render the layer anew.
    ++m_tracksGeneration;
    update();
}

// The cached layer while the view lies inside it, else a new one.
void CMapControl::drawTrackLayer(QPainter& p)
{
    // With nothing to draw, the old layer is left as it is and not drawn.
    if (m_swathGeo.empty() && m_gpxGeo.empty() && m_waypointUnits.empty())
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double ppu = pixelsPerUnit();
    const trackgeo::Point c = centreUnit();
    // vx and vy are the world position of the view's top-left corner.
    const double vx = c.x - width() / 2.0 / ppu, vy = c.y - height() / 2.0 / ppu;
    // The layer is reused only when it was drawn at exactly this fractional zoom, this device
    // pixel ratio and this track generation, and when the view rectangle lies inside it. With the
    // 256 px margin, the view can move up to 256 px in any direction before a redraw.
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
    // Rounding to whole pixels keeps the image from being resampled.
    p.drawImage(QPointF(std::round(at.x()), std::round(at.y())), m_layer.image);
}

void CMapControl::renderTrackLayer(qreal dpr)
{
    ++m_layerRenders;
    const double ppu = pixelsPerUnit();
    const trackgeo::Point c = centreUnit();
    // The layer is the view plus kLayerMargin on every side, centred on the current centre.
    const int lw = width() + 2 * kLayerMargin, lh = height() + 2 * kLayerMargin;
    m_layer.origin = {c.x - lw / 2.0 / ppu, c.y - lh / 2.0 / ppu};
    m_layer.zoom = m_zoom;
    m_layer.dpr = dpr;
    m_layer.generation = m_tracksGeneration;
    // The image is sized in device pixels, so on a ratio-2 screen it holds four times as many
    // pixels.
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
                // The area is shifted by −k to query in the track's own coordinates, and the
                // points are shifted by +k when drawn.
                for (const auto& r : trackgeo::visibleRanges(l, area.shifted(-k))) {
                    poly.clear();
                    for (std::size_t i = r.first; i <= r.last; ++i)
                        poly << QPointF((l.points[i].x + k - o.x) * ppu, (l.points[i].y - o.y) * ppu);
                    // A range of a single point is drawn as a dot the width of the pen.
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
    // GPX tracks are drawn first so the swath tracks lie on top of them.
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
        // m_waypoints and m_waypointUnits are appended together in addGpx, so index i refers to
        // the same waypoint in both.
        if (!m_waypoints[i].label.empty())
            lp.drawText(pt + QPointF(7, -6), QString::fromStdString(m_waypoints[i].label));
    }
}

// These overlays are drawn straight onto the widget each paint, not into the layer; later items
// lie on top of earlier ones.
void CMapControl::drawOverlays(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);

    if (m_selection) {
        // Normalised because the corners may come in any order.
        const QRectF r = QRectF(toScreen(m_selection->first), toScreen(m_selection->second)).normalized();
        p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
        p.setBrush(QColor(0, 120, 255, 40));
        p.drawRect(r);
    }

    if (m_gps && m_gps->hasPosition) {
        const QPointF c = toScreen(m_gps->pos);
        const QColor fill = m_gps->valid ? QColor(0, 170, 60) : QColor(210, 40, 40);
        if (m_gps->hasCourse) {
            // The course is in degrees clockwise from north. Screen y points down, so north is (0,
            // −1), and 90° gives (1, 0), pointing east; side is perpendicular to it and widens the
            // arrow head.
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
            // The label box's top-left sits 12 px right of and 20 px below the marker centre.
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
        // A wide white line under a thin black one keeps the marks visible on any background.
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
        // The bar is at most 200 px or a third of the width; a result of zero pixels draws
        // nothing.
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
    // The attribution box sits flush in the bottom-right corner.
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
    // With neither speed nor course the label is empty, and drawOverlays then draws no box.
    return label.join(QStringLiteral("  "));
}

void CMapControl::setSwathTracks(std::vector<MapPolyline> tracks)
{
    m_swaths = std::move(tracks);
    m_swathGeo.clear();
    m_swathGeo.reserve(m_swaths.size());
    // Every track is prepared here, on the calling thread.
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
    // When the counts differ, the handed-over tracks are dropped and prepared again, so m_gpxGeo
    // stays parallel to m_gpxTracks.
    if (prepared.size() != d.segments.size()) {
        prepared.clear();
        for (const MapPolyline& l : d.segments)
            prepared.push_back(trackgeo::prepare(l));
    }
    for (auto& t : prepared)
        m_gpxGeo.push_back(std::move(t));
    for (auto& l : d.segments)
        m_gpxTracks.push_back(std::move(l));
    // Each waypoint's unit position is stored beside it, so the layer does not project them on
    // each render.
    for (auto& w : d.waypoints) {
        m_waypointUnits.push_back(trackgeo::toUnit(w.pos));
        m_waypoints.push_back(std::move(w));
    }
    tracksChanged();
}

bool CMapControl::zoomToTracks()
{
    trackgeo::Box box;
    for (const auto& t : m_swathGeo)
        box.add(t.bounds);
    for (const MapCoverage::Swath& s : m_coverage.swaths)
        for (const GeoPoint& g : s.outline)
            box.add(trackgeo::toUnit(g));
    // GPX tracks and waypoints count only when there are no swaths and no coverage outlines.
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
    // This is the world fraction per view pixel, times 256. A box 0.001 wide in a 960 px usable
    // width gives about 2.67e−4; −log2 of that is about 11.87, floored to 11. At zoom 11 the box
    // spans about 524 px, while at zoom 12 it would need 1048 px.
    const double span = std::max((box.x1 - box.x0) / w, (box.y1 - box.y0) / h) * tilemath::kTileSize;
    // A zero span, as with a single waypoint, uses the largest zoom.
    const double z = span > 0 ? std::floor(-std::log2(span)) : double(tilemath::kMaxZoom);
    setFollowGps(false);
    // The zoom is set before the centre, both without animation, so the view is final when this
    // returns.
    setZoom(std::clamp(z, double(tilemath::kMinZoom), double(tilemath::kMaxZoom)));
    setCentre(fromUnit({(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}));
    return true;
}
