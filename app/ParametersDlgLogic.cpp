/*
 * Keeps the dialog's antenna, trigger and wheel choices as indexes read from the parameter image,
 * and writes them back only in apply.
 */
#include "ParametersDlgLogic.h"

#include "CDELVA_App.h"

#include <algorithm>

ParametersDlgLogic::ParametersDlgLogic(const ParameterFile& pf)
{
    const int antennas = std::min<int>(pf.antennaCount, kMaxAntennas);
    for (int i = 0; i < antennas; ++i)
        m_antennas.push_back(pf.antennaName(i));
    const int wheels = std::min<int>(pf.wheelCount, kMaxWheels);
    for (int i = 0; i < wheels; ++i)
        m_wheels.push_back(pf.wheels[i].nameString());
    // A stored choice past the list falls back to the first entry. The wheel becomes -1 when there
    // are no wheels.
    m_antenna = pf.selectedAntenna < antennas ? pf.selectedAntenna : 0;
    m_trigger = pf.triggerSource <= TriggerKeyboard ? pf.triggerSource : 0;
    m_wheel = pf.selectedWheel < wheels ? pf.selectedWheel : (wheels > 0 ? 0 : -1);
}

void ParametersDlgLogic::selectAntenna(int i)
{
    if (i >= 0 && i < static_cast<int>(m_antennas.size()))
        m_antenna = i;
}

void ParametersDlgLogic::selectTrigger(int t)
{
    // A trigger outside Distance..Keyboard is ignored.
    if (t < TriggerDistance || t > TriggerKeyboard)
        return;
    m_trigger = t;
    if (t != TriggerTime && m_wheel < 0 && !m_wheels.empty())
        m_wheel = 0;
}

void ParametersDlgLogic::selectWheel(int i)
{
    if (i >= 0 && i < static_cast<int>(m_wheels.size()))
        m_wheel = i;
}

void ParametersDlgLogic::apply(ParameterFile& pf, RunState& state) const
{
    pf.selectedAntenna = static_cast<std::uint8_t>(m_antenna);
    pf.triggerSource = static_cast<std::uint8_t>(m_trigger);
    // A wheel of -1 is stored as 0. The run-time state takes the values left after
    // validateSelections, not the dialog's own.
    pf.selectedWheel = static_cast<std::uint8_t>(m_wheel < 0 ? 0 : m_wheel);
    pf.validateSelections();
    state.triggerSource = pf.triggerSource;
    state.selectedWheel = pf.selectedWheel;
}
