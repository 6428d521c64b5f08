/*
 * Wraps the map widget in a window with two hidden progress rows, one for GPX import and one for
 * cache clearing, and a table of command actions keyed by id that fill both the View menu and the
 * context menu. The constructor builds the rows and commands, finds or creates the cache root,
 * reads the saved settings and selects the tile source, and updateChecks keeps every checkable
 * action in step with the map's state. GPX files are read and prepared on a worker thread that
 * posts progress and its result back to the main thread; the destructor cancels and waits for that
 * worker. Cache clearing is delegated to the map, whose cacheCleared signal hides the clearing
 * row.
 */
#include "CMapView.h"

#include "MapDialogs.h"
#include "SettingsStore.h"

#include <QCoreApplication>

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

CMapView::CMapView(SettingsStore* store, std::filesystem::path cacheRoot, QWidget* parent)
    : QWidget(parent), m_store(store), m_cacheRoot(std::move(cacheRoot)), m_map(new CMapControl(this))
{
    setObjectName(QStringLiteral("MapWindow"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Each row is hidden until needed and added to the layout before the map, so it appears above
    // it; only the import row gets a Cancel button.
    const auto progressRow = [this, lay](QWidget*& row, QLabel*& text, QProgressBar*& bar, bool cancel) {
        row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6, 3, 6, 3);
        text = new QLabel(row);
        bar = new QProgressBar(row);
        bar->setMaximumWidth(240);
        h->addWidget(text);
        h->addWidget(bar);
        if (cancel) {
            auto* b = new QPushButton(QStringLiteral("Cancel"), row);
            connect(b, &QPushButton::clicked, this, &CMapView::cancelImport);
            h->addWidget(b);
        }
        h->addStretch();
        row->setVisible(false);
        lay->addWidget(row);
    };
    progressRow(m_importRow, m_importText, m_importBar, true);
    QLabel* clearText = nullptr;
    QProgressBar* clearBar = nullptr;
    progressRow(m_clearRow, clearText, clearBar, false);
    clearText->setText(QStringLiteral("Deleting the cached tiles..."));
    clearBar->setRange(0, 0); // busy: the count is not known in advance
    lay->addWidget(m_map, 1);
    // Commands are built before the source is selected, since selectSource ends in updateChecks,
    // which looks the actions up by id.
    buildCommands();

    if (m_cacheRoot.empty())
        m_cacheRoot = tilesources::defaultCacheRoot();
    // m_unavailable holds the reason when the root cannot be found or created, and m_available is
    // true only when there is no reason; with an empty root, sources get an empty cache folder.
    if (m_cacheRoot.empty())
        m_unavailable = QStringLiteral("The user's cache folder cannot be found.");
    else if (!QDir().mkpath(QString::fromStdString(m_cacheRoot.string())))
        m_unavailable = QStringLiteral("The tile cache folder %1 cannot be created.")
                            .arg(QString::fromStdString(m_cacheRoot.string()));
    m_available = m_unavailable.isEmpty();

    // Without a store the settings keep their defaults.
    MapSettings s;
    if (m_store)
        s.read(*m_store);
    selectSource(s.tileProvider);
    m_map->setCentre({s.latitude, s.longitude});
    m_map->setZoom(s.zoom);
    m_map->setOptions(s);
    updateChecks();

    connect(m_map, &CMapControl::viewChanged, this, &CMapView::updateChecks);
    connect(m_map, &CMapControl::followGpsChanged, this, &CMapView::updateChecks);
    connect(m_map, &CMapControl::tileFailed, this, &CMapView::statusMessage);
    connect(m_map, &CMapControl::cacheCleared, this, [this](bool ok, const QString& error) {
        // The row stays visible if another clear is still running.
        m_clearRow->setVisible(m_map->clearingCache());
        if (ok)
            emit statusMessage(QStringLiteral("Tile cache cleared"));
        else
            message(error);
    });
}

CMapView::~CMapView()
{
    // The worker holds a pointer to m_cancelImport, so it is told to stop and waited for before
    // the member goes away; its queued result is then ignored by the QPointer check.
    if (m_import) {
        m_cancelImport = true;
        m_import->wait();
    }
    saveSettings();
}

void CMapView::saveSettings()
{
    // Writes the map's current state, view and options together, so changes made through the
    // toggles are kept.
    if (m_store)
        m_map->state().write(*m_store);
}

// Each source has its own cache folder under the root, created before the map switches to it.
void CMapView::selectSource(int provider)
{
    const TileSource& s = tilesources::forProvider(provider);
    // Cache folder first, then the source.
    std::filesystem::path folder;
    if (!m_cacheRoot.empty()) {
        folder = tilesources::cacheFolder(m_cacheRoot, s);
        QDir().mkpath(QString::fromStdString(folder.string()));
    }
    m_map->setTileSource(s, tilesources::serverFor(s, m_store), folder);
    updateChecks();
}

QAction* CMapView::action(int id) const
{
    const auto it = m_actions.find(id);
    // Returns null for an id that has no command, and callers check for that.
    return it == m_actions.end() ? nullptr : it->second;
}

// The id is kept both in the action's data and in the table; registering an id twice keeps the
// later action in the table.
QAction* CMapView::addCommand(int id, const QString& text, std::function<void()> run, bool checkable)
{
    auto* a = new QAction(text, this);
    a->setData(id);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions[id] = a;
    return a;
}

// field is a pointer to one bool in MapSettings; the command flips it on a copy of the map's state
// and applies the whole copy back.
void CMapView::addToggle(int id, const QString& text, bool MapSettings::*field)
{
    addCommand(id, text, [this, field] {
        MapSettings s = m_map->state();
        s.*field = !(s.*field);
        m_map->setOptions(s);
        updateChecks();
    }, true);
}

void CMapView::buildCommands()
{
    m_zoomGroup = new QActionGroup(this);
    // Zoom actions use ids Zoom0 + z and share an exclusive group, so checking one unchecks the
    // rest.
    for (int z = tilemath::kMinZoom; z <= tilemath::kMaxZoom; ++z) {
        QAction* a = addCommand(mapcmd::Zoom0 + z, QString::number(z), [this, z] { m_map->setZoom(z, true); }, true);
        m_zoomGroup->addAction(a);
    }
    addToggle(mapcmd::AutoDownload, QStringLiteral("Auto Download Tiles"), &MapSettings::downloadTiles);
    addToggle(mapcmd::DownloadCentreOutwards, QStringLiteral("Download Tiles from center outwards"),
              &MapSettings::downloadCentreOutwards);
    addToggle(mapcmd::DrawCenterCrossHairs, QStringLiteral("Draw Center Crosshairs"), &MapSettings::drawCenterCrossHairs);
    addToggle(mapcmd::DrawScaleBar, QStringLiteral("Draw Scale Bar"), &MapSettings::drawScaleBar);
    addToggle(mapcmd::DrawTileOutlines, QStringLiteral("Draw Tile Outlines"), &MapSettings::drawTileOutlines);
    addToggle(mapcmd::AllowDrag, QStringLiteral("Allow Drag"), &MapSettings::allowDrag);
    addToggle(mapcmd::AllowKeyboard, QStringLiteral("Allow Keyboard"), &MapSettings::allowKeyboard);
    addToggle(mapcmd::AllowMouseZoom, QStringLiteral("Allow Mouse Zoom"), &MapSettings::allowMouseZoom);
    addToggle(mapcmd::AllowDoubleClickZoom, QStringLiteral("Allow Double Click Zoom"),
              &MapSettings::allowDoubleClickZoom);
    addToggle(mapcmd::AllowPrevZoomStretch, QStringLiteral("Allow Previous Zoom Stretch"),
              &MapSettings::usePrevZoomStretch);
    addToggle(mapcmd::AllowNextZoomSqueeze, QStringLiteral("Allow Next Zoom Squeeze"), &MapSettings::useNextZoomSqueeze);
    addCommand(mapcmd::ClearCache, QStringLiteral("Clear Cache"), [this] { clearCache(); });
    // Ctrl+F5 itself belongs to the main window's key table.
    addCommand(mapcmd::Refresh, QStringLiteral("Refresh\tCtrl+F5"), [this] { m_map->refresh(); });
    addCommand(mapcmd::RefreshTile, QStringLiteral("Refresh Tile"), [this] {
        m_map->armRefreshTile();
        emit statusMessage(mapstrings::refreshTilePrompt());
    });
    addCommand(mapcmd::MapOperations, QStringLiteral("Map Operations"), [this] { runMapOperations(); });
    QAction* go = addCommand(mapcmd::GotoCoordinates, QStringLiteral("Goto Coordinates"), [this] { runGotoCoordinates(); });
    go->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    go->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to this widget makes Ctrl+G work only while the map window is shown.
    addAction(go); // live only while the map is shown
    // F itself is the map's key (it has the focus while shown).
    addCommand(mapcmd::FollowGps, QStringLiteral("Follow GPS\tF"), [this] {
        m_map->setFollowGps(!m_map->followGps());
        updateChecks();
    }, true);
    addCommand(mapcmd::ZoomToProject, QStringLiteral("Zoom to Project"), [this] { zoomToProject(); });
    addCommand(mapcmd::ImportGpx, QStringLiteral("&Import GPX File..."), [this] {
        const QString path = m_chooseFile ? m_chooseFile()
                                          : QFileDialog::getOpenFileName(this, QStringLiteral("Import GPX File"), {},
                                                                         QStringLiteral("GPX Files (*.gpx)"));
        if (!path.isEmpty())
            importGpx(path);
    });

    m_sourceGroup = new QActionGroup(this);
    // One checkable action per tile source, under the source's own command id, all in one
    // exclusive group.
    for (int i = 0; i < tilesources::kCount; ++i) {
        const TileSource& s = tilesources::byIndex(i);
        QAction* a = addCommand(s.command, QString::fromLatin1(s.menuText), [this, p = s.provider] { selectSource(p); }, true);
        m_sourceGroup->addAction(a);
    }

    // Both menus get the same QAction objects, so a check changed in one shows in the other, and
    // each menu resyncs the checks just before it opens.
    const auto fill = [this](QMenu* m) {
        QMenu* zoom = m->addMenu(QStringLiteral("Zoom"));
        for (int z = tilemath::kMinZoom; z <= tilemath::kMaxZoom; ++z)
            zoom->addAction(action(mapcmd::Zoom0 + z));
        m->addSeparator();
        for (int id : {mapcmd::AutoDownload, mapcmd::DownloadCentreOutwards, mapcmd::DrawCenterCrossHairs,
                       mapcmd::DrawScaleBar, mapcmd::DrawTileOutlines})
            m->addAction(action(id));
        m->addSeparator();
        for (int id : {mapcmd::AllowDrag, mapcmd::AllowKeyboard, mapcmd::AllowMouseZoom, mapcmd::AllowDoubleClickZoom,
                       mapcmd::AllowPrevZoomStretch, mapcmd::AllowNextZoomSqueeze})
            m->addAction(action(id));
        m->addSeparator();
        for (int id : {mapcmd::UseMapnik, mapcmd::UseCyclemap, mapcmd::UseMapquestOsm, mapcmd::UseMapquestAerial})
            m->addAction(action(id));
        m->addSeparator();
        for (int id : {mapcmd::ClearCache, mapcmd::Refresh, mapcmd::RefreshTile, mapcmd::MapOperations,
                       mapcmd::GotoCoordinates})
            m->addAction(action(id));
        m->addSeparator();
        for (int id : {mapcmd::FollowGps, mapcmd::ZoomToProject})
            m->addAction(action(id));
        connect(m, &QMenu::aboutToShow, this, &CMapView::updateChecks);
    };
    m_viewMenu = new QMenu(QStringLiteral("&View"), this);
    fill(m_viewMenu);
    m_contextMenu = new QMenu(this);
    fill(m_contextMenu);
    m_contextMenu->addSeparator();
    QAction* props = m_contextMenu->addAction(QStringLiteral("Tile Properties"));
    // Uses the position stored by contextMenuEvent, since the menu is shown without blocking.
    connect(props, &QAction::triggered, this, [this] { showTileProperties(m_contextPos); });
}

void CMapView::updateChecks()
{
    // Read fresh on each call; the zoom action is found from the integer zoom level and the source
    // action from the source's command id.
    const MapSettings s = m_map->state();
    const std::pair<int, bool> toggles[] = {
        {mapcmd::AutoDownload, s.downloadTiles},
        {mapcmd::DownloadCentreOutwards, s.downloadCentreOutwards},
        {mapcmd::DrawCenterCrossHairs, s.drawCenterCrossHairs},
        {mapcmd::DrawScaleBar, s.drawScaleBar},
        {mapcmd::DrawTileOutlines, s.drawTileOutlines},
        {mapcmd::AllowDrag, s.allowDrag},
        {mapcmd::AllowKeyboard, s.allowKeyboard},
        {mapcmd::AllowMouseZoom, s.allowMouseZoom},
        {mapcmd::AllowDoubleClickZoom, s.allowDoubleClickZoom},
        {mapcmd::AllowPrevZoomStretch, s.usePrevZoomStretch},
        {mapcmd::AllowNextZoomSqueeze, s.useNextZoomSqueeze},
        {mapcmd::FollowGps, m_map->followGps()},
    };
    for (const auto& [id, on] : toggles)
        if (QAction* a = action(id))
            a->setChecked(on);
    if (QAction* z = action(mapcmd::Zoom0 + m_map->zoomLevel()))
        z->setChecked(true);
    if (QAction* src = action(m_map->tileSource().command))
        src->setChecked(true);
}

void CMapView::message(const QString& text, const QString& detail)
{
    // A message callback, when set, replaces the modal box.
    if (m_message) {
        m_message(text, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("DELVASoft"), text, QMessageBox::Ok, this);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

bool CMapView::importGpx(const QString& path)
{
    // Only one import runs at a time; a second call returns false without touching the running
    // one.
    if (m_import)
        return false;
    m_cancelImport = false;
    m_importText->setText(QStringLiteral("Importing %1...").arg(QFileInfo(path).fileName()));
    m_importBar->setRange(0, 100);
    m_importBar->setValue(0);
    m_importRow->setVisible(true);

    QPointer<CMapView> self(this);
    std::atomic<bool>* cancel = &m_cancelImport; // the view waits for the worker before it goes
    m_import = QThread::create([self, path, cancel] {
        // Parsing is most of the work; preparing the tracks for drawing the rest.
        constexpr double kParseShare = 0.8;
        // Progress is posted only when the whole percent changes, which bounds the queued calls to
        // about 101; the returned value tells the reader and the loop whether to go on.
        int shown = -1;
        const auto report = [&](double fraction) {
            const int percent = std::clamp(int(fraction * 100), 0, 100);
            if (percent != shown) {
                shown = percent;
                QMetaObject::invokeMethod(QCoreApplication::instance(), [self, percent] {
                    if (self)
                        self->m_importBar->setValue(percent);
                }, Qt::QueuedConnection);
            }
            return !*cancel;
        };
        auto d = std::make_shared<GpxData>();
        auto prepared = std::make_shared<std::vector<trackgeo::PreparedTrack>>();
        std::string error;
        // Parsing fills 0 to 80 percent: half the file read reports 40.
        bool ok = gpx::readFile(path.toStdString(), *d, error, [&](double f) { return report(f * kParseShare); });
        std::size_t total = 0, done = 0;
        for (const MapPolyline& l : d->segments)
            total += l.points.size();
        for (const MapPolyline& l : d->segments) {
            // Preparing fills the last 20 percent by points done: 300 of 1000 points gives 0.8 +
            // 0.2 * 0.3 = 86 percent. A parse failure or a cancel stops the loop, and the max with
            // 1 keeps an empty file from dividing by zero.
            if (!ok || !report(kParseShare + (1 - kParseShare) * double(done) / double(std::max<std::size_t>(1, total)))) {
                ok = false;
                break;
            }
            prepared->push_back(trackgeo::prepare(l));
            done += l.points.size();
        }
        // A cancel during the last stretch still marks the import failed, with the cancel text as
        // its error.
        if (*cancel) {
            ok = false;
            error = gpx::kCancelled;
        }
        const QString err = QString::fromStdString(error);
        // The data travels in shared pointers so the posted lambda can be copied without copying
        // the tracks.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, ok, path, err, d, prepared] {
            if (self)
                self->importDone(ok, path, err, *d, *prepared);
        }, Qt::QueuedConnection);
    });
    connect(m_import, &QThread::finished, m_import, &QObject::deleteLater);
    m_import->start();
    return true;
}

void CMapView::importDone(bool ok, const QString& path, const QString& error, GpxData& d,
                          std::vector<trackgeo::PreparedTrack>& prepared)
{
    // The worker posts this call as its last step, so waiting here only lets its thread finish
    // before the pointer is cleared; the thread object deletes itself on finishing.
    if (m_import)
        m_import->wait();
    m_import = nullptr;
    m_importRow->setVisible(false);
    if (!ok) {
        // A cancelled import only reports on the status line; any other failure shows a message
        // with the reader's error as detail.
        if (m_cancelImport)
            emit statusMessage(QStringLiteral("Import of %1 cancelled").arg(QFileInfo(path).fileName()));
        else
            message(QString::fromStdString(gpx::failureMessage(path.toStdString())), error);
        emit gpxImported(false);
        return;
    }
    // The counts are taken before d is moved into the map.
    const std::size_t waypoints = d.waypoints.size(), segments = d.segments.size();
    // Show what came in: centre on the first point of the file.
    if (!d.segments.empty())
        goTo(d.segments.front().points.front());
    else if (!d.waypoints.empty())
        goTo(d.waypoints.front().pos);
    m_map->addGpx(std::move(d), std::move(prepared));
    emit statusMessage(QStringLiteral("Imported %1 waypoints and %2 track segments").arg(waypoints).arg(segments));
    emit gpxImported(true);
}

void CMapView::goTo(const GeoPoint& p)
{
    // Any jump made by this view, from an import or the coordinate dialog, stops following the
    // GPS.
    m_map->setFollowGps(false);
    m_map->setCentre(p, true);
}

bool CMapView::zoomToProject()
{
    if (m_map->zoomToTracks())
        return true;
    emit statusMessage(QStringLiteral("There are no tracks to zoom to"));
    return false;
}

void CMapView::clearCache()
{
    // The row is shown before the call and afterwards kept only while a deletion is still running;
    // a folder that could not be moved aside is reported only on the status line.
    m_clearRow->setVisible(true);
    QString error;
    if (!m_map->clearCache(&error))
        emit statusMessage(error);
    m_clearRow->setVisible(m_map->clearingCache());
}

void CMapView::runMapOperations()
{
    // The operations dialog needs a selection on the map.
    if (!m_map->hasSelection()) {
        message(mapstrings::noSelection());
        return;
    }
    CMapOperationsDlg dlg(*m_map, this);
    dlg.exec();
}

void CMapView::runGotoCoordinates()
{
    CGotoCoordinatesDlg dlg(this);
    dlg.setPosition(m_map->centre());
    // The map moves only when the dialog is accepted and its position can be read.
    if (dlg.exec() != QDialog::Accepted)
        return;
    GeoPoint p;
    if (dlg.position(p))
        goTo(p);
}

void CMapView::contextMenuEvent(QContextMenuEvent* e)
{
    // Stored in the map's coordinates for Tile Properties, because popup returns at once and the
    // event is gone by the time that command runs.
    m_contextPos = m_map->mapFrom(this, e->pos());
    updateChecks();
    m_contextMenu->popup(e->globalPos());
}

void CMapView::showTileProperties(const QPointF& pos)
{
    // The message lists the tile key, the source's name, its download address and the status from
    // tileStatus.
    const auto t = m_map->tileUnder(pos);
    const std::string url =
        tilesources::tileUrl(m_map->fetcher().server(), m_map->tileSource(), t);
    message(QStringLiteral("Tile %1/%2/%3 of the %4 map\n%5\n%6")
                .arg(t.z)
                .arg(t.x)
                .arg(t.y)
                .arg(QLatin1String(m_map->tileSource().name), QString::fromStdString(url), m_map->tileStatus(t)));
}
