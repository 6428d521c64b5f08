#pragma once
// The map's tiles under the plan view's mosaic: the map window's source,
// server and tile cache, tiles read from that cache and drawn as quads
// through their corners in the survey's UTM zone, and missing tiles fetched
// only when the map itself would fetch them. Nothing for a local
// (total-station) system: it has no tie to the globe. Shown or not is the
// operator's "Map tiles" choice, kept in the settings.

#include "PlanGeoref.h"
#include "TileSources.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <filesystem>
#include <set>

class QCheckBox;
class QPainter;
class QWidget;
class SettingsStore;
class TileFetcher;

// What the map window shows its tiles from.
struct PlanMapSource {
    const TileSource* source = nullptr; // null: the map has no tiles (no cache folder)
    tilesources::ServerAddress server;
    std::filesystem::path cacheFolder;
    bool download = false; // the map's "download tiles" choice
};

// The canvas's mapping: ground (west, north) of the widget's top-left
// corner, metres per pixel, and the widget's size.
struct PlanViewport {
    double west = 0.0, north = 0.0, mpp = 1.0;
    QSizeF size;
};

class PlanTileLayer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kShownKey = "MapTiles"; // section "planview"

    explicit PlanTileLayer(QObject* parent = nullptr);
    ~PlanTileLayer() override;

    void setSource(const PlanMapSource& source);
    const PlanMapSource& source() const { return m_source; }
    // Reads the stored choice and keeps every later one there.
    void setStore(SettingsStore* store);
    void setShown(bool on);
    bool shown() const { return m_shown; }
    // Why no tiles can be drawn under a mosaic in `crs`; empty when they can.
    QString unavailableReason(const PlanCrs& crs) const;

    // The "Map tiles" check box, kept in step with the layer; updateToggle
    // enables it for a coordinate system the tiles can be placed in.
    QCheckBox* makeToggle(QWidget* parent);
    void updateToggle(const PlanCrs& crs);

    // Draws the tiles of the view (stand-ins from coarser cached tiles where
    // a tile is missing) and, when `fetch` and the map downloads tiles, asks
    // for the missing ones. Returns the number of tiles drawn.
    int paint(QPainter& p, const PlanCrs& crs, const PlanViewport& view, bool fetch);

    TileFetcher& fetcher() { return *m_fetcher; }
    // The zoom level of the last paint (-1: none drawn).
    int lastZoom() const { return m_lastZoom; }

signals:
    // A tile arrived or the choice changed: the canvas paints again.
    void changed();

private:
    QImage tileImage(const tilemath::TileKey& t);
    bool fetchAllowed() const;

    TileFetcher* m_fetcher;
    PlanMapSource m_source;
    SettingsStore* m_store = nullptr;
    bool m_shown = true;
    QCache<quint64, QImage> m_memory;
    std::set<tilemath::TileKey> m_bad; // on disk but not an image
    QPointer<QCheckBox> m_toggle;
    int m_lastZoom = -1;
};
