#pragma once
// The map operations dialog (cache or delete the tiles of the selected
// rectangle) and the go-to-coordinates dialog.

#include "MapTypes.h"
#include "TileMath.h"

#include <QDialog>

class CMapControl;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace mapstrings {
// Status texts of the map commands and the operations dialog.
QString noSelection();                        // map operations without a rectangle
QString caching(long long done, long long total);
QString cached(long long ok, long long failed);
QString refreshTilePrompt();
QString deleted(long long n);
QString cancelled(long long done, long long total);
QString tooMany(long long n, long long limit);
// Why caching and re-rendering are not offered for a server.
QString bulkForbidden(const QString& host);
} // namespace mapstrings

class CMapOperationsDlg : public QDialog {
    Q_OBJECT
public:
    // At most this many tiles per caching run: the tile servers are shared and
    // ask not to be bulk-downloaded.
    static constexpr long long kMaxTiles = 10000;

    CMapOperationsDlg(CMapControl& map, QWidget* parent = nullptr);
    ~CMapOperationsDlg() override;

    void setMaxZoom(int z);
    int maxZoom() const;
    void setReplaceCached(bool on);
    void setForceRerender(bool on);
    // Tiles of the rectangle from zoom 0 down to the chosen level.
    long long tileCount() const;

    // Starts caching; false (with the status saying why) when refused.
    bool startCaching();
    void cancel();
    // Deletes the cached tiles of the rectangle at every chosen level.
    long long deleteCached();

    bool running() const { return m_running; }
    long long done() const { return m_done; }
    long long failed() const { return m_failed; }
    long long total() const { return m_total; }
    QString status() const;

signals:
    void cachingFinished();

protected:
    void reject() override;

private:
    void onProgress(bool ok);
    void finish(const QString& text);
    std::vector<tilemath::TileRange> ranges() const;

    CMapControl& m_map;
    GeoPoint m_a, m_b;
    QSpinBox* m_zoom;
    QCheckBox* m_replace;
    QCheckBox* m_rerender;
    QLabel* m_count;
    QLabel* m_status;
    QLabel* m_policy;
    QProgressBar* m_progress;
    QPushButton* m_cacheButton;
    QPushButton* m_deleteButton;
    QPushButton* m_cancelButton;
    bool m_running = false;
    bool m_bulkForbidden = false;
    long long m_done = 0, m_failed = 0, m_total = 0;
};

class CGotoCoordinatesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGotoCoordinatesDlg(QWidget* parent = nullptr);
    void setPosition(const GeoPoint& p);
    // The entered position; false when it is outside the world.
    bool position(GeoPoint& p) const;

    void accept() override;

private:
    struct Row {
        QSpinBox* deg;
        QSpinBox* min;
        QDoubleSpinBox* sec;
        QComboBox* hemi;
    };
    Row m_lon{}, m_lat{};
    QLabel* m_error;
};
