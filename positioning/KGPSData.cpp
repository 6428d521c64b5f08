/*
 * Turns the shared receiver state into per-trace positions. Each Write or GetLocal first copies
 * what it needs from GpsShared under the shared lock, releases it, and only then takes this
 * object's own lock, so the two locks are never held together. An accepted position goes to the
 * ProfilePositions writer, to the poster as quality and running distance, and as one line to the
 * coordinate file. Open resets the per-file counters and trace tracking, so traces should be
 * written in order after it.
 */
#include "KGPSData.h"

#include "Geodesy.h"
#include "NumberText.h"
#include "ProfilePositions.h"
#include "ThreadMessages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>

namespace {

// Today's date on the PC clock as "YYYY-MM-DD": ten characters plus the terminator fit the 16-byte
// buffer.
std::string localDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

} // namespace

// Only the local offsets, both clocks and the quality are carried; latitude and longitude stay
// out, and the quality is narrowed to 16 bits.
PositionRecord positionRecordOf(const GpsState& s, int trace)
{
    PositionRecord r;
    r.traceNumber = trace;
    r.north = s.north;
    r.east = s.east;
    r.height = s.height;
    r.gpsHour = s.gpsHour;
    r.gpsMinute = s.gpsMinute;
    r.gpsSecond = s.gpsSecond;
    r.gpsMillisecond = s.gpsMillisecond;
    r.pcHour = s.pcHour;
    r.pcMinute = s.pcMinute;
    r.pcSecond = s.pcSecond;
    r.fixQuality = std::int16_t(s.fixQuality);
    return r;
}

KGPSData::KGPSData(GpsShared& shared) : m_shared(shared) {}

KGPSData::~KGPSData() { Close(); }

const char* KGPSData::extension(int format)
{
    return format == Fri ? ".fri" : format == Utm ? ".utm" : ".cor";
}

void KGPSData::setPositionWriter(ProfilePositions* w)
{
    std::lock_guard g(m_lock);
    m_writer = w;
}

std::string KGPSData::path() const
{
    std::lock_guard g(m_lock);
    return m_path;
}

float KGPSData::accumulatedDistance() const
{
    std::lock_guard g(m_lock);
    return m_distance;
}

// Appends rather than truncates, so reopening a profile keeps its earlier lines; the .fri header
// is written on every Open. The counters are reset even when the file fails to open.
int KGPSData::Open(const std::string& path)
{
    std::lock_guard g(m_lock);
    if (m_file)
        std::fclose(m_file);
    m_path = path + extension(m_format);
    m_file = std::fopen(m_path.c_str(), "ab");
    if (m_file && m_format == Fri) {
        std::fputs(kFriHeader, m_file);
        std::fputs("\r\n", m_file);
        std::fflush(m_file);
    }
    m_firstPoint = true;
    m_lastCallTrace = 0;
    m_lastWrittenTrace = 0;
    m_distance = 0;
    m_rejected = 0;
    if (m_writer)
        m_writer->positions.clear();
    return m_file ? 1 : 0;
}

void KGPSData::Close()
{
    std::lock_guard g(m_lock);
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
}

// A .fri line is space-separated, e.g. "12 59.12345678901 10.12345678901 45.20". A .cor line holds
// the absolute latitude and longitude with hemisphere letters; a latitude of exactly 0 counts as
// "N".
std::string KGPSData::FormatLine(int format, int trace, const GpsState& s, const std::string& date)
{
    using numtext::fixed;
    const std::string t = std::to_string(trace);
    if (format == Fri)
        return t + " " + fixed(s.latitude, 11) + " " + fixed(s.longitude, 11) + " " + fixed(s.altitude, 2);
    if (format == Utm) {
        const geo::Utm u = geo::ToUtm(s.latitude, s.longitude);
        return t + "\t" + fixed(u.northing, 2) + "\t" + fixed(u.easting, 2) + "\t" + fixed(s.altitude, 2) + "\t" +
               u.zoneText;
    }
    char hms[32];
    std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", s.gpsHour, s.gpsMinute, s.gpsSecond);
    return t + "\t" + date + "\t" + hms + "\t" + fixed(std::fabs(s.latitude), 11) + "\t" +
           (s.latitude >= 0 ? "N" : "S") + "\t" + fixed(std::fabs(s.longitude), 11) + "\t" +
           (s.longitude >= 0 ? "E" : "W") + "\t" + fixed(s.altitude, 2) + "\tM\t" + std::to_string(s.fixQuality);
}

float KGPSData::Write(int trace, bool addToList, bool force)
{
    return Write(trace, addToList, force, std::chrono::steady_clock::now());
}

float KGPSData::Write(int trace, bool addToList, bool force, std::chrono::steady_clock::time_point now)
{
    GpsState s;
    bool fresh, legal, recent;
    std::chrono::steady_clock::time_point fixTime;
    {
        // Reading newPosition also clears it, so each fix counts as fresh for one Write or
        // GetLocal only.
        std::lock_guard g(m_shared.lock);
        s = m_shared.state;
        fresh = m_shared.newPosition;
        m_shared.newPosition = false;
        legal = m_shared.isLegalLocked(s.fixQuality);
        recent = m_shared.freshLocked();
        fixTime = m_shared.fixTime;
    }
    std::lock_guard g(m_lock);
    m_newSnapshot = fresh;
    const int previousTrace = m_lastCallTrace;
    const auto previousTime = m_lastCallTime;
    m_lastCallTrace = trace;
    m_lastCallTime = now;
    // A position from before the receiver went silent is never used, not even forced.
    if (!recent || (!force && !(legal && fresh))) {
        // A new fix of the wrong quality, or a position asked for that is too old.
        if ((fresh && !legal) || (!recent && (fresh || force)))
            ++m_rejected;
        return -2.0f;
    }

    // The fix belongs to the trace that arrived nearest to it. The previous
    // trace takes it unless its own position arrived nearer to it; a later
    // record of a trace replaces an earlier one for every reader.
    auto gap = now - fixTime;
    // Example: trace 7 arrives at 0 ms, the fix at 30 ms, trace 8 at 100 ms. 30 < 70, and if trace
    // 7 has no position yet (last written 6), the fix goes to 7 with gap 30. If trace 7 already
    // got one with gap 20, 30 is not nearer, so it stays with 8.
    if (addToList && !force && fresh && trace > 1 && previousTrace == trace - 1 && fixTime >= previousTime &&
        fixTime - previousTime < now - fixTime &&
        (m_lastWrittenTrace < trace - 1 || (m_lastWrittenTrace == trace - 1 && fixTime - previousTime < m_lastWrittenGap))) {
        trace -= 1;
        gap = fixTime - previousTime;
    }
    // The gap is remembered only for the highest trace written, for the comparison above on the
    // next call.
    if (trace >= m_lastWrittenTrace) {
        m_lastWrittenTrace = trace;
        m_lastWrittenGap = gap;
    }
    const PositionRecord rec = positionRecordOf(s, trace);
    if (m_writer)
        m_writer->AppendPosition(rec);

    // The step is -1 on the first point after Open. Otherwise it is the 3D distance in float, e.g.
    // dn 3, de 4, dh 0 gives 5.
    float step;
    if (m_firstPoint) {
        step = -1.0f;
        m_firstPoint = false;
    } else {
        const float dn = float(s.north) - m_lastNorth, de = float(s.east) - m_lastEast,
                    dh = float(s.height) - m_lastHeight;
        step = std::sqrt(dn * dn + de * de + dh * dh);
    }
    m_lastNorth = float(s.north);
    m_lastEast = float(s.east);
    m_lastHeight = float(s.height);

    if (addToList) {
        if (m_writer)
            m_writer->positions.push_back(rec);
        // The step > 0 test keeps the -1 of the first point and zero moves out of the distance.
        if (step > 0)
            m_distance += step;
    }
    if (m_poster)
        m_poster->post(msg::GpsPosition, s.fixQuality, std::intptr_t(std::bit_cast<std::uint32_t>(m_distance)));

    // A latitude of exactly 0 writes no file line, though the writer and poster above already got
    // the position.
    if (m_file && s.latitude != 0.0) {
        if (m_format == Utm) {
            const geo::Utm u = geo::ToUtm(s.latitude, s.longitude);
            m_utmNorthing = u.northing;
            m_utmEasting = u.easting;
        }
        // The date comes from the PC, while the time of day in a .cor line is GPS time.
        const std::string line = FormatLine(m_format, trace, s, localDate()) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }
    return step;
}

std::uint64_t KGPSData::rejected() const
{
    std::lock_guard g(m_lock);
    return m_rejected;
}

// Requires a legal, recent position but not a new one; on false, `out` is left untouched. Height
// is a plain altitude difference from the centre.
bool KGPSData::GetLocal(Local& out)
{
    GpsState s;
    LocalCentre c;
    bool fresh, legal;
    {
        std::lock_guard g(m_shared.lock);
        s = m_shared.state;
        c = m_shared.centre;
        fresh = m_shared.newPosition;
        m_shared.newPosition = false;
        legal = m_shared.usableLocked();
    }
    std::lock_guard g(m_lock);
    m_newSnapshot = fresh;
    if (!legal) {
        m_newSnapshot = false;
        return false;
    }
    const geo::Offsets o = geo::LocalOffsets(c.latitude, s.latitude - c.latitude, s.longitude - c.longitude);
    out.north = o.north;
    out.east = o.east;
    out.height = s.altitude - c.altitude;
    return true;
}
