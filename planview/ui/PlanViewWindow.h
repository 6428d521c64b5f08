#pragma once
// The Plan View window: the depth-slice mosaic of the whole survey, a slider
// for the time window and its width (shown also as depth), the colour scale,
// the cursor's coordinates and a progress bar while the window recomputes on
// its worker thread. A click on a swath opens that profile at that trace.

#include "PlanViewEngine.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class PlanCanvas;
class PlanTileLayer;
class QCheckBox;
class SettingsStore;
struct PlanMapSource;
class PlanPickLayer;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;

class PlanViewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlanViewWindow(QWidget* parent = nullptr);
    ~PlanViewWindow() override;

    // The stored profiles (channel files) of the survey; recomputes.
    void setSurvey(std::vector<std::string> channelFiles, const SliceSettings& settings,
                   const ArrayGeometrySettings& geometry);
    // The profile being measured (empty: none), and that the storing pass wrote
    // more. `receiver`: GPS or a total station places it.
    void setLiveProfile(const std::string& channelFile, bool receiver = false);
    void storedPass() { m_engine->storedPass(); }
    // The radargram's 64 colours (0x00RRGGBB).
    void setColours(const std::array<std::uint32_t, 64>& colours);
    // Ground velocity in m/ns for the depth read-out (0: none).
    void setGroundVelocity(double metresPerNs);
    // The time window, in ns after time zero.
    void setTimeWindow(double fromNs, double widthNs);
    // The map window's tiles under the mosaic, and where the "Map tiles"
    // choice is kept.
    void setMapTiles(const PlanMapSource& source, SettingsStore* store);
    PlanTileLayer& tileLayer() { return *m_tiles; }
    QCheckBox* mapTilesBox() const { return m_tilesBox; }
    // A swath clicked: its channel file and the trace.
    void setOpenHandler(std::function<void(const std::string&, int)> f) { m_open = std::move(f); }

    PlanViewEngine& engine() { return *m_engine; }
    PlanCanvas* canvas() const { return m_canvas; }
    // The operator's picks over the map.
    PlanPickLayer* pickLayer() const { return m_pickLayer; }
    QProgressBar* progressBar() const { return m_progress; }
    QSlider* fromSlider() const { return m_from; }
    QDoubleSpinBox* widthBox() const { return m_width; }
    QString cursorText() const;
    // Applies the engine's newest snapshot now (tests; normally queued).
    void refresh();

private:
    void windowChanged();
    void updateWindowText();
    void tick();

    std::unique_ptr<PlanViewEngine> m_engine;
    PlanCanvas* m_canvas = nullptr;
    PlanPickLayer* m_pickLayer = nullptr;
    QSlider* m_from = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QLabel* m_windowText = nullptr;
    QLabel* m_cursor = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_scale = nullptr;
    QProgressBar* m_progress = nullptr;
    PlanTileLayer* m_tiles = nullptr;
    QCheckBox* m_tilesBox = nullptr;
    QTimer* m_debounce = nullptr;
    QTimer* m_poll = nullptr;
    double m_velocity = 0.1;
    int m_shownGeneration = -1;
    int m_ticks = 0;
    std::function<void(const std::string&, int)> m_open;
    std::array<std::uint32_t, 64> m_colours {};
};
