/*
 * Connects a plan-view window to the main frame's command, the document's storing hook, the
 * project and the radargram view. install registers the command and chains onto the document's
 * stored hook. open builds the window and its handlers once; on every call it reloads slice and
 * geometry settings, palette, ground velocity, map tiles and the survey file list. storedPass runs
 * after each document storing pass and feeds the live profile while a measurement runs.
 * m_following remembers this, so the first pass after the stop adds the finished profile and
 * clears the live one.
 */
#include "PlanViewWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "DisplayPalette.h"
#include "CMapView.h"
#include "MainCommands.h"
#include "MapSettings.h"
#include "MapWiring.h"
#include "PlanTileLayer.h"
#include "OperatorUi.h"
#include "PickWiring.h"
#include "PlanPickLayer.h"
#include "PlanViewWindow.h"
#include "ProjectWiring.h"
#include "SurveySlice.h"
#include "ViewWiring.h"

#include <QScrollBar>

#include <filesystem>

namespace fs = std::filesystem;

PlanViewWiring::PlanViewWiring(CDELVA_App& app, CDELVA_Doc& doc, ProjectWiring& project, ViewWiring& view)
    : m_app(app), m_doc(doc), m_project(project), m_view(view)
{
}

PlanViewWiring::~PlanViewWiring()
{
    // The window is created without a Qt parent in open, so it is deleted here; if open never ran,
    // deleting nullptr does nothing.
    delete m_window;
}

void PlanViewWiring::install(CMainFrame& frame)
{
    m_frame = &frame;
    frame.setCommandHandler(cmd::PlanView, [this] { open(); });
    // The hook already installed is captured and called first, so other wiring's hooks keep
    // running and storedPass comes after them; each install call adds one more link to the chain.
    auto previous = m_doc.storedHook();
    m_doc.setStoredHook([this, previous] {
        if (previous)
            previous();
        storedPass();
    });
}

std::vector<std::string> PlanViewWiring::surveyFiles() const
{
    std::vector<std::string> files;
    fs::path folder = m_app.currentDir();
    std::error_code ec;
    // An empty current directory falls back to the process working directory; on failure ec
    // absorbs the error and folder stays empty.
    if (folder.empty())
        folder = fs::current_path(ec);
    const std::string name = m_project.workflow().projectName();
    std::string error;
    // The project file is folder/name.delva, e.g. /data/site.delva for project "site"; an empty
    // name, a missing file or a failed slicing all fall through to the open-profile fallback.
    if (!name.empty() && fs::exists(folder / (name + ".delva"), ec) &&
        SliceProfilesOf((folder / (name + ".delva")).string(), files, error))
        return files;
    // Cleared so entries left by a failed slicing do not mix with the fallback.
    files.clear();
    const CProfileSet& set = m_doc.profiles();
    // The fallback holds at most the first profile's channel path and nothing while measuring, so
    // the survey may be empty.
    if (set.isOpen && !set.profiles.empty() && !m_doc.measuring())
        files.push_back(set.profiles.front()->rd3Path);
    return files;
}

void PlanViewWiring::open()
{
    // Handlers and pick connections are made only when the window is first built; later calls only
    // refresh it.
    if (!m_window) {
        m_window = new PlanViewWindow(nullptr);
        m_window->setOpenHandler([this](const std::string& file, int trace) {
            // A click is ignored while measuring or when the profile does not open. The scroll
            // value is trace/10 - 1, clamped at 0: trace 250 gives 24, trace 5 gives 0.
            if (m_doc.measuring() || !m_project.openStoredProfile(file))
                return;
            // The radargram scrolls in tens of traces; the trace comes near its left edge.
            if (CDELVA_View* v = m_view.view())
                v->scrollBar()->setValue(std::max(0, trace / 10 - 1));
            // The main frame comes forward so the opened radargram is seen over the plan window.
            if (m_frame)
                m_frame->activateWindow();
        });
        // Picks: the radargram's codes and messages; each window shows the other's changes.
        PlanPickLayer* picks = m_window->pickLayer();
        picks->setFeatureCodes([this] { return PickFeatureCodes(m_app); });
        picks->setErrorHandler(
            [this](const std::string& text) { m_app.ui().message(text, "Picks", OperatorUi::Icon::Error); });
        picks->picks().setFallbackOrder(&m_app.channelOrder());
        // Changes made in the plan window reload the picks in the radargram and the map; m_window
        // as context ends the connection with the window.
        QObject::connect(picks, &PlanPickLayer::picksChanged, m_window, [this] {
            if (CDELVA_View* v = m_view.view())
                v->reloadPicks();
            if (m_map)
                m_map->refreshPicks();
        });
        // The reverse direction is connected only if a view exists when the window is first built,
        // since this block runs once.
        if (CDELVA_View* v = m_view.view())
            QObject::connect(v, &CDELVA_View::picksChanged, m_window, [this] { m_window->pickLayer()->poll(); });
    }
    SliceSettings settings;
    settings.read(m_app.store());
    ArrayGeometrySettings geometry;
    geometry.read(m_app.store());
    std::array<std::uint32_t, 64> colours {};
    const DisplayPalette& p = m_view.palette();
    // The first 64 palette entries are taken with the top byte dropped: 0xff123456 becomes
    // 0x123456.
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = p.colours[i] & 0xffffffu;
    m_window->setColours(colours);
    // The stored velocity is in thousandths: 100 gives 0.1.
    m_window->setGroundVelocity(double(m_app.settings().velocity) / 1000.0); // m/µs -> m/ns
    // Tiles are refreshed on every open so changes in the map window since the last open are
    // picked up.
    updateMapTiles();
    m_window->setSurvey(surveyFiles(), settings, geometry);
    // Reset, then storedPass: if a measurement runs, the window gets the live profile at once;
    // otherwise nothing follows.
    m_following = false;
    storedPass();
    m_window->show();
    m_window->raise();
}

void PlanViewWiring::storedPass()
{
    // Passes reach no hidden or unbuilt window; a measurement already running is picked up by the
    // call in open.
    if (!m_window || !m_window->isVisible())
        return;
    const CProfileSet& set = m_doc.profiles();
    if (m_doc.measuring() && !set.profiles.empty()) {
        const PositioningSettings& pos = m_app.positioning();
        // The flag is true when GPS or the total station is switched on in the positioning
        // settings.
        m_window->setLiveProfile(set.profiles.front()->rd3Path, pos.gpsOnOff == 1 || pos.totalStation == 1);
        m_window->storedPass();
        m_following = true;
    } else if (m_following) {
        // The stop's pass: the profile joins the survey.
        m_window->storedPass();
        // The empty path ends live following after the final pass.
        m_window->setLiveProfile("");
        m_following = false;
    }
}

void PlanViewWiring::updateMapTiles()
{
    // The map window's source as it is now; without one, as it was stored.
    PlanMapSource src;
    // With a map window that is not available, src stays default-constructed and the window gets
    // no tile source.
    if (CMapView* map = m_map ? m_map->view() : nullptr) {
        if (map->available()) {
            TileFetcher& f = map->control().fetcher();
            src = {&f.source(), f.server(), f.cacheFolder(), map->control().state().downloadTiles};
        }
    } else {
        MapSettings s;
        s.read(m_app.store());
        const TileSource& ts = tilesources::forProvider(s.tileProvider);
        const fs::path root = tilesources::defaultCacheRoot();
        // Without a cache root src stays default, as in the unavailable-map case.
        if (!root.empty())
            src = {&ts, tilesources::serverFor(ts, &m_app.store()), tilesources::cacheFolder(root, ts), s.downloadTiles};
    }
    m_window->setMapTiles(src, &m_app.store());
}
