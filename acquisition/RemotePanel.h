#pragma once
// The control unit's remote-control panel: the lamp word A and the state word
// B sent with command 24, and whether the panel reported itself ready. Every
// change happens under the panel lock.

#include <cstdint>
#include <mutex>

class KV_Ethernet;

class RemotePanel {
public:
    RemotePanel(KV_Ethernet& link, std::mutex& lock) : m_link(link), m_lock(lock) {}

    bool ready() const { return m_ready; }
    void setReady(bool r) { m_ready = r; }

    // Before and after a modal alert.
    void busy();
    void free();
    // State type 1 (stopped by the operator), 2 (idle after a stop), other: 0.
    void stateType(int t);
    // The thread ended with an error.
    void threadError() { busy(); }
    // At the start of acquisition: all lamps on.
    void measuringLamps();
    // Link supervision with the panel flags just read (ready bits 0x0001|0x0002).
    // Returns the flags' start/stop bits for the caller to act on.
    void supervise(std::uint16_t flags);
    // Supervision: the panel is not ready or the mode is off.
    void notReady();
    void clearLampWord();
    void connected() { std::lock_guard l(m_lock); m_b = 0x0200; }

    std::uint16_t lampWord() const { return m_a; }
    std::uint16_t stateWord() const { return m_b; }

private:
    KV_Ethernet& m_link;
    std::mutex& m_lock;
    bool m_ready = false;
    std::uint16_t m_a = 0;
    std::uint16_t m_b = 0;
};
