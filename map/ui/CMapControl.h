#pragma once
// The slippy-map widget: tiles from the disk cache or the tile server, with
// stretched tiles of the zoom level above or squeezed tiles of the level
// below standing in while a tile is missing; overlays of swath tracks,
// imported GPX tracks and waypoints, the GPS marker, cross-hairs, a scale bar
// and tile outlines; drag, keyboard, wheel and double-click navigation; and a
// selection rectangle (Shift+drag) for the map operations.

#include "GpxReader.h"
#include "MapSettings.h"
#include "MapTypes.h"
#include "TileFetcher.h"

#include <QCache>
#include <QImage>
#include <QWidget>

#include <optional>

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
    // Deletes the cached tiles of the current source; false with `error`
    // when the folder cannot be removed.
    bool clearCache(QString* error = nullptr);
    // Deletes cached tiles of a range; returns how many were removed.
    int deleteCachedTiles(const tilemath::TileRange& r);

    // What the tile's properties say: "Tile not available" with the reason,
    // "Loading", "Cached" or "Not loaded".
    QString tileStatus(const tilemath::TileKey& t) const;

    // Overlays.
    void setSwathTracks(std::vector<MapPolyline> tracks);
    const std::vector<MapPolyline>& swathTracks() const { return m_swaths; }
    void addGpx(const GpxData& d);
    const std::vector<MapPolyline>& importedTracks() const { return m_gpxTracks; }
    const std::vector<MapWaypoint>& waypoints() const { return m_waypoints; }
    void setGpsFix(const MapGpsFix& fix);
    const std::optional<MapGpsFix>& gpsFix() const { return m_gps; }
    void setFollowGps(bool on) { m_followGps = on; }
    bool followGps() const { return m_followGps; }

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

signals:
    void viewChanged();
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
    void drawPolyline(QPainter& p, const MapPolyline& line, const QPen& pen);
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
