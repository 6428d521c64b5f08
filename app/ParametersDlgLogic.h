#pragma once
// Field rules of the parameters dialog: antenna, trigger and wheel choices over
// the parameter image, with the wheel list disabled for the time trigger.

#include "ParameterFile.h"

#include <string>
#include <vector>

struct RunState;

class ParametersDlgLogic {
public:
    // Reads the lists and current selections from the image.
    explicit ParametersDlgLogic(const ParameterFile& pf);

    std::vector<std::string> antennaNames() const { return m_antennas; }
    static std::vector<std::string> triggerNames() { return {"Distance", "Time", "Keyboard"}; }
    std::vector<std::string> wheelNames() const { return m_wheels; }

    int antenna() const { return m_antenna; }
    int trigger() const { return m_trigger; }
    int wheel() const { return m_wheel; } // -1 = none selected
    bool wheelListEnabled() const { return m_trigger != TriggerTime; }

    void selectAntenna(int i);
    // Leaving "Time" selects the first wheel when none is selected.
    void selectTrigger(int t);
    void selectWheel(int i);

    // "Save and Exit": selections into the image, validated; trigger and
    // wheel into the run-time state. The caller saves the file.
    void apply(ParameterFile& pf, RunState& state) const;

private:
    std::vector<std::string> m_antennas;
    std::vector<std::string> m_wheels;
    int m_antenna = 0;
    int m_trigger = 0;
    int m_wheel = -1;
};
