#pragma once
// The trace view below the radargram: the newest trace of every channel while
// measuring, otherwise the trace under the mouse in the radargram with a cross
// at the sample under it, one wiggle cell per channel.

#include "TraceCellPainter.h"

#include <QWidget>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CProfileSet;

class CRTraceView : public QWidget {
    Q_OBJECT
public:
    struct Source {
        CProfileSet* profiles = nullptr;                  // the open measurement
        std::mutex* windowLock = nullptr;                 // guards every channel's recent traces
        std::function<std::string(int)> channelName;      // the channel name table
        std::function<bool()> measuring;
    };

    explicit CRTraceView(QWidget* parent = nullptr);
    void setSource(Source s);
    // While idle: the trace of a channel in a radargram column (only the
    // displayed channel keeps the visible traces in memory). Without it every
    // channel's recent traces are read at the column.
    void setTraceLookup(std::function<bool(int channel, int column, std::vector<std::int16_t>& out)> f);

    // The radargram's mouse read-out: column (index into the recent traces),
    // row, and the radargram's plot height. Repaints.
    void setMouse(int column, int row, int plotHeight);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Source m_source;
    int m_mouseColumn = -1;
    int m_mouseRow = 0;
    int m_plotHeight = 0;
    TraceCellPainter m_painter;
    std::function<bool(int, int, std::vector<std::int16_t>&)> m_traceAt;
    std::vector<std::int16_t> m_trace;
};
