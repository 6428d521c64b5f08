#pragma once
// What the GPS receiver publishes to the rest of the program: the latest
// position with its fix quality and times, the latest RMC record, the
// new-position flag, the local centre and the legal fix modes. One GpsShared
// lives as long as the program; everyone copies under its lock.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

struct GpsState {
    double latitude = 0, longitude = 0, altitude = 0; // degrees (negative S/W), metres
    double north = 0, east = 0, height = 0;           // metres from the local centre
    float hdop = 0;
    std::int32_t fixQuality = 0;
    std::int32_t satellites = -1; // in use, from the last GGA; -1: not reported
    std::int16_t gpsHour = 0, gpsMinute = 0, gpsSecond = 0, gpsMillisecond = 0;
    std::int16_t pcHour = 0, pcMinute = 0, pcSecond = 0;
};

struct NmeaCoordinate {
    std::int16_t degrees = 0, minutes = 0, seconds = 0, hundredths = 0;
    double decimalDegrees = 0;       // unsigned
    std::int32_t present = 0;        // the field holds a point
    std::int32_t hemisphere = 0;     // 1 N/E, 2 S/W, 0 unknown
    double signedDegrees = 0;        // negative S/W, 0 when the hemisphere is unknown
    std::int32_t valid = 0;          // present and hemisphere known
};

struct RmcRecord {
    std::int32_t hour = -1, minute = -1, second = -1, hundredths = -1;
    std::int32_t status = 0; // 1 "A", 2 "V", 0 otherwise
    NmeaCoordinate latitude, longitude;
    double speed = 0;
    std::int32_t speedPresent = 0;
    double course = 0;
    std::int32_t coursePresent = 0;
    std::int32_t year = -1, month = -1, day = -1;
    std::string checksumText;
};

struct LocalCentre {
    double latitude = 0, longitude = 0, altitude = 0;
    // 0, 0, 0 means no centre was set.
    bool isSet() const { return latitude != 0 || longitude != 0 || altitude != 0; }
};

namespace fixq {
constexpr int NoFix = 0, Gps = 1, Dgps = 2, Pps = 3, Rtk = 4, FloatRtk = 5, Estimated = 6, Manual = 7,
              Simulation = 8;
constexpr int BadChecksum = 50; // the last GGA failed its checksum
constexpr int NoData = 66;      // the receiver went silent
} // namespace fixq

// More than this without a recognised sentence or packet is silence: the
// pane's ten 300 ms ticks. A position older than this is never used.
inline constexpr std::chrono::milliseconds kGpsSilenceLimit{3000};

class GpsShared {
public:
    GpsShared() { legalFix.fill(0), legalFix[fixq::Rtk] = 1; }

    // Everything below is guarded by `lock`.
    mutable std::mutex lock;
    GpsState state;
    RmcRecord rmc;
    bool newPosition = false;
    LocalCentre centre;
    // Index 0 stays 0; by default only RTK is legal.
    std::array<std::int32_t, 9> legalFix{};
    // The operator stored the legal modes; until then they follow the protocol.
    bool legalFixChosen = false;
    // When the position in `state` was published (steady clock); empty before the first.
    std::chrono::steady_clock::time_point fixTime{};

    // A new position was put into `state`.
    void markFixLocked()
    {
        newPosition = true;
        fixTime = std::chrono::steady_clock::now();
    }
    // The position in `state` is recent enough to be used.
    bool freshLocked() const
    {
        return fixTime != std::chrono::steady_clock::time_point{} &&
               std::chrono::steady_clock::now() - fixTime <= kGpsSilenceLimit;
    }
    // Legal quality and a recent position: what a trace, a point or a centre may use.
    bool usableLocked() const { return isLegalLocked(state.fixQuality) && freshLocked(); }
    // The default legal modes for a protocol: RTK for NMEA; a TSIP receiver
    // reports no RTK, so its GPS and DGPS fixes. Kept once the operator chose.
    void protocolDefaults(bool tsip)
    {
        std::lock_guard g(lock);
        if (legalFixChosen)
            return;
        legalFix.fill(0);
        if (tsip)
            legalFix[fixq::Gps] = legalFix[fixq::Dgps] = 1;
        else
            legalFix[fixq::Rtk] = 1;
    }

    // Quality q is legal when below 10 and its flag is set (50 and 66 never are).
    bool isLegalLocked(int q) const { return q >= 1 && q <= 8 && legalFix[std::size_t(q)] != 0; }
    bool isLegal(int q) const
    {
        std::lock_guard g(lock);
        return isLegalLocked(q);
    }
    GpsState snapshot() const
    {
        std::lock_guard g(lock);
        return state;
    }
    LocalCentre centreCopy() const
    {
        std::lock_guard g(lock);
        return centre;
    }
    void setCentre(const LocalCentre& c)
    {
        std::lock_guard g(lock);
        centre = c;
    }
    void setFixQuality(int q)
    {
        std::lock_guard g(lock);
        state.fixQuality = q;
    }
};
