#pragma once
// The slippy-map widget: tiles from the disk cache or the tile server, with
// stretched tiles of the zoom level above or squeezed tiles of the level
// below standing in while a tile is missing; overlays of swath tracks,
// imported GPX tracks and waypoints, the GPS marker, cross-hairs, a scale bar
// and tile outlines; drag, keyboard, wheel and double-click navigation; and a
// selection rectangle (Shift+drag) for the map operations. Where no tile can
// be shown the map is a plain background with a metric grid.
//
// Tracks are drawn from their prepared form (see TrackGeometry.h) into a
// layer image a margin larger than the view, which later repaints reuse
// until the zoom, the tracks or a move past the margin make it stale; a GPS
// fix therefore costs a copy of that image, not a pass over every point.

#include "GpxReader.h"
#include "MapCoverage.h"
#include "MapSettings.h"
#include "MapTypes.h"
#include "TileFetcher.h"
#include "TrackGeometry.h"

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <optional>
#include <set>

class QPainterPath;
class QToolButton;
class QVariantAnimation;

class CMapControl : public QWidget {
    Q_OBJECT
public:
    explicit CMapControl(QWidget* parent = nullptr);
    ~CMapControl() override;

    TileFetcher& fetcher() { return *m_fetcher; }
    // Selects the source and its cache folder; the memory cache is emptied.
    void setTileSource(const TileSource& s, const tilesources::ServerAddress& server,
                       const std::filesystem::path& cacheFolder);
    const TileSource& tileSource() const { return m_fetcher->source(); }

    // Options of the settings table and the interaction options (the centre
    // and zoom fields are ignored here; use setCentre/setZoom).
    void setOptions(const MapSettings& o);
    // Current options with the current centre and zoom filled in.
    MapSettings state() const;

    GeoPoint centre() const { return m_centre; }
    double zoom() const { return m_zoom; }
    // The zoom level whose tiles are drawn.
    int zoomLevel() const;
    void setCentre(const GeoPoint& p, bool animate = false);
    void setZoom(double z, bool animate = false);

    // Screen <-> geographic position at the current view.
    QPointF toScreen(const GeoPoint& p) const;
    GeoPoint toGeo(const QPointF& screen) const;
    tilemath::TileKey tileUnder(const QPointF& screen) const;

    // Reload all visible tiles / one tile from the server.
    void refresh();
    void refreshTile(const tilemath::TileKey& t);
    // The next left click reloads the tile under it.
    void armRefreshTile() { m_refreshArmed = true; setCursor(Qt::CrossCursor); }
    bool refreshArmed() const { return m_refreshArmed; }
    // Empties the cache of the current source at once (its folder is moved
    // aside and made anew) and deletes the old tiles on a worker thread;
    // cacheCleared() tells how that went. False with `error` when the
    // folder could not be moved aside; the tiles are then deleted in place.
    bool clearCache(QString* error = nullptr);
    bool clearingCache() const { return m_clearing > 0; }
    // Deletes cached tiles of a range; returns how many were removed.
    int deleteCachedTiles(const tilemath::TileRange& r);

    // What the tile's properties say: "Tile not available" with the reason,
    // "Loading", "Cached" or "Not loaded".
    QString tileStatus(const tilemath::TileKey& t) const;

    // Overlays.
    void setSwathTracks(std::vector<MapPolyline> tracks);
    const std::vector<MapPolyline>& swathTracks() const { return m_swaths; }
    void addGpx(const GpxData& d);
    // The same with the tracks already prepared (one per segment, in order),
    // as an import worker hands them over.
    void addGpx(GpxData d, std::vector<trackgeo::PreparedTrack> prepared);
    const std::vector<MapPolyline>& importedTracks() const { return m_gpxTracks; }
    const std::vector<MapWaypoint>& waypoints() const { return m_waypoints; }
    // The survey's coverage: swaths, gaps, the fix-quality track, and the
    // areas in a box at the top right.
    void setCoverage(MapCoverage c);
    const MapCoverage& coverage() const { return m_coverage; }
    // The text of that box (empty while there is no coverage).
    QString coverageText() const;
    void setGpsFix(const MapGpsFix& fix);
    const std::optional<MapGpsFix>& gpsFix() const { return m_gps; }
    // While following, every fix with a position moves the centre there.
    // Dragging, the arrow keys, a double click and the callers that go to a
    // place stop it; the "Follow GPS" button or the F key resume it.
    void setFollowGps(bool on);
    bool followGps() const { return m_followGps; }
    // The text beside the GPS marker: speed in knots, km/h and m/s, course.
    static QString gpsLabel(const MapGpsFix& fix);

    // Fits the view to the swath tracks and the coverage, or without them to the imported
    // tracks and waypoints; false when there is nothing to show.
    bool zoomToTracks();

    // Selection rectangle (corners in any order).
    bool hasSelection() const { return m_selection.has_value(); }
    std::pair<GeoPoint, GeoPoint> selection() const { return *m_selection; }
    void setSelection(const GeoPoint& a, const GeoPoint& b) { m_selection = {{a, b}}; update(); }
    void clearSelection() { m_selection.reset(); update(); }

    // Tiles drawn in the last paint that came from the tile itself, from
    // the level above (stretched) or below (squeezed), or not at all.
    struct PaintStats {
        int exact = 0, stretched = 0, squeezed = 0, missing = 0;
    };
    PaintStats lastPaint() const { return m_stats; }
    // How often the track layer was drawn anew (the rest reused it).
    int trackLayerRenders() const { return m_layerRenders; }

signals:
    void viewChanged();
    void followGpsChanged(bool on);
    // After clearCache(): ok, or the folder that could not be emptied.
    void cacheCleared(bool ok, const QString& error);
    void tileFailed(const QString& message);
    void tileRefreshed(const tilemath::TileKey& t);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // A tile from memory or disk; null when neither has it.
    QImage tileImage(const tilemath::TileKey& t);
    bool drawStretched(QPainter& p, const tilemath::TileKey& t, const QRectF& target);
    bool drawSqueezed(QPainter& p, const tilemath::TileKey& t, const QRectF& target);
    void drawOverlays(QPainter& p);
    void drawCoverageAreas(QPainter& p);
    void drawFixTrack(QPainter& p);
    void drawGrid(QPainter& p, const QPainterPath& where);
    void drawTrackLayer(QPainter& p);
    void renderTrackLayer(qreal dpr);
    void tracksChanged();
    // World units per pixel at the current zoom, and the view's centre.
    double pixelsPerUnit() const;
    trackgeo::Point centreUnit() const;
    void panPixels(double dx, double dy);
    void onTileStored(const tilemath::TileKey& t);
    static quint64 cacheKey(const tilemath::TileKey& t);

    TileFetcher* m_fetcher;
    MapSettings m_opt;
    GeoPoint m_centre{MapSettings::kInitialLatitude, MapSettings::kInitialLongitude};
    double m_zoom = MapSettings::kInitialZoom;
    QCache<quint64, QImage> m_memory;
    QVariantAnimation* m_zoomAnim = nullptr;
    std::vector<MapPolyline> m_swaths;
    std::vector<MapPolyline> m_gpxTracks;
    std::vector<MapWaypoint> m_waypoints;
    std::vector<trackgeo::PreparedTrack> m_swathGeo;
    std::vector<trackgeo::PreparedTrack> m_gpxGeo;
    std::vector<trackgeo::Point> m_waypointUnits;
    // The track layer: the image, the world position of its top-left
    // corner, and what it was drawn for.
    struct Layer {
        QImage image;
        trackgeo::Point origin;
        double zoom = -1;
        qreal dpr = 0;
        quint64 generation = 0;
    } m_layer;
    quint64 m_tracksGeneration = 1;
    int m_layerRenders = 0;
    // Tiles that did not decode and were deleted to be fetched again;
    // each is deleted once per source, so a tile the disk keeps bad does
    // not cost a download every repaint.
    std::set<tilemath::TileKey> m_badTiles;
    int m_clearing = 0;
    std::vector<QPointer<QThread>> m_workers;
    QToolButton* m_followButton = nullptr;
    MapCoverage m_coverage;
    class QLabel* m_coverageInfo = nullptr;
    std::optional<MapGpsFix> m_gps;
    bool m_followGps = true;
    std::optional<std::pair<GeoPoint, GeoPoint>> m_selection;
    bool m_refreshArmed = false;
    bool m_dragging = false;
    bool m_selecting = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    PaintStats m_stats;
};
