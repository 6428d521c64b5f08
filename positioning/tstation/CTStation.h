#pragma once
// The total-station front: one driver per instrument family, a reader thread
// that polls the selected one and publishes every good measurement in
// TsState, and the per-trace position hand-over to the profile's position
// files during a measurement.

#include "PositionRecord.h"
#include "TsDrivers.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class MessagePoster;
class ProfilePositions;

// Posted after every reader cycle: wParam the result code, lParam the
// accumulated distance as float bits; 0, 0 when the thread ends.
inline constexpr int kMsgTsCycle = 0x8071;

struct TsState {
    double x = 0, y = 0, z = 0; // metres (an instrument in feet is converted)
    std::int16_t hour = 0, minute = 0, second = 0, millisecond = 0;
    std::int16_t pcHour = 0, pcMinute = 0, pcSecond = 0;
    std::int32_t noData = 1;
    std::int32_t newPosition = 0;
};

enum class TsSelect : int { Trimble = 0, Leica = 1, Topcon = 2 };

struct TsOpenConfig {
    SerialConfig serial;
    int select = 0; // "TS Select"
    // The unit setting is feet: the instrument is set to feet as well, and
    // its X, Y, Z are turned into metres, the unit inside the program.
    bool feet = false;
};

class CTStation {
public:
    // port: the application's serial port (shared with the GPS receiver,
    // which is never open at the same time). poster: may be null.
    CTStation(SerialLink& port, MessagePoster* poster);
    virtual ~CTStation();
    CTStation(const CTStation&) = delete;
    CTStation& operator=(const CTStation&) = delete;

    // Open(true) opens the port and starts the reader; Open(false) stops it
    // and closes the port. Both set the no-data flag first.
    void Open(bool enable, const TsOpenConfig& cfg = {});
    bool running() const { return m_running.load(); }
    int selection() const { return m_select; }

    // Measurement start: next position is the first, distance 0, no
    // accepted positions.
    void Reset();
    // The profile's position writer and accepted-positions list while a
    // measurement runs; null otherwise.
    void setWriter(ProfilePositions* w);

    // Per-trace position: the step from the previous accepted one, -1 for
    // the first after Reset, -2 when there is no new measurement.
    // store = false asks without handing the record to the position files.
    float Write(int trace, bool addToList, bool force, bool store = true);

    // The latest position for the dialogs; clears the new-position flag.
    std::optional<TsRecord> readPosition();
    TsState state() const;
    float accumulatedDistance() const;

    // Sends the Topcon quit command (at exit with the Topcon selected).
    void QuitTopcon();
    // Wait times of the drivers (ms); shorter in tests.
    int waitMs = 2000;
    int topconWaitMs = 15000;

    // The last cycle's result code.
    int lastCode() const { return m_lastCode.load(); }
    std::uint64_t cycles() const { return m_cycles.load(); }

private:
    void run();
    int cycle(bool& topconNeedsInit);

    // The port as the drivers see it: a wait for bytes gives up as soon as
    // the front is closed, so closing never waits out a 15 s Topcon wait.
    class StoppablePort final : public SerialLink {
    public:
        StoppablePort(SerialLink& port, const std::atomic<bool>& running) : m_port(port), m_running(running) {}
        bool open(const SerialConfig& c) override { return m_port.open(c); }
        void close() override { m_port.close(); }
        bool waitForData(int timeoutMs) override;
        bool readAvailable(std::string& out) override { return m_port.readAvailable(out); }
        bool write(const std::string& b) override { return m_port.write(b); }

    private:
        SerialLink& m_port;
        const std::atomic<bool>& m_running;
    };

    SerialLink& m_rawPort;
    StoppablePort m_port;
    MessagePoster* m_poster;
    CGDM600 m_gdm;
    CLeica_1205P m_leica;
    CTopcon m_topcon;
    std::atomic<bool> m_running{false};
    int m_select = 0;
    double m_toMetres = 1.0;
    std::thread m_thread;

    mutable std::mutex m_stateLock; // the TS state lock
    TsState m_state;

    // Write() side (acquisition thread and the stop), under m_writeLock.
    mutable std::mutex m_writeLock;
    float m_distance = 0;
    float m_prev[3] = {};
    bool m_firstPoint = true;
    std::atomic<ProfilePositions*> m_writer{nullptr};
    std::atomic<int> m_lastCode{0};
    std::atomic<std::uint64_t> m_cycles{0};
};
