/*
 * Downloads map tiles into a disk cache and reports each outcome through signals. Two queues feed
 * pump(): view jobs for what the map shows, and bulk jobs queued by caching runs. View jobs are
 * always served first, and at most m_maxConnections requests run at once. m_active maps each reply
 * to its job and m_inFlight holds the keys being fetched, so a tile is never requested twice at
 * the same time; a bulk duplicate waits in m_bulkWaiting and is counted when that fetch ends.
 * finished() checks size, status and errors, store() checks that the data is an image and writes
 * the file, and view failures stay in m_failed until they are cleared.
 */
#include "TileFetcher.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

using tilemath::TileKey;

namespace {
QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
// Tiles are 256 pixels; anything much larger is not a tile.
constexpr int kMaxTileSide = 1024;
} // namespace

TileFetcher::TileFetcher(QObject* parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_source(&tilesources::forProvider(0))
{
    m_userAgent = QByteArrayLiteral("DELVASoft/" DELVA_VERSION " (ground-penetrating radar field acquisition)");
    // One handler for all replies; finished() tells the jobs apart through m_active.
    connect(m_net, &QNetworkAccessManager::finished, this, &TileFetcher::finished);
}

TileFetcher::~TileFetcher()
{
    // Nobody is told while the map itself goes.
    blockSignals(true);
    abortAll();
}

void TileFetcher::setSource(const TileSource& source, const tilesources::ServerAddress& server,
                            const std::filesystem::path& cacheFolder)
{
    // Aborted first, so no reply from the old server can land in the new cache folder; failures
    // are cleared because they belong to the old source.
    abortAll();
    m_source = &source;
    m_server = server;
    m_cacheFolder = cacheFolder;
    m_failed.clear();
}

void TileFetcher::abortAll()
{
    ++m_generation;
    // Computed before the queues are emptied, so bulkAborted is sent only when there was bulk work
    // to abort.
    const bool bulkWork = !m_bulk.empty() || !m_bulkWaiting.empty() ||
                          std::any_of(m_active.begin(), m_active.end(), [](const auto& a) { return a.second.bulk; });
    m_view.clear();
    m_bulk.clear();
    m_bulkWaiting.clear();
    // Emptied before the replies are aborted, so an aborted reply that still reaches finished()
    // finds no job there and is ignored.
    auto active = std::move(m_active);
    m_active.clear();
    m_inFlight.clear();
    for (auto& [reply, job] : active) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (bulkWork)
        emit bulkAborted();
}

void TileFetcher::setViewQueue(const std::vector<TileKey>& tiles)
{
    // Tiles that scrolled out of view are dropped; refreshes stay.
    std::deque<Job> keep;
    for (const Job& j : m_view)
        if (j.replace)
            keep.push_back(j);
    m_view = std::move(keep);
    for (const TileKey& t : tiles)
        if (!m_inFlight.count(t) && !m_failed.count(t))
            m_view.push_back({t, false, false, {}});
    schedulePump();
}

void TileFetcher::schedulePump()
{
    // Merges many calls made in one turn of the event loop into a single later pump().
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_pumpScheduled = false;
        pump();
    }, Qt::QueuedConnection);
}

void TileFetcher::refresh(const TileKey& t, bool bulk)
{
    m_failed.erase(t);
    Job j{t, true, bulk, {}};
    (bulk ? m_bulk : m_view).push_front(j);
    schedulePump();
}

void TileFetcher::refresh(const std::vector<TileKey>& tiles)
{
    // Walked backwards with push_front, so the tiles end up at the front in the order they were
    // given.
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
        m_failed.erase(*it);
        m_view.push_front({*it, true, false, {}});
    }
    pump();
}

void TileFetcher::enqueueBulk(const TileKey& t, bool replace, const std::string& suffix)
{
    m_bulk.push_back({t, replace, true, suffix});
    pump();
}

void TileFetcher::cancelBulk()
{
    m_bulk.clear();
    m_bulkWaiting.clear();
    // Only bulk replies are aborted; view fetches keep running.
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (it->second.bulk) {
            QNetworkReply* r = it->first;
            m_inFlight.erase(it->second.key);
            it = m_active.erase(it);
            r->disconnect(this);
            r->abort();
            r->deleteLater();
        } else {
            ++it;
        }
    }
    // The slots freed from bulk replies can now serve view jobs.
    pump();
}

int TileFetcher::bulkPending() const
{
    int n = int(m_bulk.size() + m_bulkWaiting.size());
    for (const auto& [r, j] : m_active)
        n += j.bulk ? 1 : 0;
    return n;
}

bool TileFetcher::busy(const TileKey& t) const { return m_inFlight.count(t) != 0; }

bool TileFetcher::failed(const TileKey& t, QString* message) const
{
    const auto it = m_failed.find(t);
    if (it == m_failed.end())
        return false;
    if (message)
        *message = it->second;
    return true;
}

void TileFetcher::forgetFailures() { m_failed.clear(); }

void TileFetcher::pump()
{
    // Loops until every slot is taken or both queues are empty; a job that is skipped takes no
    // slot, so the loop simply moves on.
    while (int(m_active.size()) < m_maxConnections && (!m_view.empty() || !m_bulk.empty())) {
        std::deque<Job>& q = m_view.empty() ? m_bulk : m_view;
        Job j = q.front();
        q.pop_front();
        // A tile already being fetched is not requested again: a bulk duplicate is kept so it can
        // be counted when that fetch ends, while a view duplicate is dropped.
        if (m_inFlight.count(j.key)) {
            if (j.bulk)
                m_bulkWaiting.insert(j.key);
            continue;
        }
        if (!j.replace && QFile::exists(qpath(tilesources::cacheFile(m_cacheFolder, j.key)))) {
            // Cache first: a tile on disk is never fetched again unasked.
            // The view asks only for tiles it could not read, and was told
            // of the one that got there meanwhile when it was stored.
            if (j.bulk)
                emit bulkProgress(true);
            continue;
        }
        start(j);
    }
}

void TileFetcher::start(const Job& j)
{
    const std::string url = tilesources::tileUrl(m_server, *m_source, j.key);
    // An empty URL means no server is set, so the job fails without sending a request.
    if (url.empty()) {
        fail(j, QStringLiteral("No tile server is set for the %1 map (setting \"%2\")")
                    .arg(QLatin1String(m_source->name), QLatin1String(m_source->serverKey)));
        return;
    }
    QUrl u(QString::fromStdString(url + j.suffix));
    // Requests go out only to http or https addresses that have a host, checked after the suffix
    // is appended.
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        u.host().isEmpty()) {
        fail(j, QStringLiteral("The tile server address \"%1\" of the %2 map is not an http or https address")
                    .arg(QString::fromStdString(m_server.base), QLatin1String(m_source->name)));
        return;
    }
    QNetworkRequest req(u);
    req.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    req.setTransferTimeout(m_timeoutMs);
    // Redirects are followed, except one that goes from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_net->get(req);
    m_active[reply] = j;
    m_inFlight.insert(j.key);
    // Aborts the download once the size passes kMaxTileBytes, whether the server announced that
    // size or it shows up while receiving; the property tells finished() why the reply ended.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (received > kMaxTileBytes || total > kMaxTileBytes) {
            reply->setProperty("delvaTooLarge", true);
            reply->abort();
        }
    });
}

void TileFetcher::finished(QNetworkReply* reply)
{
    // Every reply is deleted later, including those no longer in m_active.
    reply->deleteLater();
    const auto it = m_active.find(reply);
    // Replies dropped by abortAll or cancelBulk are no longer in m_active and stop here.
    if (it == m_active.end())
        return;
    const Job j = it->second;
    m_active.erase(it);
    m_inFlight.erase(j.key);

    // Cache-job tiles that waited for this fetch count with it.
    const auto countWaiting = [this, key = j.key](bool ok) {
        for (auto n = m_bulkWaiting.erase(key); n > 0; --n)
            emit bulkProgress(ok);
    };
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString host = reply->url().host();
    bool ok = false;
    // Checked before the error code, because the size abort also ends as a cancelled operation;
    // any other cancel here comes from the transfer timeout.
    if (reply->property("delvaTooLarge").toBool()) {
        fail(j, QStringLiteral("%1 sent more than %2 bytes for one tile").arg(host).arg(kMaxTileBytes));
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        fail(j, QStringLiteral("No answer from %1 within %2 s").arg(host).arg(m_timeoutMs / 1000.0));
    } else if (status != 0 && status != 200) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(j, QStringLiteral("Tile not available (%1: HTTP %2 %3)").arg(host).arg(status).arg(reason).trimmed());
    } else if (reply->error() != QNetworkReply::NoError) {
        fail(j, QStringLiteral("Tile not available (%1)").arg(reply->errorString()));
    } else {
        QString message;
        // Reads one byte past the limit, so a body of exactly kMaxTileBytes passes and anything
        // longer is caught.
        const QByteArray data = reply->read(kMaxTileBytes + 1);
        if (data.size() > kMaxTileBytes)
            fail(j, QStringLiteral("%1 sent more than %2 bytes for one tile").arg(host).arg(kMaxTileBytes));
        else if (!store(j, data, message))
            fail(j, message);
        else {
            ok = true;
            emit tileStored(j.key);
            if (j.bulk)
                emit bulkProgress(true);
        }
    }
    // Bulk jobs that waited for this tile share its outcome, and each one is reported as succeeded
    // or failed.
    countWaiting(ok);
    // A slot has been freed, so the next queued job can start.
    pump();
}

bool TileFetcher::store(const Job& j, const QByteArray& data, QString& message)
{
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize size = reader.size();
    // Only the header is checked at this point, so an error page or an image larger than 1024
    // pixels (say 2048×2048) is refused before it is decoded.
    if (!reader.canRead() || !size.isValid() || size.width() > kMaxTileSide || size.height() > kMaxTileSide) {
        message = QStringLiteral("Tile not available (the server's answer is not a tile image)");
        return false;
    }
    if (reader.read().isNull()) {
        message = QStringLiteral("Tile not available (the tile image cannot be read)");
        return false;
    }
    const auto file = tilesources::cacheFile(m_cacheFolder, j.key);
    const auto old = tilesources::oldCacheFile(m_cacheFolder, j.key);
    if (!QDir().mkpath(qpath(file.parent_path()))) {
        message = QStringLiteral("Cannot create the tile cache folder %1").arg(qpath(file.parent_path()));
        return false;
    }
    // The tile being replaced is kept as "_old" until the new one is safely in.
    const bool replacing = QFile::exists(qpath(file));
    if (replacing) {
        // Any stale _old copy is removed first, because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(qpath(old));
        QFile::copy(qpath(file), qpath(old));
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // previous tile in place.
    QSaveFile out(qpath(file));
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        message = QStringLiteral("Cannot write the tile to the cache: %1").arg(out.errorString());
        return false;
    }
    if (replacing)
        QFile::remove(qpath(old));
    return true;
}

void TileFetcher::fail(const Job& j, const QString& message)
{
    // Only view failures are remembered; a bulk failure is reported through bulkProgress and does
    // not stop the view from asking for that tile later.
    if (!j.bulk)
        m_failed[j.key] = message;
    emit tileFailed(j.key, message);
    if (j.bulk)
        emit bulkProgress(false);
}
