#pragma once
// The map window in the main window: created hidden at start-up, swapped
// with the channel tree and the two views by Ctrl+F4 (with GPS positioning
// on), its "&View" menu and "&Import GPX File..." shown only while it is,
// Ctrl+F5 refreshing its tiles, the swath tracks rebuilt from the project's
// ".cor" files whenever it is shown and after every stop (the swath
// coverage too, and every few seconds while measuring), and the GPS
// reader's RMC records drawn as the GPS marker.

#include "MapTypes.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class CDELVA_App;
class CMainFrame;
class CMapView;
class MapCoverageFeed;
class MessagePoster;
class QStackedWidget;
class QWidget;
struct GpsShared;
struct RmcRecord;

class MapWiring {
public:
    explicit MapWiring(CDELVA_App& app);
    ~MapWiring();
    void install(CMainFrame& frame);

    CMapView* view() const { return m_view; }
    bool mapShown() const;
    // Ctrl+F4.
    void swap();
    // Reads the project's coordinate files again and hands them to the map.
    void refreshTracks();
    // Reads the project's picks files again: a pick was added, moved or deleted.
    void refreshPicks();

    // The open project's name (no tracks without one).
    void setProjectQuery(std::function<std::string()> q) { m_projectName = std::move(q); }
    // Whether GPS positioning is on (default: the stored positioning choice).
    void setGpsOnQuery(std::function<bool()> q) { m_gpsOn = std::move(q); }
    // Told whenever the map is shown or hidden (the GPS reader sends RMC
    // records only while it is).
    void setMapShownHook(std::function<void(bool)> f) { m_shownHook = std::move(f); }

    // The poster to give the GPS reader for the map's message: its wParam
    // is the RmcRecord inside `shared`, copied here under the shared lock
    // and handed to the map on the user-interface thread.
    MessagePoster& gpsPoster(GpsShared& shared);
    static MapGpsFix fixFromRmc(const RmcRecord& r);

    // The folder the ".cor" files are read from (the project folder), and
    // the name of the first project file (".delva") in a folder.
    std::filesystem::path projectFolder() const;
    static std::string projectInFolder(const std::filesystem::path& folder);

private:
    struct Poster;
    CDELVA_App& m_app;
    CMainFrame* m_frame = nullptr;
    CMapView* m_view = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_views = nullptr;
    std::function<std::string()> m_projectName;
    std::function<bool()> m_gpsOn;
    std::function<void(bool)> m_shownHook;
    std::unique_ptr<Poster> m_poster;
    std::unique_ptr<MapCoverageFeed> m_coverage;
    bool m_wasMeasuring = false;
    bool m_fitted = false;
    std::string m_fittedProject;
};
