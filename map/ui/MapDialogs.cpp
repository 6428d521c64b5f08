/*
 * Builds the two map dialogs and the status texts that they and the map commands show. The
 * operations dialog reads the map's selection rectangle once, when it is built. It counts the
 * tiles that rectangle covers from the lowest zoom level down to the chosen one, and on "Cache
 * Tiles" it queues each of those tiles with the map's fetcher. From then on the fetcher's
 * bulkProgress and bulkAborted signals drive the progress bar until finish() restores the buttons.
 * While a run is active (m_running), the Close button cancels instead of closing and deleting is
 * refused. The go-to dialog edits longitude and latitude as degrees, minutes, seconds and
 * hemisphere, and it refuses a position beyond ±180 or ±90.
 */
#include "MapDialogs.h"

#include "CMapControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace mapstrings {
QString noSelection()
{
    return QStringLiteral("There is no selection rectangle. Hold Shift and drag over the map to select an area first.");
}
QString caching(long long done, long long total)
{
    return QStringLiteral("Caching tiles: %1 of %2 done").arg(done).arg(total);
}
QString cached(long long ok, long long failed)
{
    // Mentions failures only when there were some: cached(10, 0) gives "10 tiles cached", and
    // cached(8, 2) gives "8 tiles cached, 2 could not be fetched".
    return failed ? QStringLiteral("%1 tiles cached, %2 could not be fetched").arg(ok).arg(failed)
                  : QStringLiteral("%1 tiles cached").arg(ok);
}
QString refreshTilePrompt() { return QStringLiteral("Click the tile to refresh"); }
QString deleted(long long n) { return QStringLiteral("%1 cached tiles deleted").arg(n); }
QString cancelled(long long done, long long total)
{
    return QStringLiteral("Cancelled after %1 of %2 tiles").arg(done).arg(total);
}
QString tooMany(long long n, long long limit)
{
    return QStringLiteral("The selection holds %1 tiles down to this zoom level; at most %2 can be cached at "
                          "once. Choose a smaller rectangle or a lower zoom level.")
        .arg(n)
        .arg(limit);
}
QString bulkForbidden(const QString& host)
{
    return QStringLiteral("Caching areas in advance and asking for tiles to be rendered again are not offered for "
                          "%1: the usage policy of the standard OpenStreetMap tile servers forbids bulk "
                          "downloading. The map still keeps every tile it shows. To cache an area, set a tile "
                          "server of your own (or one that allows it) for this map.")
        .arg(host);
}
} // namespace mapstrings

// ------------------------------------------------------------ map operations

CMapOperationsDlg::CMapOperationsDlg(CMapControl& map, QWidget* parent) : QDialog(parent), m_map(map)
{
    setWindowTitle(QStringLiteral("Map Operations"));
    // The rectangle is read only here, so a later change to the map's selection does not reach a
    // dialog that is already open.
    if (map.hasSelection())
        std::tie(m_a, m_b) = map.selection();

    auto* form = new QFormLayout;
    // Shows the corners as the smaller and the larger latitude and longitude, with five decimals,
    // whichever way the rectangle was dragged.
    form->addRow(QStringLiteral("Selected area:"),
                 new QLabel(QStringLiteral("%1, %2  to  %3, %4")
                                .arg(std::min(m_a.lat, m_b.lat), 0, 'f', 5)
                                .arg(std::min(m_a.lon, m_b.lon), 0, 'f', 5)
                                .arg(std::max(m_a.lat, m_b.lat), 0, 'f', 5)
                                .arg(std::max(m_a.lon, m_b.lon), 0, 'f', 5)));
    m_zoom = new QSpinBox;
    m_zoom->setRange(tilemath::kMinZoom, tilemath::kMaxZoom);
    // Starts two levels deeper than the current view, capped at the deepest level; at zoom 10 the
    // box shows 12.
    m_zoom->setValue(std::min(map.zoomLevel() + 2, tilemath::kMaxZoom));
    form->addRow(QStringLiteral("Cache tiles down to zoom level:"), m_zoom);
    m_count = new QLabel;
    form->addRow(QStringLiteral("Tiles:"), m_count);
    m_replace = new QCheckBox(QStringLiteral("Download tiles already in the cache again"));
    m_rerender = new QCheckBox(QStringLiteral("Ask the server to render the tiles again"));
    form->addRow(m_replace);
    form->addRow(m_rerender);

    m_policy = new QLabel;
    m_policy->setWordWrap(true);
    m_policy->setObjectName(QStringLiteral("BulkPolicy"));
    form->addRow(m_policy);
    // Decided once, from the server the fetcher has now; the flag is not computed again while the
    // dialog is open.
    m_bulkForbidden = tilesources::bulkForbidden(map.fetcher().server());
    m_policy->setVisible(m_bulkForbidden);
    if (m_bulkForbidden)
        m_policy->setText(
            mapstrings::bulkForbidden(QString::fromStdString(tilesources::serverHost(map.fetcher().server()))));

    m_progress = new QProgressBar;
    // A range of 0..1 at value 0 shows an empty bar until startCaching sets the real range.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel;
    m_status->setWordWrap(true);

    m_cacheButton = new QPushButton(QStringLiteral("Cache Tiles"));
    m_deleteButton = new QPushButton(QStringLiteral("Delete Cached Tiles"));
    m_cancelButton = new QPushButton(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cacheButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(m_progress);
    top->addWidget(m_status);
    top->addLayout(buttons);

    // Keeps the shown count in step with the zoom box, so it matches what startCaching and
    // deleteCached will work on.
    const auto recount = [this] { m_count->setText(QString::number(tileCount())); };
    connect(m_zoom, &QSpinBox::valueChanged, this, recount);
    recount();
    // Only caching is switched off for such servers; deleting tiles that are already on disk stays
    // possible.
    if (m_bulkForbidden) {
        m_cacheButton->setEnabled(false);
        m_replace->setEnabled(false);
        m_rerender->setEnabled(false);
    }
    connect(m_cacheButton, &QPushButton::clicked, this, [this] { startCaching(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteCached(); });
    // One button serves two roles: during a run it cancels the run and leaves the dialog open,
    // otherwise it closes the dialog.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_running)
            cancel();
        else
            QDialog::reject();
    });
    // Progress comes from the map's shared fetcher; onProgress ignores it while this dialog has no
    // run active.
    connect(&m_map.fetcher(), &TileFetcher::bulkProgress, this, &CMapOperationsDlg::onProgress);
    // The fetcher drops all of its work on a source change, so progress for the rest of the run
    // would never come; the run is ended as cancelled instead.
    connect(&m_map.fetcher(), &TileFetcher::bulkAborted, this, [this] {
        if (m_running)
            finish(mapstrings::cancelled(m_done, m_total));
    });
}

CMapOperationsDlg::~CMapOperationsDlg()
{
    // Without this, the queued tiles would keep downloading after the dialog is gone.
    if (m_running)
        m_map.fetcher().cancelBulk();
}

void CMapOperationsDlg::setMaxZoom(int z) { m_zoom->setValue(z); }
int CMapOperationsDlg::maxZoom() const { return m_zoom->value(); }
void CMapOperationsDlg::setReplaceCached(bool on) { m_replace->setChecked(on); }
void CMapOperationsDlg::setForceRerender(bool on) { m_rerender->setChecked(on); }
QString CMapOperationsDlg::status() const { return m_status->text(); }

std::vector<tilemath::TileRange> CMapOperationsDlg::ranges() const
{
    std::vector<tilemath::TileRange> r;
    // One range per level, from kMinZoom through the chosen level inclusive.
    for (int z = tilemath::kMinZoom; z <= m_zoom->value(); ++z)
        r.push_back(tilemath::tilesCovering(m_a, m_b, z));
    return r;
}

long long CMapOperationsDlg::tileCount() const
{
    long long n = 0;
    for (const auto& r : ranges())
        n += r.count();
    return n;
}

bool CMapOperationsDlg::startCaching()
{
    if (m_running)
        return false;
    // A refusal puts the policy text in the status, so a call made from code explains itself the
    // way the disabled button does.
    if (m_bulkForbidden) {
        m_status->setText(m_policy->text());
        return false;
    }
    const long long n = tileCount();
    // Checked before anything is queued: with the limit of 10000, a selection of 12000 tiles
    // queues none of them.
    if (n > kMaxTiles) {
        m_status->setText(mapstrings::tooMany(n, kMaxTiles));
        return false;
    }
    m_running = true;
    m_done = m_failed = 0;
    m_total = n;
    // The int cast cannot overflow, because n was just checked against kMaxTiles.
    m_progress->setRange(0, int(n));
    m_progress->setValue(0);
    m_status->setText(mapstrings::caching(0, n));
    m_cacheButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    // The standard tile server renders a tile again when "/dirty" follows its path.
    const std::string suffix = m_rerender->isChecked() ? "/dirty" : "";
    // A re-render request always downloads, because the fetcher skips tiles that are already
    // cached unless replace is set.
    const bool replace = m_replace->isChecked() || m_rerender->isChecked();
    // The fetcher reports bulk jobs through bulkProgress whether a tile was already cached, was
    // fetched or failed; onProgress counts these reports up to m_total.
    for (const auto& r : ranges())
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                m_map.fetcher().enqueueBulk({r.z, x, y}, replace, suffix);
    return true;
}

void CMapOperationsDlg::onProgress(bool ok)
{
    if (!m_running)
        return;
    ++m_done;
    // A failure still advances m_done so that the run can end; failures are also counted
    // separately for the final text.
    m_failed += ok ? 0 : 1;
    m_progress->setValue(int(m_done));
    m_status->setText(mapstrings::caching(m_done, m_total));
    // Ends on the last report: with 40 tiles of which 3 failed, the status ends as "37 tiles
    // cached, 3 could not be fetched".
    if (m_done >= m_total)
        finish(mapstrings::cached(m_done - m_failed, m_failed));
}

void CMapOperationsDlg::cancel()
{
    if (!m_running)
        return;
    // Cancels all bulk work in the fetcher, not only the tiles this dialog queued.
    m_map.fetcher().cancelBulk();
    finish(mapstrings::cancelled(m_done, m_total));
}

void CMapOperationsDlg::finish(const QString& text)
{
    // Cleared first, so any later progress or abort signal from the fetcher is ignored.
    m_running = false;
    m_status->setText(text);
    m_cacheButton->setEnabled(!m_bulkForbidden);
    m_deleteButton->setEnabled(true);
    m_cancelButton->setText(QStringLiteral("Close"));
    // Schedules a repaint of the map once the run is over.
    m_map.update();
    emit cachingFinished();
}

long long CMapOperationsDlg::deleteCached()
{
    // Refused during a run, returning 0, so files are not removed while the fetcher may still be
    // writing them.
    if (m_running)
        return 0;
    long long n = 0;
    // Uses the same ranges as caching, so it deletes from kMinZoom through the chosen level.
    for (const auto& r : ranges())
        n += m_map.deleteCachedTiles(r);
    m_status->setText(mapstrings::deleted(n));
    return n;
}

void CMapOperationsDlg::reject()
{
    // Escape and closing the window come through here: any run is cancelled first (cancel does
    // nothing when idle), then the dialog closes.
    cancel();
    QDialog::reject();
}

// ------------------------------------------------------------ go to coordinates

CGotoCoordinatesDlg::CGotoCoordinatesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Goto Coordinates"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Degrees")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Minutes")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Seconds")), 0, 3);
    // Builds one row of the grid. maxDeg bounds the degree box (180 for longitude, 90 for
    // latitude), and index 1 of the combo box is the negative hemisphere.
    const auto makeRow = [grid](int row, const QString& name, int maxDeg, const QString& pos, const QString& neg) {
        Row r;
        r.deg = new QSpinBox;
        r.deg->setRange(0, maxDeg);
        r.min = new QSpinBox;
        r.min->setRange(0, 59);
        r.sec = new QDoubleSpinBox;
        // Seconds stop just short of 60 with three decimals, so 59.999 is the highest value that
        // can be entered.
        r.sec->setRange(0, 59.999);
        r.sec->setDecimals(3);
        r.hemi = new QComboBox;
        r.hemi->addItems({pos, neg});
        grid->addWidget(new QLabel(name), row, 0);
        grid->addWidget(r.deg, row, 1);
        grid->addWidget(r.min, row, 2);
        grid->addWidget(r.sec, row, 3);
        grid->addWidget(r.hemi, row, 4);
        return r;
    };
    m_lon = makeRow(1, QStringLiteral("Longitude"), 180, QStringLiteral("E"), QStringLiteral("W"));
    m_lat = makeRow(2, QStringLiteral("Latitude"), 90, QStringLiteral("N"), QStringLiteral("S"));
    m_error = new QLabel;
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &CGotoCoordinatesDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CGotoCoordinatesDlg::reject);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(m_error);
    top->addWidget(box);
}

void CGotoCoordinatesDlg::setPosition(const GeoPoint& p)
{
    const auto put = [](Row& r, double v) {
        const auto d = tilemath::toDms(v);
        r.deg->setValue(d.degrees);
        r.min->setValue(d.minutes);
        // Clamped to the top of the spin box, so a seconds value such as 59.9996 is shown as
        // 59.999.
        r.sec->setValue(std::min(d.seconds, 59.999));
        // Index 1 is W or S, which matches how position() reads the sign back.
        r.hemi->setCurrentIndex(d.negative ? 1 : 0);
    };
    put(m_lon, p.lon);
    put(m_lat, p.lat);
}

bool CGotoCoordinatesDlg::position(GeoPoint& p) const
{
    const auto get = [](const Row& r) {
        tilemath::Dms d;
        d.degrees = r.deg->value();
        d.minutes = r.min->value();
        d.seconds = r.sec->value();
        d.negative = r.hemi->currentIndex() == 1;
        return tilemath::fromDms(d);
    };
    const double lon = get(m_lon), lat = get(m_lat);
    // The boxes alone still allow, for example, 90 degrees together with nonzero minutes; anything
    // beyond ±180 or ±90 is refused here, not clamped.
    if (std::fabs(lon) > 180.0 || std::fabs(lat) > 90.0)
        return false;
    // GeoPoint takes latitude first.
    p = {lat, lon};
    return true;
}

void CGotoCoordinatesDlg::accept()
{
    GeoPoint p;
    // An out-of-range entry keeps the dialog open and shows the message instead of closing it.
    if (!position(p)) {
        m_error->setText(QStringLiteral("Longitude must lie within 180° and latitude within 90°."));
        return;
    }
    QDialog::accept();
}
