#pragma once
// The GPS receiver on the serial port: NMEA sentences (GGA for position and
// fix quality, RMC for time, date, speed and course) or TSIP packets, read in
// a thread of its own and published into GpsShared.
//
// GGA and RMC are taken from any talker ($GP, $GN, $GL, $GA, $GB, ...): a
// current multi-constellation receiver sends only $GN sentences.

#include "GpsState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSerialCommHelper;
class MessagePoster;
class ProfilePositions;
struct SerialOpenParams;

namespace gpsmsg {
enum : int {
    Status = 0x8072,   // main window: wParam = fix quality after a read that recognised something
    RmcToMap = 0x807A, // map window: wParam = address of the RmcRecord in GpsShared
    Port = 0x807B,     // main window: wParam 0 = the port went away, 1 = it was reopened
};
}

struct CSatellite {
    std::int32_t prn = 0;
    float elevation = 0, azimuth = 0; // degrees
    float signalLevel = 0;
};

class GpsReceiver {
public:
    enum Protocol { Tsip = 0, Nmea = 1 };
    // ReadAndParse results.
    // TsipStatus: a TSIP packet that says only whether the receiver fixes.
    enum { Nothing = 0, Gga = 1, Rmc = 2, TsipPosition = 10, TsipRaw = 11, TsipSelection = 12, TsipStatus = 13 };
    static constexpr std::size_t kBufferSize = 15000;
    static constexpr std::size_t kSentenceSize = 100;
    static constexpr std::size_t kMaxLine = 254;
    static constexpr std::size_t kMaxPacket = 255;

    GpsReceiver(CSerialCommHelper& port, GpsShared& shared);
    ~GpsReceiver();
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    void setProtocol(int p) { m_protocol = p == Tsip ? Tsip : Nmea; }
    int protocol() const { return m_protocol; }
    // Receivers of the thread's messages (either may be null).
    void setMainPoster(MessagePoster* p) { m_mainPoster = p; }
    void setMapPoster(MessagePoster* p) { m_mapPoster = p; }
    // Whether the map is the view shown: RMC then goes to the map.
    void setMapShown(bool shown) { m_mapShown = shown; }
    // While a measurement runs every accepted GGA position also goes here
    // (trace number 0); null when no measurement runs.
    void setPositionLog(ProfilePositions* p) { m_positionLog = p; }
    // What the record hook sees of one sentence or packet after it was
    // published: its code, whether it was taken (a GGA always is, with
    // quality 50 when its checksum failed; an RMC when it decoded), the
    // sentence and the TSIP values of that packet.
    struct Record {
        int code = 0;
        bool accepted = false;
        std::string sentence;
        double latitude = 0, longitude = 0, altitude = 0; // TSIP, degrees and metres
        float hdop = 0, timeOfFix = 0;
    };
    // Called in the reading thread after each record (the command line prints from it).
    void setRecordHook(std::function<void(const Record&)> f) { m_recordHook = std::move(f); }

    // Opens the port and starts the reader thread; false when the port did
    // not open (the thread runs all the same and reports no data).
    // Without a thread of its own (startThread false) the caller drives
    // ReadAndParse itself.
    bool Open(bool enable, const SerialOpenParams* params = nullptr, bool startThread = true);
    bool running() const { return m_running.load(); }
    // The port is open and has not gone away. While it is not, the thread
    // tries it again every `reopenMs` (the configured path, or the stable
    // /dev/serial/by-id name it had) and posts gpsmsg::Port when it changes.
    bool portOpen() const { return m_portOpen.load(); }
    // Why the port is not open (the port's own message); "" when it is.
    std::string portProblem() const;
    // The path the port was last opened with (the stable name after a reopen through it).
    std::string portPath() const;
    int reopenMs = 1000;
    // Where the stable names are looked up (tests point it elsewhere).
    std::string byIdDir = "/dev/serial/by-id";

    // One read step: waits up to 2 s for bytes, then parses and publishes.
    int ReadAndParse();
    // Parses bytes as if read from the port (tests, replays); publishes every
    // recognised record. Returns the code of the last one.
    int Feed(const char* bytes, std::size_t n);

    std::string lastSentence() const;
    std::size_t pending() const;
    // TSIP values of the last packets.
    struct TsipValues {
        double latitude = 0, longitude = 0; // degrees
        double altitude = 0;                // metres
        float hdop = 0;
        float timeOfFix = 0; // seconds of the GPS week
        int quality = 0;     // fix quality the receiver's status gives (NMEA scale)
    };
    TsipValues tsip() const;
    std::vector<CSatellite> satellites() const;
    // Counts for diagnostics: lines and packets dropped as too long or broken.
    std::uint64_t droppedItems() const { return m_dropped.load(); }

private:
    // One recognised sentence or packet, published after the parse.
    struct Item {
        int code = 0;
        std::string sentence;
        TsipValues tsip;
    };
    void threadLoop();
    void watchPort();
    int tsipQuality() const;
    void parseNmeaLocked(std::vector<Item>& items);
    void parseTsipLocked(std::vector<Item>& items);
    int tsipPacket(const unsigned char* p, std::size_t n);
    int tsipSuperPacket(const unsigned char* d, std::size_t len);
    int parseLocked(const char* bytes, std::size_t n, std::vector<Item>& items);
    void publish(const Item& item);

    CSerialCommHelper& m_port;
    GpsShared& m_shared;
    // Set from the user-interface thread while the reader runs.
    std::atomic<MessagePoster*> m_mainPoster{nullptr};
    std::atomic<MessagePoster*> m_mapPoster{nullptr};
    std::atomic<bool> m_mapShown{false};
    std::atomic<ProfilePositions*> m_positionLog{nullptr};
    std::function<void(const Record&)> m_recordHook;
    int m_protocol = Nmea;

    // Sentence lock: receive buffer, sentence store, TSIP values.
    mutable std::mutex m_sentenceLock;
    std::vector<char> m_buffer;
    std::size_t m_pending = 0;
    bool m_skipToLineEnd = false; // a line grew past any legal length
    std::string m_lastSentence;
    TsipValues m_tsip;
    std::uint32_t m_timingWeekSeconds = 0; // from the last primary timing packet
    int m_tsipHealth = -1;                 // 0x46 status code, -1 before the first
    bool m_tsipDifferential = false;       // 0x82: differential fixes on
    std::vector<CSatellite> m_satellites;
    std::atomic<std::uint64_t> m_dropped{0};

    std::atomic<bool> m_running{false};
    // Port watch (reader thread; the flags are read anywhere).
    std::atomic<bool> m_portOpen{false};
    mutable std::mutex m_problemLock;
    std::string m_portProblem, m_openPath;
    std::string m_device;   // configured path, "" when driven without params
    std::string m_stableName; // its /dev/serial/by-id link at open, if any
    std::unique_ptr<SerialOpenParams> m_params;
    std::chrono::steady_clock::time_point m_lastHeard{}, m_lastTry{};
    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
};
