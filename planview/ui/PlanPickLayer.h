#pragma once
// The picks over the plan-view map: a symbol with its code at every pick's
// place, a right click that offers "Add Pick…" at the nearest trace and
// channel (or "Delete Pick" on a pick), and a left drag that moves a pick to
// the trace and channel under the pointer. A transparent layer on top of the
// canvas that watches the canvas's mouse; the rules live in PlanPicks.

#include "PlanPicks.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PlanCanvas;

class PlanPickLayer : public QWidget {
    Q_OBJECT
public:
    explicit PlanPickLayer(PlanCanvas* canvas);

    PlanPicks& picks() { return m_picks; }
    const PlanPicks& picks() const { return m_picks; }

    void setSettings(const SliceSettings& settings, const ArrayGeometrySettings& geometry);
    // The profile being measured (channel file; empty: none): its picks wait.
    void setLiveProfile(const std::string& channelFile) { m_live = channelFile; }
    // The canvas shows a new snapshot: place the picks of its profiles.
    void surveyChanged();
    // Reads picks files changed by others (the radargram, `delva pick`).
    void poll();

    // What the "Add Pick…" dialog offers; ns after time zero for a new pick's
    // sample (the middle of the time window shown); where failures go.
    void setFeatureCodes(std::function<std::vector<std::string>()> f) { m_codes = std::move(f); }
    void setNewPickTime(std::function<double()> f) { m_newPickNs = std::move(f); }
    void setErrorHandler(std::function<void(const std::string&)> f) { m_onError = std::move(f); }

    // Where a mark's symbol is drawn, in canvas pixels.
    QPointF markPoint(std::size_t mark) const;

Q_SIGNALS:
    // A pick was added, moved or deleted here; `profile` is FOLDER/PROFILE.
    void picksChanged(const QString& profile);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    double metresPerPixel() const;
    // How far a ground point lies outside the measured profile's swath (below 0: inside).
    double liveGap(PlanPoint g) const;
    void contextMenu(QPoint at, QPoint global);
    void addAt(const PlanPickTarget& t);
    void failed(const std::string& why);
    void changed(std::size_t profile);

    PlanCanvas* m_canvas;
    PlanPicks m_picks;
    SliceSettings m_settings;
    ArrayGeometrySettings m_geometry;
    std::string m_live;
    std::function<std::vector<std::string>()> m_codes;
    std::function<double()> m_newPickNs;
    std::function<void(const std::string&)> m_onError;
    std::string m_shownProblems;
    // The pick held by a left press, and where the pointer holds it.
    std::optional<std::size_t> m_held;
    QPointF m_pressAt, m_dragAt;
    bool m_dragMoved = false;
};
