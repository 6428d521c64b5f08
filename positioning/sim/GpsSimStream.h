#pragma once
// What the GPS emulator sends, epoch by epoch: NMEA GGA + RMC or TSIP
// packets along a straight path, with fix-quality switching, dropouts and
// deliberately broken checksums.

#include <cstdint>
#include <functional>
#include <string>

struct GpsSimOptions {
    bool tsip = false;
    std::string talker = "GP";
    double latitude = 59.9, longitude = 10.75, altitude = 100.0; // start
    double speed = 1.0;      // m/s along the heading
    double heading = 90.0;   // degrees from north
    int quality = 4;
    int floatEvery = 0;      // >0: alternate RTK (4) and float (5) every N epochs
    int dropoutEvery = 0;    // >0: after every N epochs...
    int dropoutLength = 0;   // ...stay silent for this many epochs
    int badChecksumEvery = 0;// >0: every N-th GGA carries a wrong checksum
    double startSeconds = 43200.0; // UTC seconds of the day of the first epoch
    int day = 16, month = 12, year = 2026;
    double rate = 1.0;       // epochs per second
    // Set: where the receiver is `seconds` after the first epoch (degrees,
    // course in degrees, m/s) instead of the straight path.
    std::function<void(double seconds, double& lat, double& lon, double& heading, double& speed)> path;
    int satellites = 14;     // in use, in the GGA
    double hdop = 0.8;
    bool silent = false;     // epochs pass without a byte, as a receiver that stopped talking
};

class GpsSimStream {
public:
    explicit GpsSimStream(const GpsSimOptions& o) : m_o(o) {}
    // The bytes of the next epoch (empty during a dropout).
    std::string next();
    int epoch() const { return m_epoch; }
    // Changed while it runs (quality, satellites, HDOP, silence); from the next epoch on.
    GpsSimOptions& options() { return m_o; }
    // The position of the last epoch sent.
    double latitude() const { return m_lat; }
    double longitude() const { return m_lon; }
    int quality() const { return m_quality; }

    static std::string nmeaChecksum(const std::string& body); // "$body*HH"
    static std::string tsipFrame(unsigned char id, const std::string& data);

private:
    std::string nmeaEpoch(double t);
    std::string tsipEpoch(double t);

    GpsSimOptions m_o;
    int m_epoch = 0;
    int m_ggaCount = 0;
    double m_lat = 0, m_lon = 0;
    int m_quality = 0;
};
