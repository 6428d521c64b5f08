/*
 * Reads a GPS receiver through the serial helper on its own thread and turns the bytes into shared
 * position state. threadLoop calls ReadAndParse, which waits up to two seconds for data and passes
 * it to Feed; parseLocked reassembles NMEA lines or TSIP packets in a fixed buffer under
 * m_sentenceLock and yields Items, and publish writes each one into GpsShared under its lock.
 * Writing to the position log, posting to the map and calling the record hook happen after that
 * lock is released. watchPort notices a lost port and reopens it by path with the stored
 * parameters.
 */
#include "GpsReceiver.h"

#include "CSerialCommHelper.h"
#include "Geodesy.h"
#include "KGPSData.h"
#include "NmeaSentence.h"
#include "ProfilePositions.h"
#include "SerialPorts.h"
#include "ThreadMessages.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/syscall.h>

namespace {

// TSIP framing bytes: DLE opens a packet and DLE ETX closes it; a DLE inside the data is sent
// twice.
constexpr unsigned char DLE = 0x10, ETX = 0x03;

// Big-endian IEEE single from four bytes; bit_cast needs float to be 32 bits, which is checked
// when this compiles.
float beFloat(const unsigned char* p)
{
    const std::uint32_t u = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    return std::bit_cast<float>(u);
}

double beDouble(const unsigned char* p)
{
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | p[i];
    return std::bit_cast<double>(u);
}

// Stamps the PC's local wall-clock time beside the GPS time of the fix.
void pcTime(GpsState& s)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    s.pcHour = std::int16_t(tm.tm_hour);
    s.pcMinute = std::int16_t(tm.tm_min);
    s.pcSecond = std::int16_t(tm.tm_sec);
}

// Metres north and east of the centre, and the height above it, with the default WGS-84 ellipsoid.
void localPosition(GpsState& s, const LocalCentre& c)
{
    const geo::Offsets o = geo::LocalOffsets(c.latitude, s.latitude - c.latitude, s.longitude - c.longitude);
    s.north = o.north;
    s.east = o.east;
    s.height = s.altitude - c.altitude;
}

} // namespace

GpsReceiver::GpsReceiver(CSerialCommHelper& port, GpsShared& shared)
    : m_port(port), m_shared(shared), m_buffer(kBufferSize)
{
}

// Stops the thread and the port through the same path as a close.
GpsReceiver::~GpsReceiver() { Open(false); }

// With enable false only the first call does anything, because exchange clears m_running; notify
// wakes the thread's 100 ms wait before the join. With enable true, any earlier session is closed
// first.
bool GpsReceiver::Open(bool enable, const SerialOpenParams* params, bool startThread)
{
    if (!enable) {
        if (m_running.exchange(false)) {
            m_stopCv.notify_all();
            if (m_thread.joinable())
                m_thread.join();
            m_port.Stop();
            m_port.UnInit();
        }
        m_portOpen = false;
        return true;
    }
    Open(false);
    bool ok = false;
    m_params.reset();
    m_device.clear();
    m_stableName.clear();
    if (params) {
        // A copy of the parameters is kept so watchPort can reopen with them after an unplug.
        m_params = std::make_unique<SerialOpenParams>(*params);
        m_device = params->port;
        m_stableName = StableSerialName(params->port, byIdDir);
        ok = m_port.Init(params->port, params->baud, params->parity, params->stopBits, params->dataBits) ==
             CSerialCommHelper::S_OK;
    }
    m_portOpen = ok;
    {
        std::lock_guard g(m_problemLock);
        m_portProblem = ok ? std::string() : m_port.lastError();
        m_openPath = params ? params->port : std::string();
    }
    // Started even when Init failed, so the thread still runs and watchPort can keep retrying.
    m_port.Start();
    {
        std::lock_guard g(m_sentenceLock);
        m_pending = 0;
        m_skipToLineEnd = false;
    }
    // The silence limit and the reopen delay both count from this open.
    m_lastHeard = m_lastTry = std::chrono::steady_clock::now();
    m_running = true;
    if (startThread)
        m_thread = std::thread([this] { threadLoop(); });
    return ok;
}

std::string GpsReceiver::portProblem() const
{
    std::lock_guard g(m_problemLock);
    return m_portProblem;
}

std::string GpsReceiver::portPath() const
{
    std::lock_guard g(m_problemLock);
    return m_openPath;
}

void GpsReceiver::threadLoop()
{
    // Below the acquisition threads, but not SCHED_IDLE: a busy measurement
    // must not starve the positions it needs.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 5);
    while (m_running.load()) {
        const auto now = std::chrono::steady_clock::now();
        // now is taken before the read, which can block up to two seconds; a read that parsed
        // something restamps with the time after it.
        if (ReadAndParse() != Nothing) {
            m_lastHeard = std::chrono::steady_clock::now();
        } else if (now - m_lastHeard > kGpsSilenceLimit) {
            // Silence: whoever reads the state (also without a window) sees no data.
            std::lock_guard g(m_shared.lock);
            m_shared.state.fixQuality = fixq::NoData;
        }
        watchPort();
        std::unique_lock lock(m_stopLock);
        // Paces the loop at 100 ms, returning at once when Open(false) clears m_running and
        // notifies.
        m_stopCv.wait_for(lock, std::chrono::milliseconds(100), [this] { return !m_running.load(); });
    }
}

void GpsReceiver::watchPort()
{
    // On a lost port the error text is kept for portProblem and the main window gets Port with 0;
    // this happens once, as m_portOpen is cleared.
    if (m_portOpen.load() && m_port.portLost()) {
        m_portOpen = false;
        {
            std::lock_guard g(m_problemLock);
            m_portProblem = m_port.lastError();
        }
        if (MessagePoster* main = m_mainPoster.load())
            main->post(gpsmsg::Port, 0, 0);
    }
    // Nothing to reopen without stored parameters; otherwise a retry is made at most every
    // reopenMs.
    if (m_portOpen.load() || !m_params)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastTry < std::chrono::milliseconds(reopenMs))
        return;
    m_lastTry = now;
    // A receiver plugged in again: its stable name first, since a ttyUSB
    // number may now belong to another adapter.
    std::error_code ec;
    std::string path;
    // Stable name first, then the device path given at open; the first one that exists is used.
    for (const std::string& p : {m_stableName, m_device})
        if (!p.empty() && std::filesystem::exists(p, ec)) {
            path = p;
            break;
        }
    if (path.empty())
        return;
    const SerialOpenParams& q = *m_params;
    // report false keeps failed retries quiet: the text only goes to lastError().
    if (m_port.Init(path, q.baud, q.parity, q.stopBits, q.dataBits, false) != CSerialCommHelper::S_OK)
        return;
    m_port.Start();
    {
        std::lock_guard g(m_sentenceLock);
        // Bytes from before the unplug are discarded, so a half line or packet does not join the
        // new stream.
        m_pending = 0;
        m_skipToLineEnd = false;
    }
    {
        std::lock_guard g(m_problemLock);
        m_portProblem.clear();
        m_openPath = path;
    }
    m_lastHeard = now;
    m_portOpen = true;
    if (MessagePoster* main = m_mainPoster.load())
        main->post(gpsmsg::Port, 1, 0);
}

int GpsReceiver::ReadAndParse()
{
    if (!m_running.load())
        return Nothing;
    // Wait in slices so a close does not wait for the whole 2 s.
    for (int waited = 0; waited < 2000 && m_running.load() && m_port.isOpen() && !m_port.portLost();
         waited += 100)
        if (m_port.WaitForData(100))
            break;
    std::string bytes;
    // Without a started port nothing is read and bytes stays empty; Feed then only reparses what
    // is pending.
    m_port.ReadAvailable(bytes);
    return Feed(bytes.data(), bytes.size());
}

int GpsReceiver::Feed(const char* bytes, std::size_t n)
{
    // Parsed under m_sentenceLock, published after it is released, so publish never holds both
    // locks.
    std::vector<Item> items;
    int result = Nothing;
    {
        std::lock_guard g(m_sentenceLock);
        result = parseLocked(bytes, n, items);
    }
    for (const auto& it : items)
        publish(it);
    // Only what was recognised counts: the pane's silence detection relies on it.
    if (MessagePoster* main = items.empty() ? nullptr : m_mainPoster.load()) {
        int q;
        {
            std::lock_guard g(m_shared.lock);
            q = m_shared.state.fixQuality;
        }
        // Status carries the fix quality as it stands after the whole batch was published.
        main->post(gpsmsg::Status, q, 0);
    }
    // The code of the last Item, or Nothing when none was recognised.
    return result;
}

int GpsReceiver::parseLocked(const char* bytes, std::size_t n, std::vector<Item>& items)
{
    // A read larger than the free room is parsed in pieces rather than lost.
    std::size_t done = 0;
    // Runs at least once even for zero bytes; each pass fills the free room, and the parser moves
    // the unused tail to the front, so the next pass has room again.
    do {
        const std::size_t room = kBufferSize - m_pending;
        const std::size_t take = std::min(room, n - done);
        if (take > 0)
            std::memcpy(m_buffer.data() + m_pending, bytes + done, take);
        m_pending += take;
        done += take;
        if (m_protocol == Tsip)
            parseTsipLocked(items);
        else
            parseNmeaLocked(items);
    } while (done < n);
    return items.empty() ? Nothing : items.back().code;
}

void GpsReceiver::parseNmeaLocked(std::vector<Item>& items)
{
    const char* b = m_buffer.data();
    std::size_t lineStart = 0;
    // Splits at every CR or LF; the empty piece between CR and LF is too short and is skipped.
    for (std::size_t i = 0; i < m_pending; ++i) {
        if (b[i] != '\r' && b[i] != '\n')
            continue;
        const std::size_t len = i - lineStart;
        // After an overlong tail was dropped, the first line end only closes that line; its text
        // is not parsed.
        if (m_skipToLineEnd) {
            m_skipToLineEnd = false;
        } else if (len >= 8 && len <= kMaxLine) {
            const std::string_view line(b + lineStart, len);
            const bool gga = nmea::isGga(line), rmc = !gga && nmea::isRmc(line);
            // Only GGA and RMC are kept, and only when shorter than kSentenceSize.
            if ((gga || rmc) && len < kSentenceSize) {
                m_lastSentence.assign(line);
                items.push_back({gga ? Gga : Rmc, std::string(line), {}});
            }
        }
        lineStart = i + 1;
    }
    // Bytes after the last line end belong to an unfinished sentence; they move to the buffer
    // start and wait for the next read.
    std::size_t tail = m_pending - lineStart;
    // A tail longer than kMaxLine is dropped and counted, and skipping goes on until the next line
    // end.
    if (tail > kMaxLine) {
        // No legal line is this long: drop it and everything up to its end.
        m_skipToLineEnd = true;
        ++m_dropped;
        tail = 0;
        lineStart = m_pending;
    }
    std::memmove(m_buffer.data(), b + lineStart, tail);
    m_pending = tail;
}

void GpsReceiver::parseTsipLocked(std::vector<Item>& items)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(m_buffer.data());
    std::size_t pos = 0; // everything before is consumed
    unsigned char packet[kMaxPacket];
    while (pos < m_pending) {
        // A packet starts with DLE followed by its id (neither DLE nor ETX).
        std::size_t s = pos;
        // Scans for a DLE followed by an id byte; a stuffed DLE DLE or a DLE ETX does not start a
        // packet.
        while (s < m_pending && !(b[s] == DLE && s + 1 < m_pending && b[s + 1] != DLE && b[s + 1] != ETX)) {
            if (b[s] == DLE && s + 1 >= m_pending)
                break; // a DLE at the very end may start a packet
            ++s;
        }
        // No start found: keep from s, which is either a trailing DLE or the end of the data.
        if (s >= m_pending || s + 1 >= m_pending) {
            pos = s;
            break;
        }
        // Un-stuff until DLE ETX.
        std::size_t i = s + 1, len = 0;
        bool complete = false, broken = false, tooLong = false;
        while (i < m_pending) {
            const unsigned char c = b[i];
            if (c == DLE) {
                if (i + 1 >= m_pending)
                    break; // wait for the byte after the DLE
                const unsigned char d = b[i + 1];
                if (d == ETX) {
                    complete = true;
                    i += 2;
                    break;
                }
                // Example: 10 4A … 10 46 cuts the 4A packet off at the second DLE, which then
                // opens packet 46.
                if (d != DLE) { // a lone DLE: this packet was cut off, a new one starts here
                    broken = true;
                    break;
                }
                i += 2;
            } else {
                ++i;
            }
            // Checked before storing, so the packet array is never written past kMaxPacket bytes.
            if (len == kMaxPacket) { // longer than any packet read here
                broken = tooLong = true;
                break;
            }
            packet[len++] = c;
        }
        if (complete) {
            const int r = tsipPacket(packet, len);
            if (r != Nothing)
                items.push_back({r, {}, m_tsip});
            pos = i;
            continue;
        }
        if (broken) {
            ++m_dropped;
            // A lone DLE may open the next packet; an overlong one is skipped.
            pos = tooLong ? s + 1 : i;
            continue;
        }
        // An unfinished packet stays at the buffer front from its DLE, to be completed by the next
        // read.
        pos = s; // incomplete: wait for the rest
        break;
    }
    // Everything before pos is consumed; the rest moves to the front of the buffer.
    const std::size_t tail = m_pending - pos;
    std::memmove(m_buffer.data(), m_buffer.data() + pos, tail);
    m_pending = tail;
}

int GpsReceiver::tsipPacket(const unsigned char* p, std::size_t n)
{
    // The first byte is the packet id; each case checks the data length before reading at fixed
    // offsets.
    if (n < 1)
        return Nothing;
    const unsigned char id = p[0];
    const unsigned char* d = p + 1;
    const std::size_t len = n - 1;
    switch (id) {
    case 0x4A: // single-precision LLA
        if (len < 20)
            return Nothing;
        // Latitude and longitude arrive in radians and are turned into degrees; altitude is used
        // as sent.
        m_tsip.latitude = double(beFloat(d)) * geo::kRadToDeg;
        m_tsip.longitude = double(beFloat(d + 4)) * geo::kRadToDeg;
        m_tsip.altitude = beFloat(d + 8);
        m_tsip.timeOfFix = beFloat(d + 16);
        m_tsip.quality = tsipQuality();
        // A position counts only while tsipQuality is above zero; otherwise only the quality is
        // published.
        return m_tsip.quality > 0 ? TsipPosition : TsipStatus;
    case 0x84: // double-precision LLA: what current receivers send instead of 0x4A
        if (len < 36)
            return Nothing;
        m_tsip.latitude = beDouble(d) * geo::kRadToDeg;
        m_tsip.longitude = beDouble(d + 8) * geo::kRadToDeg;
        m_tsip.altitude = beDouble(d + 16);
        m_tsip.timeOfFix = beFloat(d + 32);
        m_tsip.quality = tsipQuality();
        return m_tsip.quality > 0 ? TsipPosition : TsipStatus;
    case 0x8F: // super-packets: timing receivers and the Lassen family send their fix here
        return tsipSuperPacket(d, len);
    case 0x46: // health of receiver: status code 0 means it is doing position fixes
        if (len < 2)
            return Nothing;
        m_tsipHealth = d[0];
        m_tsip.quality = tsipQuality();
        return TsipStatus;
    case 0x82: // differential position fix mode: 1 manual and 3 automatic with corrections
        if (len < 1)
            return Nothing;
        // Only sets the flag that tsipQuality and the 0xAC fix read; nothing is published.
        m_tsipDifferential = d[0] == 1 || d[0] == 3;
        return Nothing;
    case 0x5A: {
        if (len < 9)
            return Nothing;
        const int prn = d[0];
        const float level = beFloat(d + 5);
        // Searched from the back, so a repeated PRN updates its latest entry; a new PRN is
        // appended with its level and zero for the two fields between.
        auto it = std::find_if(m_satellites.rbegin(), m_satellites.rend(),
                               [prn](const CSatellite& s) { return s.prn == prn; });
        if (it != m_satellites.rend())
            it->signalLevel = level;
        else
            m_satellites.push_back({prn, 0, 0, level});
        return TsipRaw;
    }
    case 0x5C: {
        if (len < 20)
            return Nothing;
        const int prn = d[0];
        auto it = std::find_if(m_satellites.rbegin(), m_satellites.rend(),
                               [prn](const CSatellite& s) { return s.prn == prn; });
        // Only satellites already listed from 0x5A get elevation and azimuth.
        if (it != m_satellites.rend()) {
            const float el = beFloat(d + 12), az = beFloat(d + 16);
            // Angles of a full turn (2π radians) or more are ignored.
            if (std::fabs(el) < 6.2831853071796)
                it->elevation = float(el * geo::kRadToDeg);
            if (std::fabs(az) < 6.2831853071796)
                it->azimuth = float(az * geo::kRadToDeg);
        }
        return Nothing;
    }
    case 0x6D:
        if (len < 9)
            return Nothing;
        m_tsip.hdop = beFloat(d + 5);
        // TsipSelection reaches publish's TSIP branch, which copies the values and time but leaves
        // the quality and fix mark unchanged.
        return TsipSelection;
    default:
        return Nothing;
    }
}

int GpsReceiver::tsipSuperPacket(const unsigned char* d, std::size_t len)
{
    if (len < 1)
        return Nothing;
    const auto be32 = [](const unsigned char* p) {
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    // Signed 32-bit semicircles: 2^31 units make 180°.
    constexpr double kSemicircle = 180.0 / 2147483648.0; // 2^-31 semicircle in degrees
    switch (d[0]) {
    case 0x20: { // last fix with extra information: semicircles, millimetres, milliseconds
        if (len < 24)
            return Nothing;
        // Read unsigned, so a raw 0xC0000000 gives 270°, which the next step turns into -90°.
        double lon = double(be32(d + 16)) * kSemicircle; // unsigned: east of 180 wraps
        if (lon > 180.0)
            lon -= 360.0;
        m_tsip.latitude = double(std::int32_t(be32(d + 12))) * kSemicircle;
        m_tsip.longitude = lon;
        // Altitude in millimetres and time of fix in milliseconds are scaled to metres and
        // seconds.
        m_tsip.altitude = double(std::int32_t(be32(d + 20))) / 1000.0;
        m_tsip.timeOfFix = float(double(be32(d + 8)) / 1000.0);
        m_tsip.quality = tsipQuality();
        return m_tsip.quality > 0 ? TsipPosition : TsipStatus;
    }
    case 0xAB: // primary timing: the time of week the next supplemental packet belongs to
        if (len >= 5)
            m_timingWeekSeconds = be32(d + 1);
        return Nothing;
    case 0xAC: // supplemental timing: double-precision position in radians
        if (len < 60)
            return Nothing;
        // Byte 12 is the GPS decoding status: only 0 means the receiver is
        // fixing. Otherwise the position is the one it stored earlier.
        if (d[12] != 0) {
            m_tsip.quality = fixq::NoFix;
            return TsipStatus;
        }
        // The quality here depends only on the differential flag; the receiver health is not
        // consulted.
        m_tsip.quality = m_tsipDifferential ? fixq::Dgps : fixq::Gps;
        m_tsip.latitude = beDouble(d + 36) * geo::kRadToDeg;
        m_tsip.longitude = beDouble(d + 44) * geo::kRadToDeg;
        m_tsip.altitude = beDouble(d + 52);
        m_tsip.timeOfFix = float(m_timingWeekSeconds);
        return TsipPosition;
    default:
        return Nothing;
    }
}

int GpsReceiver::tsipQuality() const
{
    // TSIP has no fix-quality field: a fix while the receiver reports itself
    // healthy is a GPS fix, a DGPS fix with corrections on.
    if (m_tsipHealth > 0)
        return fixq::NoFix;
    return m_tsipDifferential ? fixq::Dgps : fixq::Gps;
}

void GpsReceiver::publish(const Item& item)
{
    // Every item is accepted except an RMC that fails to decode; the flag only reaches the record
    // hook.
    bool accepted = item.code != Rmc;
    MessagePoster* mapPoster = nullptr;
    ProfilePositions* log = nullptr;
    PositionRecord record;
    {
        std::lock_guard g(m_shared.lock);
        GpsState& s = m_shared.state;
        if (item.code == Gga) {
            const nmea::GgaFields f = nmea::readGga(item.sentence);
            // An impossible position is as bad as a broken checksum.
            if (!nmea::ggaChecksumOk(item.sentence) || (f.fixQuality > 0 && !f.valid)) {
                s.fixQuality = fixq::BadChecksum;
            } else {
                s.fixQuality = f.fixQuality;
                s.satellites = f.satellites;
                // Quality 0 updates only the quality and the satellite count, so the last known
                // position stays.
                if (f.fixQuality > 0) {
                    s.latitude = f.latitude;
                    s.longitude = f.longitude;
                    s.altitude = f.altitude;
                    s.hdop = f.hdop;
                    s.gpsHour = f.hour;
                    s.gpsMinute = f.minute;
                    s.gpsSecond = f.second;
                    s.gpsMillisecond = f.millisecond;
                    pcTime(s);
                    m_shared.markFixLocked();
                    localPosition(s, m_shared.centre);
                    log = m_positionLog.load();
                    // The record is copied while the lock is held and written to the log after it
                    // is released.
                    record = positionRecordOf(s, 0);
                }
            }
        } else if (item.code == Rmc) {
            accepted = nmea::decodeRmc(item.sentence, m_shared.rmc);
            // Posted only while the map is shown, and only when the RMC decoded.
            if (accepted && m_mapShown.load())
                mapPoster = m_mapPoster.load();
        } else if (item.code == TsipStatus) {
            s.fixQuality = item.tsip.quality;
        } else {
            const TsipValues& t = item.tsip;
            s.latitude = t.latitude;
            s.longitude = t.longitude;
            s.altitude = t.altitude;
            s.hdop = t.hdop;
            pcTime(s);
            // Time of week in seconds, or 0 when not finite, negative or 1e7 or more; 200000.25
            // gives 07:33:20 and 250 ms.
            const double tof = std::isfinite(t.timeOfFix) && t.timeOfFix >= 0 && t.timeOfFix < 1e7 ? t.timeOfFix : 0;
            const long sec = long(tof);
            s.gpsHour = std::int16_t((sec % 86400) / 3600);
            s.gpsMinute = std::int16_t((sec % 3600) / 60);
            s.gpsSecond = std::int16_t(sec % 60);
            s.gpsMillisecond = std::int16_t((tof - double(sec)) * 1000.0);
            // TsipRaw and TsipSelection take the position and time from the snapshot too, but only
            // TsipPosition sets the quality, marks a fix and writes the log.
            if (item.code == TsipPosition) {
                s.fixQuality = t.quality;
                m_shared.markFixLocked();
                localPosition(s, m_shared.centre);
                log = m_positionLog.load();
                record = positionRecordOf(s, 0);
            }
        }
    }
    // Side effects outside the shared lock: a slow file write or post does not block readers of
    // the state.
    if (log)
        log->AppendPosition(record);
    if (mapPoster)
        mapPoster->post(gpsmsg::RmcToMap, reinterpret_cast<std::intptr_t>(&m_shared.rmc), 0);
    // Called for every item, rejected RMC included; NMEA items carry empty TSIP values.
    if (m_recordHook) {
        Record rec;
        rec.code = item.code;
        rec.accepted = accepted;
        rec.sentence = item.sentence;
        rec.latitude = item.tsip.latitude;
        rec.longitude = item.tsip.longitude;
        rec.altitude = item.tsip.altitude;
        rec.hdop = item.tsip.hdop;
        rec.timeOfFix = item.tsip.timeOfFix;
        m_recordHook(rec);
    }
}

// This and the following accessors return copies under m_sentenceLock, so a caller on another
// thread gets a consistent snapshot while the reader thread parses.
std::string GpsReceiver::lastSentence() const
{
    std::lock_guard g(m_sentenceLock);
    return m_lastSentence;
}

std::size_t GpsReceiver::pending() const
{
    std::lock_guard g(m_sentenceLock);
    return m_pending;
}

GpsReceiver::TsipValues GpsReceiver::tsip() const
{
    std::lock_guard g(m_sentenceLock);
    return m_tsip;
}

std::vector<CSatellite> GpsReceiver::satellites() const
{
    std::lock_guard g(m_sentenceLock);
    return m_satellites;
}
