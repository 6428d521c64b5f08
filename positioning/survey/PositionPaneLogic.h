#pragma once
// What the three toolbar panes show: the positioning pane (source, distance
// walked, GPS fix quality, coloured warnings, silent-receiver detection),
// the measurement pane (time or wheel distance) and the workload gauge.

#include <functional>
#include <string>

enum class PaneColour { Black, Red, Green, Yellow, Grey };

class PositionPaneLogic {
public:
    static constexpr int kNoDataFix = 66;

    // 0x806C / 0x8071: status and accumulated distance (metres).
    void positionMessage(int status, float distance);
    // 0x8072: the GPS fix quality; the silence count starts again.
    void gpsStatusMessage(int fixQuality);
    // The GPS port went away (false) or was opened again (true). While it is
    // away the pane reads "NO PORT" on red.
    void gpsPortMessage(bool open);
    bool portLost() const { return m_portLost; }

    struct Inputs {
        bool gps = false;
        bool ts = false;
        bool standingStill = false;
        bool metric = true;
        std::function<bool(int)> legal;       // legal GPS fix quality
        std::function<void()> markGpsNoData;  // the receiver's fix quality becomes 66
    };
    // One 300 ms tick; true when the pane must be redrawn.
    bool tick(const Inputs& in);

    struct Paint {
        std::string label, value, fix;
        bool drawFix = false;
        PaneColour labelBackground = PaneColour::Black;
        PaneColour fixBackground = PaneColour::Black;
    };
    Paint paint(bool gps, bool ts, bool metric) const;

    int status() const { return m_status; }
    float distance() const { return m_distance; }
    bool alarm() const { return m_alarm; }
    bool fixAlarm() const { return m_fixAlarm; }

private:
    int m_status = 0;
    float m_distance = 0;
    int m_ticks = 0;
    bool m_alarm = false, m_fixAlarm = false, m_still = false, m_portLost = false;
    struct Seen {
        bool valid = false;
        bool alarm, fixAlarm, still, gps, ts, portLost;
        int status;
        float distance;
        bool operator==(const Seen&) const = default;
    } m_seen;
};

// Label and value of the measurement pane: "Time" with "%.1fs", or "Wheel"
// with "%.2fm"/"%.2fft".
struct MeasurementPaneText {
    std::string label, value;
};
MeasurementPaneText measurementPaneText(bool timeTrigger, float value, bool metric);

// Workload gauge: segment i of 15 is lit when value x 15 / 1.25 > i.
inline constexpr int kWorkloadSegments = 15;
PaneColour workloadSegmentColour(float value, int segment);
