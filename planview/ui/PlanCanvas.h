#pragma once
// The plan-view map: the mosaic in the chosen palette, the swath outlines,
// the measured array with its heading, a scale bar; reports the coordinates
// under the cursor and the trace clicked.

#include "PlanViewEngine.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class PlanTileLayer;

class PlanCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PlanCanvas(QWidget* parent = nullptr);

    void setSnapshot(PlanViewSnapshot s);
    const PlanViewSnapshot& snapshot() const { return m_snap; }
    // 64 colours 0x00RRGGBB, low values first.
    void setColours(const std::array<std::uint32_t, 64>& colours);
    // The map's tiles, painted under the mosaic (none when not set).
    void setTileLayer(PlanTileLayer* layer);

    // Ground point <-> widget pixel of the current fit.
    QPointF toScreen(PlanPoint p) const;
    PlanPoint toGround(QPointF pixel) const;
    // The swath and trace nearest a ground point, within the swath's half
    // width; false when the point lies on none.
    bool traceAt(PlanPoint p, std::string& channelFile, int& trace) const;

signals:
    void cursorMoved(double east, double north, float value, bool inside);
    void traceClicked(const QString& channelFile, int trace);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuildImage();
    void fit();

    PlanViewSnapshot m_snap;
    std::array<std::uint32_t, 64> m_colours {};
    QImage m_image;
    PlanTileLayer* m_tiles = nullptr;
    // Fit: ground (west, north) of the widget's top-left, metres per pixel.
    double m_west = 0, m_north = 0, m_mpp = 1;
    bool m_fitted = false;
};
