#pragma once
// Downloads tiles into the disk cache over HTTP(S). Two queues: the tiles the
// map is showing (replaced on every repaint, nearest first) and the tiles an
// operator's cache job asked for; the view's come first. A few connections at
// a time, a User-Agent naming the program, a transfer timeout so a server
// that no longer answers is reported instead of waited on, and a size limit
// on what a server may send for one tile.

#include "TileSources.h"

#include <QObject>
#include <QString>

#include <deque>
#include <filesystem>
#include <map>
#include <set>

class QNetworkAccessManager;
class QNetworkReply;

class TileFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 15000;

    explicit TileFetcher(QObject* parent = nullptr);
    ~TileFetcher() override;

    void setSource(const TileSource& source, const tilesources::ServerAddress& server,
                   const std::filesystem::path& cacheFolder);
    const TileSource& source() const { return *m_source; }
    const tilesources::ServerAddress& server() const { return m_server; }
    const std::filesystem::path& cacheFolder() const { return m_cacheFolder; }

    void setUserAgent(const QByteArray& ua) { m_userAgent = ua; }
    QByteArray userAgent() const { return m_userAgent; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    void setMaxConnections(int n) { m_maxConnections = n < 1 ? 1 : n; }

    // The view's wanted tiles, in the order to fetch them.
    void setViewQueue(const std::vector<tilemath::TileKey>& tiles);
    // A tile to fetch again even though it is cached (refresh); the cached
    // copy is kept as "_old" until the new one is in.
    void refresh(const tilemath::TileKey& t, bool bulk = false);
    // Several view tiles at once, fetched in the order given.
    void refresh(const std::vector<tilemath::TileKey>& tiles);
    // Cache job: fetch (replace: also tiles already cached); `suffix` follows
    // the tile path (for a re-render request).
    void enqueueBulk(const tilemath::TileKey& t, bool replace, const std::string& suffix = {});
    void cancelBulk();
    int bulkPending() const;

    bool busy(const tilemath::TileKey& t) const;
    // Failures are remembered until the source changes or the tile is
    // refreshed, so a missing tile is not asked for on every repaint.
    bool failed(const tilemath::TileKey& t, QString* message = nullptr) const;
    void forgetFailures();
    // Cancels everything in flight and queued.
    void abortAll();

signals:
    void tileStored(const tilemath::TileKey& t);
    void tileFailed(const tilemath::TileKey& t, const QString& message);
    // After every finished bulk tile (stored or failed).
    void bulkProgress(bool ok);
    // Everything queued and in flight was dropped (the source changed or
    // the cache was cleared); a running cache job will not finish.
    void bulkAborted();

private:
    struct Job {
        tilemath::TileKey key;
        bool replace = false;
        bool bulk = false;
        std::string suffix;
    };
    void pump();
    // Pumps from the event loop: a repaint hands over its queue, and no
    // signal may reach the map while it paints.
    void schedulePump();
    void start(const Job& j);
    void finished(QNetworkReply* reply);
    bool store(const Job& j, const QByteArray& data, QString& message);
    void fail(const Job& j, const QString& message);

    QNetworkAccessManager* m_net;
    const TileSource* m_source;
    tilesources::ServerAddress m_server;
    std::filesystem::path m_cacheFolder;
    QByteArray m_userAgent;
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_maxConnections = 2;
    std::deque<Job> m_view;
    std::deque<Job> m_bulk;
    std::map<QNetworkReply*, Job> m_active;
    std::set<tilemath::TileKey> m_inFlight;
    std::map<tilemath::TileKey, QString> m_failed;
    // Cache-job tiles that were already being fetched for the view: they
    // count when that fetch ends.
    std::multiset<tilemath::TileKey> m_bulkWaiting;
    bool m_pumpScheduled = false;
    int m_generation = 0;
};
