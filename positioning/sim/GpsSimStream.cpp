/*
 * Builds the bytes of each emulated receiver epoch. next() advances the epoch counter, places the
 * antenna on a straight path from the start or asks the options' path callback, and picks the fix
 * quality. It then returns nothing for silence or a dropout, and otherwise an NMEA GGA and RMC
 * pair or a run of TSIP packets. Options changed between calls take effect at the following call,
 * and position and quality are updated even for epochs that send nothing.
 */
#include "GpsSimStream.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string be32(std::uint32_t u)
{
    // Most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[std::size_t(i)] = char((u >> (24 - 8 * i)) & 0xff);
    return s;
}

std::string beFloat(float f) { return be32(std::bit_cast<std::uint32_t>(f)); }

// ddmm.mmmmmmm with the hemisphere letter.
std::string nmeaAngle(double v, bool latitude)
{
    const double a = std::fabs(v);
    int d = int(a);
    double m = (a - d) * 60.0;
    // With seven decimals anything from here up prints as 60.0000000, so the degree is carried
    // instead: 10.99999999999 degrees prints as 1100.0000000.
    if (m >= 59.99999995) { // would print as 60 minutes
        ++d;
        m = 0;
    }
    char buf[48];
    // Minutes are zero-padded to ten characters with seven decimals, so 5.5 prints as 05.5000000;
    // latitude has two degree digits, longitude three.
    std::snprintf(buf, sizeof buf, latitude ? "%02d%010.7f,%c" : "%03d%010.7f,%c", d, m,
                  latitude ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E'));
    return buf;
}

} // namespace

std::string GpsSimStream::nmeaChecksum(const std::string& body)
{
    unsigned x = 0;
    for (unsigned char c : body)
        x ^= c;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", x);
    return "$" + body + "*" + hex;
}

std::string GpsSimStream::tsipFrame(unsigned char id, const std::string& data)
{
    // Each 0x10 inside the data is doubled, so the closing 0x10 0x03 cannot occur inside a frame;
    // the id byte is not doubled.
    std::string f = "\x10";
    f += char(id);
    for (char c : data) {
        f += c;
        if (c == '\x10')
            f += c; // stuffing
    }
    f += "\x10\x03";
    return f;
}

std::string GpsSimStream::next()
{
    // The epoch advances even when nothing is sent, so silence and dropouts still move the
    // position and the time on.
    const int e = m_epoch++;
    const double t = m_o.startSeconds + e / m_o.rate;
    // Straight path: metres along the heading turned into degrees.
    const double dist = m_o.speed * e / m_o.rate;
    const double h = m_o.heading * kPi / 180.0;
    const double mPerDegLat = 111132.954 - 559.822 * std::cos(2 * m_o.latitude * kPi / 180.0);
    const double mPerDegLon = 111412.84 * std::cos(m_o.latitude * kPi / 180.0);
    m_lat = m_o.latitude + dist * std::cos(h) / mPerDegLat;
    // Near a pole the longitude scale falls towards zero; below 1e-6 the longitude stays at its
    // start instead of being divided by it.
    m_lon = m_o.longitude + (mPerDegLon > 1e-6 ? dist * std::sin(h) / mPerDegLon : 0.0);
    // The callback replaces the straight position and also writes heading and speed into the
    // options, which the RMC then reports.
    if (m_o.path)
        m_o.path(e / m_o.rate, m_lat, m_lon, m_o.heading, m_o.speed);
    m_quality = m_o.quality;
    // With floatEvery 3, epochs 0-2 keep the set quality, 3-5 report 5, 6-8 the set quality again,
    // and so on.
    if (m_o.floatEvery > 0 && (e / m_o.floatEvery) % 2 == 1)
        m_quality = 5;
    if (m_o.silent)
        return {};
    if (m_o.dropoutEvery > 0 && m_o.dropoutLength > 0) {
        const int cycle = m_o.dropoutEvery + m_o.dropoutLength;
        // Dropout every 10 with length 3 gives a 13-epoch cycle in which epochs 10, 11 and 12 are
        // silent.
        if (e % cycle >= m_o.dropoutEvery)
            return {};
    }
    return m_o.tsip ? tsipEpoch(t) : nmeaEpoch(t);
}

std::string GpsSimStream::nmeaEpoch(double t)
{
    // Time wraps at midnight: t = 43200.5 prints as 120000.50.
    const double day = std::fmod(t, 86400.0);
    const int hh = int(day / 3600), mm = int(std::fmod(day, 3600) / 60);
    const double ss = std::fmod(day, 60.0);
    char time[32];
    std::snprintf(time, sizeof time, "%02d%02d%05.2f", hh, mm, ss);
    char rest[96];
    std::snprintf(rest, sizeof rest, ",%d,%02d,%.1f,%.3f,M,39.5,M,1.0,0001", m_quality, m_o.satellites, m_o.hdop,
                  m_o.altitude);
    std::string gga = nmeaChecksum(m_o.talker + "GGA," + time + "," + nmeaAngle(m_lat, true) + "," +
                                   nmeaAngle(m_lon, false) + rest);
    // Only GGAs actually built count, so silent and dropped epochs do not move the bad-checksum
    // cycle.
    ++m_ggaCount;
    if (m_o.badChecksumEvery > 0 && m_ggaCount % m_o.badChecksumEvery == 0) {
        // The last character is the second hex digit; it becomes '1' if it was '0' and '0'
        // otherwise, so it always differs.
        char& last = gga.back();
        last = last == '0' ? '1' : '0';
    }
    char tail[96];
    // Speed in knots; the final letter is R for quality 4, F for 5 and A for anything else.
    std::snprintf(tail, sizeof tail, ",%.3f,%.3f,%02d%02d%02d,,,%c", m_o.speed * 1.943844, m_o.heading, m_o.day,
                  m_o.month, m_o.year % 100, m_quality == 4 ? 'R' : m_quality == 5 ? 'F' : 'A');
    const std::string rmc = nmeaChecksum(m_o.talker + "RMC," + time + ",A," + nmeaAngle(m_lat, true) + "," +
                                         nmeaAngle(m_lon, false) + tail);
    return gga + "\r\n" + rmc + "\r\n";
}

std::string GpsSimStream::tsipEpoch(double t)
{
    const double rad = kPi / 180.0;
    // Seconds of the GPS week: the emulator's week starts on the day before.
    const float tow = float(86400.0 + t);
    std::string out;
    out += tsipFrame(0x4A, beFloat(float(m_lat * rad)) + beFloat(float(m_lon * rad)) + beFloat(float(m_o.altitude)) +
                               beFloat(0.0f) + beFloat(tow));
    out += tsipFrame(0x6D, std::string("\x44", 1) + beFloat(1.6f) + beFloat(0.8f) + beFloat(1.2f) + beFloat(0.9f) +
                               std::string("\x02\x10\x11\x16", 4));
    // Four fixed satellites, each with a level derived from its number: satellite 17 gets 40 + 17
    // % 7 = 43.
    for (unsigned char prn : {2, 16, 17, 22}) {
        const float level = 40.0f + float(prn % 7);
        out += tsipFrame(0x5A, std::string(1, char(prn)) + beFloat(1.0f) + beFloat(level) + beFloat(0.0f) +
                                   beFloat(0.0f) + std::string(8, '\0'));
        out += tsipFrame(0x5C, std::string(1, char(prn)) + std::string("\x01\x01\x01", 3) + beFloat(level) +
                                   beFloat(tow) + beFloat(float(0.2 + prn * 0.02)) + beFloat(float(prn * 0.25)) +
                                   std::string(4, '\0'));
    }
    return out;
}
