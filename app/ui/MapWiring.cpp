/*
 * Places the map view in a stacked widget beside the existing central widget and swaps between the
 * two. The map's menus are visible only while the map is shown. Tracks, coverage and picks are
 * re-read on showing and after a stop. GPS RMC records are forwarded from the reader thread to the
 * view. The Poster is shared with that thread and reaches the view only through a QPointer guarded
 * by its own mutex, which the destructor clears. Until install runs, m_view is null and swap and
 * the refresh methods do nothing.
 */
#include "MapWiring.h"

#include "CDELVA_App.h"
#include "CMainFrame.h"
#include "CMapView.h"
#include "GpsState.h"
#include "MapCoverageFeed.h"
#include "SwathTracks.h"
#include "MapPickOverlay.h"
#include "MapPicksWiring.h"
#include "ThreadMessages.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QStatusBar>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {
constexpr int kRmcToMap = 0x807A;
} // namespace

// Runs on the GPS reader thread. It copies the record under the shared lock, converts it there,
// and posts the fix to the user-interface thread. Other message ids, and calls made before
// gpsPoster set `shared`, are dropped.
struct MapWiring::Poster final : MessagePoster {
    GpsShared* shared = nullptr;
    QPointer<CMapView> view;
    std::mutex lock; // guards `view` against the reader thread
    void post(int id, std::intptr_t, std::intptr_t) override
    {
        if (id != kRmcToMap || !shared)
            return;
        RmcRecord copy;
        {
            std::lock_guard g(shared->lock);
            copy = shared->rmc;
        }
        const MapGpsFix fix = MapWiring::fixFromRmc(copy);
        // The lock is held from the null check until the post, so the destructor cannot clear the
        // view in between. The queued lambda checks its QPointer again because the view may be
        // gone by the time it runs, and it skips drawing while the map is hidden.
        std::lock_guard g(lock);
        if (!view)
            return;
        QMetaObject::invokeMethod(view.data(), [v = view, fix] {
            if (v && v->isVisible())
                v->setGpsFix(fix);
        }, Qt::QueuedConnection);
    }
};

MapWiring::MapWiring(CDELVA_App& app)
    : m_app(app), m_poster(std::make_unique<Poster>()), m_coverage(std::make_unique<MapCoverageFeed>(app))
{
    m_gpsOn = [this] { return m_app.positioning().gpsOnOff != 0; };
    // Without a project front end: the project file in the project folder.
    m_projectName = [this] { return projectInFolder(projectFolder()); };
}

std::filesystem::path MapWiring::projectFolder() const
{
    std::filesystem::path folder = m_app.currentDir();
    // With no current directory, the process working directory is used. If that also fails, the
    // folder stays empty.
    if (folder.empty()) {
        std::error_code ec;
        folder = std::filesystem::current_path(ec);
    }
    return folder;
}

std::string MapWiring::projectInFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Any directory error ends the scan quietly. Sorting makes the choice stable: for b.delva and
    // a.delva, "a" is returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".delva" && it->is_regular_file(ec))
            names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

MapWiring::~MapWiring()
{
    // After this, a post racing the destruction sees a null view and returns.
    std::lock_guard g(m_poster->lock);
    m_poster->view = nullptr;
}

MapGpsFix MapWiring::fixFromRmc(const RmcRecord& r)
{
    MapGpsFix f;
    // Only status 1 counts as a valid fix. Position needs both coordinates valid. Course and speed
    // are always copied, and their flags say whether the values are present.
    f.valid = r.status == 1;
    f.hasPosition = r.latitude.valid && r.longitude.valid;
    if (f.hasPosition)
        f.pos = {r.latitude.signedDegrees, r.longitude.signedDegrees};
    f.hasCourse = r.coursePresent != 0;
    f.course = r.course;
    f.hasSpeed = r.speedPresent != 0;
    f.speedKnots = r.speed;
    return f;
}

MessagePoster& MapWiring::gpsPoster(GpsShared& shared)
{
    // Each call replaces the shared block, so the last caller wins.
    m_poster->shared = &shared;
    return *m_poster;
}

// Returns false before install has created the stack and view.
bool MapWiring::mapShown() const { return m_stack && m_view && m_stack->currentWidget() == m_view; }

void MapWiring::install(CMainFrame& frame)
{
    m_frame = &frame;
    // Created hidden beside the views; the stack shows one or the other.
    m_views = frame.takeCentralWidget();
    m_stack = new QStackedWidget(&frame);
    m_view = new CMapView(&m_app.store(), {}, m_stack);
    m_stack->addWidget(m_views);
    m_stack->addWidget(m_view);
    m_stack->setCurrentWidget(m_views);
    frame.setCentralWidget(m_stack);
    {
        std::lock_guard g(m_poster->lock);
        m_poster->view = m_view;
    }

    // Menu 372: the "&View" menu and the GPX import in "&File".
    QMenu* view = m_view->viewMenu();
    frame.menuBar()->insertMenu(frame.helpMenu()->menuAction(), view);
    view->menuAction()->setVisible(false);
    QAction* gpx = m_view->importGpxAction();
    QAction* before = nullptr;
    const auto fileActions = frame.fileMenu()->actions();
    // The GPX action goes right after SaveForTomvex. If that action is last or absent, `before`
    // stays null and insertAction appends at the end.
    for (int i = 0; i < fileActions.size(); ++i)
        if (fileActions[i] == frame.action(cmd::SaveForTomvex) && i + 1 < fileActions.size())
            before = fileActions[i + 1];
    frame.fileMenu()->insertAction(before, gpx);
    gpx->setVisible(false);

    QObject::connect(m_view, &CMapView::statusMessage, &frame,
                     [&frame](const QString& s) { frame.statusBar()->showMessage(s, 8000); });

    // Swapping back is always possible, even when GPS was switched off meanwhile.
    frame.setCommandHandler(cmd::SwapMap, [this] { swap(); }, [this] { return mapShown() || m_gpsOn(); });
    frame.setCommandHandler(cmd::MapRefresh, [this] {
        if (mapShown())
            m_view->control().refresh();
    }, [this] { return mapShown(); });

    // After every stop the tracks are read again while the map is shown.
    QObject::connect(&frame, &CMainFrame::linkTick, m_view, [this] {
        const bool measuring = m_app.state().measuring;
        if (m_wasMeasuring && !measuring && mapShown())
            refreshTracks();
        else if (measuring && mapShown())
            m_coverage->tick(*m_view, projectFolder(), m_projectName ? m_projectName() : std::string());
        m_wasMeasuring = measuring;
    });
}

void MapWiring::swap()
{
    if (!m_frame || !m_view)
        return;
    if (!mapShown()) {
        // An unavailable map produces a warning and stays hidden.
        if (!m_view->available()) {
            QMessageBox::warning(m_frame, QStringLiteral("DELVASoft"),
                                 QStringLiteral("The map is not available: %1").arg(m_view->unavailableReason()));
            return;
        }
        // Tracks are read before showing so that the fit below sees the current tracks and
        // coverage.
        refreshTracks();
        m_stack->setCurrentWidget(m_view);
        m_view->viewMenu()->menuAction()->setVisible(true);
        m_view->importGpxAction()->setVisible(true);
        m_view->control().setFocus();
        // A project's map opens on its tracks, not wherever the map was last
        // (without tiles that could be a grid of empty squares far away);
        // after that the operator's view is kept.
        const std::string project = m_projectName ? m_projectName() : std::string();
        const bool anything = !m_view->control().swathTracks().empty() || !m_view->control().coverage().empty();
        // Fits once per project. Switching projects fits again, while re-showing the same project
        // keeps the operator's view.
        if (anything && (!m_fitted || project != m_fittedProject)) {
            m_view->control().zoomToTracks();
            m_fitted = true;
            m_fittedProject = project;
        }
    } else {
        m_stack->setCurrentWidget(m_views);
        m_view->viewMenu()->menuAction()->setVisible(false);
        m_view->importGpxAction()->setVisible(false);
    }
    if (m_shownHook)
        m_shownHook(mapShown());
    // Re-evaluates MapRefresh and SwapMap, whose enabled state depends on mapShown.
    m_frame->updateCommandStates();
}

void MapWiring::refreshTracks()
{
    if (!m_view)
        return;
    const std::string name = m_projectName ? m_projectName() : std::string();
    m_view->setSwathTracks(swathtracks::readProjectTracks(projectFolder(), name));
    // The coverage refresh here uses the default areas=true, so areas are always rebuilt after a
    // stop or on showing.
    m_coverage->refresh(*m_view, projectFolder(), name, m_app.state().measuring);
    refreshPicks();
}

void MapWiring::refreshPicks()
{
    if (!m_view)
        return;
    const std::string name = m_projectName ? m_projectName() : std::string();
    MapPickOverlay::of(m_view->control()).setPicks(ProjectMapPicks(projectFolder(), name));
}
