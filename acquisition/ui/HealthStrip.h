#pragma once
// The health strip: one cell per active channel (its traces per second and
// state) and a summary row (speed against the highest the unit allows as a
// bar, loss counters, GPS fix, disk minutes). A cell or value turns red while
// its alarm lasts, and a new alarm plays a sound of its own, unlike the
// over-speed chime and the alerts' beeps. It only shows a SurveyHealth; the
// owner calls refresh() (at most four times a second).

#include <QWidget>

#include <cstdint>
#include <vector>

#include "TonePlayer.h"

class QLabel;
class QProgressBar;
class QGridLayout;
class SurveyHealth;

// The alarm's sound: two falling pairs of notes, low, so it is told apart
// from the rising over-speed chime.
std::vector<Tone> HealthAlarmTones();

class HealthStrip : public QWidget {
    Q_OBJECT
public:
    explicit HealthStrip(QWidget* parent = nullptr);

    void setHealth(const SurveyHealth* h) { m_health = h; }
    // Null: the system bell.
    void setTonePlayer(TonePlayer* p) { m_tones = p; }
    void setSoundEnabled(bool on) { m_sound = on; }
    // Shows the model's state now; plays the sound when alarms were raised since.
    void refresh();

    // For tests and the help: the cell of a channel, the summary values by name
    // ("rate", "speed", "fillers", "lost", "kernel", "ring", "gps", "disk").
    QLabel* cell(int channel) const;
    QLabel* value(const char* name) const;
    QProgressBar* workloadBar() const { return m_workload; }
    static bool isRed(const QLabel* l);
    int soundsPlayed() const { return m_soundsPlayed; }

private:
    void layoutCells(int channels);
    QLabel* makeValue(const char* name, const QString& tip);
    static void paint(QLabel* l, bool red, bool warn = false, const char* okStyle = "");

    const SurveyHealth* m_health = nullptr;
    TonePlayer* m_tones = nullptr;
    bool m_sound = true;
    std::uint64_t m_raisedSeen = 0;
    int m_soundsPlayed = 0;
    QWidget* m_cellBox = nullptr;
    QGridLayout* m_cellGrid = nullptr;
    std::vector<QLabel*> m_cells;
    std::vector<std::pair<const char*, QLabel*>> m_values;
    QProgressBar* m_workload = nullptr;
};
