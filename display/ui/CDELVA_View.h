#pragma once
// The radargram view: one channel of the open measurement, one trace per
// pixel column, each plot row one sample through the row map, each sample
// coloured through the display palette. While measuring it paints only the
// traces the storing pass handed over and scrolls once the plot is full;
// afterwards the scroll bar (in tens of traces) moves through the stored
// profile; the displayed channel's recent traces then hold the visible
// traces, read from its file as they come into view.
//
// Entry points for the rest of the program:
//   loadProfile(set)   a stored profile was opened (CProfileSet::OpenExisting):
//                      show it from its first trace, read from the files.
//   redraw(type)       the document's redraw requests (0, 1, 2).
//   newTraces()        after every storing pass; while idle (the stop's
//                      storing pass, the reopen after it) the view resets and
//                      reloads the visible traces from the files.
//   showChannel(i)     the channel tree chose channel i.
//   gainUp/gainDown    F12 / F11.
//   paletteChanged()   the palette manager's OK.
//   optionsChanged()   the Data View Options' OK.
// While idle the operator's picks of the profile show as symbols; a right
// click adds ("Add Pick…") or deletes ("Delete Pick") one, a drag moves one.
// Everything runs on the user-interface thread.

#include "DisplayPalette.h"
#include "PickLayer.h"
#include "RadargramImage.h"
#include "RadargramScale.h"
#include "RadargramState.h"
#include "VisibleWindow.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CFilterList;
class CProfile;
class CProfileSet;
class QScrollBar;

class CDELVA_View : public QWidget {
    Q_OBJECT
public:
    // What the view reads.
    struct Sources {
        CProfileSet* profiles = nullptr;  // the open measurement
        std::mutex* windowLock = nullptr; // held while the recent traces are read or reloaded
        CFilterList* filters = nullptr;   // run over the traces before they are painted
        std::function<bool()> measuring;
        std::function<DisplayOptions()> options;
        std::function<std::uint32_t(int type)> markerColour; // 0x00BBGGRR of marker type 1..9
        // Picks: the feature codes offered, what fills a pick's time, depth
        // and coordinates, and where the operator learns of a failure.
        std::function<std::vector<std::string>()> featureCodes;
        PickLayer::Placer placePick;
        std::function<void(const std::string&)> pickError;
    };

    explicit CDELVA_View(DisplayPalette& palette, QWidget* parent = nullptr);
    ~CDELVA_View() override;

    void setSources(Sources s);
    const Sources& sources() const { return m_src; }

    void loadProfile(CProfileSet& set);
    void redraw(int type);
    // redrawMode 2, scroll bar, titles, row map, repaint.
    void reset();
    void newTraces();
    void showChannel(int channel);
    // One gain step (F12 / F11); false at the end of the range.
    bool gainUp();
    bool gainDown();
    void paletteChanged();
    void optionsChanged();

    const RadargramState& state() const { return m_state; }
    PlotGeometry plotGeometry() const;
    ReadoutTexts readout() const;
    QString verticalTitle() const { return m_vTitle; }
    QString horizontalTitle() const { return m_hTitle; }
    // Where the last paint put the vertical title's ink, the ink of the
    // left tick labels it drew, and the gain it showed (tests).
    QRect verticalTitleBox() const { return m_vTitleBox; }
    const std::vector<QRect>& verticalLabelBoxes() const { return m_vLabelBoxes; }
    QString gainText() const { return m_gainText; }
    // The trace under the mouse (while measuring: at the array position).
    int selectedTrace() const { return m_state.firstTrace + m_state.mouseColumn; }
    QScrollBar* scrollBar() const { return m_scroll; }
    // Brings the plot image up to date, as every paint does first: new
    // traces, scrolling, reloads. False when there is nothing to draw.
    bool updatePlot();
    // The plot image as shown, left edge first (tests).
    QImage plotImage() const;
    // The displayed channel's profile, or null when nothing can be drawn.
    CProfile* displayedProfile() const;
    // The trace of `channel` in plot column `column` while idle (the trace
    // view's cells): from the displayed channel's window, or read from the
    // other channel's file. False outside the painted traces or while measuring.
    bool traceAt(int channel, int column, std::vector<std::int16_t>& out) const;
    // Traces read from the channel files for the plot so far (tests, benchmark).
    long long tracesRead() const { return m_tracesRead; }

    // The picks of the profile shown (empty while measuring).
    const PickLayer& pickLayer() const { return m_picks; }
    PickPlotMap pickMap() const;
    // Where a pick's symbol is drawn, in view coordinates; none when off the plot.
    std::optional<QPoint> pickPoint(const Pick& p) const;
    // Another window changed the picks file: read it again and repaint.
    void reloadPicks();

Q_SIGNALS:
    // The status-pane texts changed (mouse move, new traces).
    void readoutChanged();
    // Mouse over the plot while idle: the trace view shows that column.
    void plotMouseMoved(int column, int row);
    // The operator added, moved or deleted a pick here (the file is saved).
    void picksChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool measuring() const;
    DisplayOptions options() const;
    ProfileScale scale() const;
    void rebuildTitles();
    void updateScrollBar();
    void onScrollAction(int action);
    void onScrollValue(int value);
    void ensureImage(const PlotGeometry& g);
    void drawTraces(CProfile& p, const PlotGeometry& g, bool measuring);
    void drawAxes(class QPainter& painter, const PlotGeometry& g);
    void drawMarkers(class QPainter& painter, const PlotGeometry& g);
    void drawBackground(class QPainter& painter);
    void drawPicks(class QPainter& painter, const PlotGeometry& g);
    // The picks file of the profile now shown, read again.
    void syncPicks();
    // The plot cell under a view point, or none off the plot.
    std::optional<PickPlotMap::Cell> cellAt(QPoint pos) const;
    void addPickAt(PickPlotMap::Cell cell);
    // The pointer moved while a pick is held.
    void dragTo(QPoint pos);
    void pickFailed();

    DisplayPalette& m_palette;
    Sources m_src;
    RadargramState m_state;
    std::vector<std::uint16_t> m_rowMap;
    int m_rowMapSamples = -1;
    // The plot's pixels, its columns kept as a ring (scrolling moves an origin).
    RadargramImage m_image;
    VisibleWindow m_window;
    long long m_tracesRead = 0;
    std::vector<std::int16_t> m_work;
    std::vector<std::int16_t> m_filtered;
    QScrollBar* m_scroll = nullptr;
    QString m_vTitle, m_hTitle;
    QRect m_vTitleBox;
    std::vector<QRect> m_vLabelBoxes;
    QString m_gainText;
    bool m_wasMeasuring = false;
    bool m_updatingScroll = false;
    PickLayer m_picks;
    // The pick being dragged, and where the pointer holds it.
    std::optional<Pick> m_dragged;
    QPoint m_dragStart, m_dragAt;
    bool m_dragMoved = false;
};
