/*
 * Keeps the panel's lamp word and state word under the shared lock and sends them with PanelLamps:
 * a final 1 sends the lamp word, and a final 2 sends its complement masked to 0x0B00. Every setter
 * except supervise, notReady and clearLampWord does nothing while the panel is not ready.
 */
#include "RemotePanel.h"

#include "KV_Ethernet.h"

void RemotePanel::busy()
{
    if (!m_ready)
        return;
    std::lock_guard l(m_lock);
    // Overwrites the whole state word; free later rebuilds it.
    m_b = 0x0800;
    m_link.PanelLamps(m_a, 0x0800, 1);
}

void RemotePanel::free()
{
    if (!m_ready)
        return;
    std::lock_guard l(m_lock);
    m_b &= std::uint16_t(~0x0800);
    if (!(m_a & 0x0200))
        m_b |= 0x0200;
    m_link.PanelLamps(m_a, m_b, 1);
    m_link.PanelLamps(std::uint16_t(~m_a) & 0x0B00, m_b, 2);
}

void RemotePanel::stateType(int t)
{
    if (!m_ready)
        return;
    std::lock_guard l(m_lock);
    m_a &= std::uint16_t(~0x0300);
    m_b = t == 1 ? 0x0100 : t == 2 ? 0x0200 : 0;
    m_link.PanelLamps(std::uint16_t(~m_a) & 0x0B00, m_b, 2);
}

void RemotePanel::measuringLamps()
{
    if (!m_ready)
        return;
    std::lock_guard l(m_lock);
    m_a = 0x0B00;
    m_link.PanelLamps(m_a, m_b, 1);
}

void RemotePanel::supervise(std::uint16_t flags)
{
    // Both ready bits must be set; anything else clears the lamps through notReady.
    m_ready = (flags & 0x0003) == 0x0003;
    if (!m_ready) {
        notReady();
        return;
    }
    std::lock_guard l(m_lock);
    if (!(m_a & 0x0800)) {
        m_a |= 0x0800;
        m_link.PanelLamps(m_a, m_b, 1);
    }
}

void RemotePanel::notReady()
{
    std::lock_guard l(m_lock);
    m_a = 0;
    m_link.PanelLamps(0x0B00, m_b, 2);
}

void RemotePanel::clearLampWord()
{
    std::lock_guard l(m_lock);
    m_a = 0;
}
