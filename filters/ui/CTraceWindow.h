#pragma once
#include "CTracePlot.h"

#include <QWidget>

#include <cstdint>

// Draws one trace of the preview output; time runs downward.
class CTraceWindow : public QWidget {
    Q_OBJECT
public:
    explicit CTraceWindow(QWidget* parent = nullptr);
    // The trace is not owned; the owner calls update() afterwards.
    void Update(const float* trace, int count);

signals:
    void valuePicked(uint32_t value);

protected:
    void paintEvent(QPaintEvent*) override;
    virtual void DrawMarker(QPainter&) {}
    int SampleAtY(int y) const { return CTracePlot::SampleAt(y, m_count, height()); }
    int YOf(int sample) const { return CTracePlot::Y(sample, height(), m_count); }
    int Count() const { return m_count; }
    static QColor MarkerColour() { return QColor(255, 128, 128); }

private:
    const float* m_trace = nullptr;
    int m_count = 0;
};

// Shows the DC window as a band; dragging picks it.
class CDCTraceWindow : public CTraceWindow {
    Q_OBJECT
public:
    using CTraceWindow::CTraceWindow;
    void SetWindow(int start, int end);

protected:
    void DrawMarker(QPainter& p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CTracePlot::DCPick m_pick;
    bool m_down = false;
};

// Shows +/- level as two vertical lines; dragging picks the level.
class CThresholdTraceWindow : public CTraceWindow {
    Q_OBJECT
public:
    using CTraceWindow::CTraceWindow;
    void SetLevel(float level);

protected:
    void DrawMarker(QPainter& p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CTracePlot::ThresholdPick m_pick;
    bool m_down = false;
};

// Shows the start sample of the time gain as a line; dragging picks it.
class CTimeGainTraceWindow : public CTraceWindow {
    Q_OBJECT
public:
    using CTraceWindow::CTraceWindow;
    void SetStart(int start);

protected:
    void DrawMarker(QPainter& p) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_start = 0;
    bool m_down = false;
};
