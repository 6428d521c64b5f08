#pragma once
// The map window: the slippy-map control with the map's commands (the
// "&View" menu and the context menu), its ten stored settings, tile source
// selection with the cache folders, GPX import, and the two feeds from the
// program: swath tracks and GPS fixes.

#include "CMapControl.h"

#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class SettingsStore;

namespace mapcmd {
enum : int {
    Zoom0 = 32872, Zoom18 = 32890,
    UseMapnik = 32891, UseMapquestAerial = 32892, UseMapquestOsm = 32893, UseCyclemap = 32895,
    AutoDownload = 32896, ClearCache = 32897, Refresh = 32900,
    AllowDrag = 32903, AllowKeyboard = 32904, AllowMouseZoom = 32905, DrawScaleBar = 32906,
    AllowPrevZoomStretch = 32907, AllowNextZoomSqueeze = 32908, DownloadCentreOutwards = 32909,
    DrawTileOutlines = 32911, AllowDoubleClickZoom = 32914, RefreshTile = 32916,
    MapOperations = 32927, DrawCenterCrossHairs = 32930, ImportGpx = 32933, GotoCoordinates = 32944,
    FollowGps = 32960, ZoomToProject = 32961,
};
} // namespace mapcmd

class CMapView : public QWidget {
    Q_OBJECT
public:
    // store: where the ten settings live (read now, written when the view
    // goes); cacheRoot: the "OSMCtrlApp" folder (the user's cache folder
    // when empty).
    explicit CMapView(SettingsStore* store, std::filesystem::path cacheRoot = {}, QWidget* parent = nullptr);
    ~CMapView() override;

    // False when the cache folder could not be found or made; the map then
    // stays unavailable and unavailableReason() says why.
    bool available() const { return m_available; }
    QString unavailableReason() const { return m_unavailable; }

    CMapControl& control() { return *m_map; }
    QAction* action(int id) const;
    // "&View" menu of the map's commands, and the context menu.
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QAction* importGpxAction() const { return action(mapcmd::ImportGpx); }

    void saveSettings();
    // Source by "TileProvider" value (unknown values: the standard tiles).
    void selectSource(int provider);
    const std::filesystem::path& cacheRoot() const { return m_cacheRoot; }

    // Starts importing a GPX file on a worker thread, with its progress
    // shown above the map; false when an import is already running.
    // gpxImported() tells how it ended; on failure the message names the
    // file. A successful import centres the map on the first point and
    // stops following the GPS.
    bool importGpx(const QString& path);
    bool importing() const { return !m_import.isNull(); }
    void cancelImport() { m_cancelImport = true; }
    // Goes to a place (as "Goto Coordinates" does): following the GPS stops.
    void goTo(const GeoPoint& p);
    // "Zoom to Project": the view fitted to the project's tracks.
    bool zoomToProject();
    // Runs the dialogs (as the menu commands do).
    void runMapOperations();
    void runGotoCoordinates();

    // Where messages go (a message box when not set): main text and detail.
    void setMessageSink(std::function<void(const QString&, const QString&)> f) { m_message = std::move(f); }
    // Picks the GPX file to import (a file dialog when not set).
    void setFileChooser(std::function<QString()> f) { m_chooseFile = std::move(f); }

    void setSwathTracks(std::vector<MapPolyline> tracks) { m_map->setSwathTracks(std::move(tracks)); }
    void setCoverage(MapCoverage c) { m_map->setCoverage(std::move(c)); }
    void setGpsFix(const MapGpsFix& fix) { m_map->setGpsFix(fix); }

    // Brings every check mark up to date (menus do it before they show).
    void updateChecks();

signals:
    void statusMessage(const QString& text);
    void gpxImported(bool ok);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QAction* addCommand(int id, const QString& text, std::function<void()> run, bool checkable = false);
    void addToggle(int id, const QString& text, bool MapSettings::*field);
    void buildCommands();
    void message(const QString& text, const QString& detail = {});
    void showTileProperties(const QPointF& pos);
    void importDone(bool ok, const QString& path, const QString& error, GpxData& d,
                    std::vector<trackgeo::PreparedTrack>& prepared);
    void clearCache();

    SettingsStore* m_store;
    std::filesystem::path m_cacheRoot;
    bool m_available = false;
    QString m_unavailable;
    CMapControl* m_map;
    std::map<int, QAction*> m_actions;
    QActionGroup* m_zoomGroup = nullptr;
    QActionGroup* m_sourceGroup = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_contextMenu = nullptr;
    std::function<void(const QString&, const QString&)> m_message;
    std::function<QString()> m_chooseFile;
    QPointF m_contextPos;
    // Progress rows above the map: the GPX import and the cache clearing.
    QWidget* m_importRow = nullptr;
    QLabel* m_importText = nullptr;
    QProgressBar* m_importBar = nullptr;
    QWidget* m_clearRow = nullptr;
    QPointer<QThread> m_import;
    std::atomic<bool> m_cancelImport{false};
};
