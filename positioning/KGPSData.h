#pragma once
// Accepts the current GPS position for a trace, hands it to the profile's
// position file and writes one line per accepted position into the profile's
// coordinate file (.cor, .fri or .utm).

#include "GpsState.h"
#include "PositionRecord.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <string>

class MessagePoster;
class ProfilePositions;

// The position-file record of a GPS state for a trace.
PositionRecord positionRecordOf(const GpsState& s, int trace);

class KGPSData {
public:
    enum Format { Cor = 0, Fri = 1, Utm = 2 };
    static constexpr const char* kFriHeader = "EU89-Geodetisk,P,G,HE";

    explicit KGPSData(GpsShared& shared);
    virtual ~KGPSData();
    KGPSData(const KGPSData&) = delete;
    KGPSData& operator=(const KGPSData&) = delete;

    // "Output format" of "GPS Set"; used from the next Open.
    void setFormat(int f) { m_format = f == Fri ? Fri : f == Utm ? Utm : Cor; }
    int format() const { return m_format; }
    static const char* extension(int format);
    // The profile's position file (trace-attached records and the list of
    // accepted positions); null: records go nowhere.
    void setPositionWriter(ProfilePositions* w);
    // Receives 0x806C (fix quality, accumulated distance as float bits).
    void setPoster(MessagePoster* p) { m_poster = p; }

    // path: the profile without extension. 1 when the file is open, else 0.
    int Open(const std::string& path);
    void Close();
    std::string path() const;
    // The step from the previous accepted position, -1 for the first after
    // Open, -2 when nothing was accepted. Called as each trace arrives; a
    // new fix that arrived nearer to the previous trace than to this one goes
    // to the previous trace, unless that one's position arrived nearer still
    // (else every fix would trail the array by up to a trace). `now`: when
    // the trace arrived.
    float Write(int trace, bool addToList, bool force);
    float Write(int trace, bool addToList, bool force, std::chrono::steady_clock::time_point now);
    struct Local {
        double north = 0, east = 0, height = 0;
    };
    bool GetLocal(Local& out);
    float accumulatedDistance() const;
    // New fixes refused for their quality, and positions refused for their age,
    // since the last Open.
    std::uint64_t rejected() const;

    // The UTM result of the last ".utm" line.
    double utmNorthing() const { return m_utmNorthing; }
    double utmEasting() const { return m_utmEasting; }

    // One line of the coordinate file, without the line end.
    static std::string FormatLine(int format, int trace, const GpsState& s, const std::string& localDate);

private:
    GpsShared& m_shared;
    MessagePoster* m_poster = nullptr;
    int m_format = Cor;

    mutable std::mutex m_lock; // everything below
    ProfilePositions* m_writer = nullptr;
    std::FILE* m_file = nullptr;
    std::string m_path;
    float m_distance = 0;
    std::uint64_t m_rejected = 0;
    float m_lastNorth = 0, m_lastEast = 0, m_lastHeight = 0;
    bool m_firstPoint = true;
    int m_lastCallTrace = 0; // the trace of the last Write, and when it came
    std::chrono::steady_clock::time_point m_lastCallTime{};
    int m_lastWrittenTrace = 0; // the last trace that got a position
    std::chrono::steady_clock::duration m_lastWrittenGap{}; // between that trace's and its position's arrival
    bool m_newSnapshot = false;
    double m_utmNorthing = 0, m_utmEasting = 0;
};
