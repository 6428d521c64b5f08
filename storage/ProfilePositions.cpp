#include "ProfilePositions.h"

#include "FileNumbers.h"
#include "FileReplace.h"
#include "TextFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

namespace {

// Explicit little-endian packing, whatever the host order.
void put16(unsigned char* p, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<unsigned char>(u & 0xff);
    p[1] = static_cast<unsigned char>(u >> 8);
}

void put32(unsigned char* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
}

void put64(unsigned char* p, double v)
{
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
}

std::int16_t get16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t get32(const unsigned char* p)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

double get64(const unsigned char* p)
{
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return std::bit_cast<double>(u);
}

// Exchanges bytes 0 and 1, 2 and 3, ... of a block; its own inverse.
void pairSwap(unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i + 1 < n; i += 2)
        std::swap(p[i], p[i + 1]);
}

struct LocalClock {
    bool ok = false;
    int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
};

LocalClock readClock()
{
    LocalClock c;
    timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return c;
    std::tm tmv {};
    if (!::localtime_r(&ts.tv_sec, &tmv))
        return c;
    c.ok = true;
    c.year = tmv.tm_year + 1900;
    c.month = tmv.tm_mon + 1;
    c.day = tmv.tm_mday;
    c.hour = tmv.tm_hour;
    c.minute = tmv.tm_min;
    c.second = tmv.tm_sec;
    return c;
}

// Version, creation time (date 0 and time -1 when the clock cannot be read)
// and the last 16-bit field of a position or counter file.
std::array<unsigned char, ProfilePositions::kFileHeaderBytes> fileHeader(std::int16_t version, std::int16_t last)
{
    std::array<unsigned char, ProfilePositions::kFileHeaderBytes> h {};
    const LocalClock c = readClock();
    const int fields[6] = {c.ok ? c.year : 0, c.ok ? c.month : 0, c.ok ? c.day : 0,
                           c.ok ? c.hour : -1, c.ok ? c.minute : -1, c.ok ? c.second : -1};
    put16(h.data(), version);
    for (int i = 0; i < 6; ++i)
        put16(h.data() + 2 + 2 * i, static_cast<std::int16_t>(fields[i]));
    put16(h.data() + 14, last);
    return h;
}

std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }


bool parseShort(const char*& p, std::int16_t& out)
{
    long v = 0;
    if (!parseLong(p, v) || v < -32768 || v > 32767)
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

bool parseReal(const char*& p, double& out)
{
    char* end = nullptr;
    out = filenum::strtod(p, &end);
    if (end == p)
        return false;
    p = end;
    return true;
}

// "h:m:s" style groups: numbers with one separator character between them.
bool parseTime(const char*& p, std::int16_t* fields, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p == '\0')
                return false;
            ++p;
        }
        if (!parseShort(p, fields[i]))
            return false;
    }
    return true;
}

// A legacy line; fields missing at the end stay 0. False when not even the
// trace number and the three coordinates are there.
bool parseLegacyLine(const std::string& line, PositionRecord& r)
{
    const char* p = line.c_str();
    long trace = 0;
    if (!parseLong(p, trace) || trace < INT32_MIN || trace > INT32_MAX)
        return false;
    r = PositionRecord {};
    r.traceNumber = static_cast<std::int32_t>(trace);
    if (!parseReal(p, r.north) || !parseReal(p, r.east) || !parseReal(p, r.height))
        return false;
    std::int16_t gps[4] = {};
    std::int16_t pc[3] = {};
    if (!parseTime(p, gps, 4))
        return true;
    r.gpsHour = gps[0];
    r.gpsMinute = gps[1];
    r.gpsSecond = gps[2];
    r.gpsMillisecond = gps[3];
    if (!parseTime(p, pc, 3))
        return true;
    r.pcHour = pc[0];
    r.pcMinute = pc[1];
    r.pcSecond = pc[2];
    parseShort(p, r.fixQuality);
    return true;
}

double distance3(const PositionRecord& a, const PositionRecord& b)
{
    const double dn = a.north - b.north;
    const double de = a.east - b.east;
    const double dh = a.height - b.height;
    return std::sqrt(dn * dn + de * de + dh * dh);
}

// The trace a kept position stands for after a path length L: rounded to the
// nearest trace, never beyond N.
int traceAt(double length, double d, int n)
{
    if (!(d > 0) || !std::isfinite(d))
        return length > 0 ? n : 1;
    if (!(length / d < static_cast<double>(n)))
        return n;
    // The integer part from the same exact division as the remainder: a
    // rounded quotient (1.8 / 0.1 = 18) beside an exact remainder (0.0999...)
    // would count the step twice.
    const double rest = std::fmod(length, d);
    long long t = std::llround((length - rest) / d) + 1;
    if (rest > d / 2)
        ++t;
    return static_cast<int>(std::clamp<long long>(t, 1, n));
}

constexpr double kStepMin = 0.5;       // shorter steps are merged on the path walk
constexpr double kStillRange = 0.05;   // metres, north and east
constexpr int kStillSeconds = 3;

} // namespace

ProfilePositions::ProfilePositions() { m_window.resize(kWindowCapacity); }

ProfilePositions::~ProfilePositions() { ClosePositionFiles(); }

std::array<unsigned char, ProfilePositions::kRecordBytes> ProfilePositions::encodeRecord(const PositionRecord& r)
{
    std::array<unsigned char, kRecordBytes> b {};
    put32(b.data(), r.traceNumber);
    put64(b.data() + 4, r.north);
    put64(b.data() + 12, r.east);
    put64(b.data() + 20, r.height);
    pairSwap(b.data() + 4, 24);
    const std::int16_t times[8] = {r.gpsHour, r.gpsMinute, r.gpsSecond, r.gpsMillisecond,
                                   r.pcHour,  r.pcMinute,  r.pcSecond,  r.fixQuality};
    for (int i = 0; i < 8; ++i)
        put16(b.data() + 28 + 2 * i, times[i]);
    return b;
}

std::array<unsigned char, ProfilePositions::kCounterRecordBytes>
ProfilePositions::encodeCounters(const std::int32_t values[8])
{
    std::array<unsigned char, kCounterRecordBytes> b {};
    for (int i = 0; i < 8; ++i)
        put32(b.data() + 4 * i, values[i]);
    pairSwap(b.data(), b.size());
    return b;
}

int ProfilePositions::CreatePositionFile(const std::string& path)
{
    std::lock_guard lock(m_positionLock);
    if (m_positionFile) {
        std::fclose(m_positionFile);
        m_positionFile = nullptr;
    }
    positions.clear();
    if (path.empty())
        return -1;
    m_positionFile = std::fopen((path + ".cpss").c_str(), "wb");
    if (!m_positionFile)
        return -1;
    const auto h = fileHeader(kPositionVersion, clamp16(tieInGroup));
    std::fwrite(h.data(), 1, h.size(), m_positionFile);
    std::fflush(m_positionFile);
    return 0;
}

int ProfilePositions::CreateCounterFile(const std::string& path)
{
    std::lock_guard lock(m_counterLock);
    if (m_counterFile) {
        std::fclose(m_counterFile);
        m_counterFile = nullptr;
    }
    if (path.empty())
        return -1;
    m_counterFile = std::fopen((path + ".cpdt").c_str(), "wb");
    if (!m_counterFile)
        return -1;
    const auto h = fileHeader(kCounterVersion, 3);
    std::fwrite(h.data(), 1, h.size(), m_counterFile);
    std::fflush(m_counterFile);
    return 0;
}

bool ProfilePositions::isPositionFileOpen() const
{
    std::lock_guard lock(m_positionLock);
    return m_positionFile != nullptr;
}

bool ProfilePositions::isCounterFileOpen() const
{
    std::lock_guard lock(m_counterLock);
    return m_counterFile != nullptr;
}

void ProfilePositions::AppendPosition(const PositionRecord& record)
{
    const auto bytes = encodeRecord(record);
    std::lock_guard lock(m_positionLock);
    if (m_positionFile)
        std::fwrite(bytes.data(), 1, bytes.size(), m_positionFile);
    updateWindow(record);
}

void ProfilePositions::updateWindow(const PositionRecord& r)
{
    if (r.traceNumber > 0) {
        m_windowStarted = false;
        m_windowCount = 0;
        m_standingStill.store(false, std::memory_order_relaxed);
        return;
    }
    const int now = r.pcHour * 3600 + r.pcMinute * 60 + r.pcSecond;
    if (!m_windowStarted) {
        m_windowStarted = true;
        m_windowStart = now;
        m_windowHead = 0;
        m_windowCount = 0;
        return;
    }
    if (m_windowCount == kWindowCapacity) {
        m_windowHead = (m_windowHead + 1) % kWindowCapacity;
        --m_windowCount;
    }
    m_window[(m_windowHead + m_windowCount) % kWindowCapacity] = {r.north, r.east};
    ++m_windowCount;

    int elapsed = now - m_windowStart;
    if (elapsed < 0) // past midnight
        elapsed += 24 * 3600;
    if (elapsed < kStillSeconds)
        return;
    double minN = m_window[m_windowHead].north, maxN = minN;
    double minE = m_window[m_windowHead].east, maxE = minE;
    for (std::size_t i = 1; i < m_windowCount; ++i) {
        const WindowPoint& w = m_window[(m_windowHead + i) % kWindowCapacity];
        minN = std::min(minN, w.north);
        maxN = std::max(maxN, w.north);
        minE = std::min(minE, w.east);
        maxE = std::max(maxE, w.east);
    }
    if (maxN - minN <= kStillRange && maxE - minE <= kStillRange)
        m_standingStill.store(true, std::memory_order_relaxed);
    m_windowHead = (m_windowHead + 1) % kWindowCapacity;
    --m_windowCount;
}

void ProfilePositions::AppendCounters(std::int32_t traceNumber, std::int32_t a, std::int32_t b, std::int32_t c,
                                      std::int32_t d)
{
    const LocalClock now = readClock();
    const std::int32_t values[8] = {traceNumber, a, b, c, d, now.hour, now.minute, now.second};
    const auto bytes = encodeCounters(values);
    std::lock_guard lock(m_counterLock);
    if (m_counterFile)
        std::fwrite(bytes.data(), 1, bytes.size(), m_counterFile);
}

int ProfilePositions::ReadPositionFile(const std::string& path)
{
    std::string bytes;
    if (!readWholeFile(path + ".cpss", bytes))
        return -1;
    if (bytes.size() < static_cast<std::size_t>(kFileHeaderBytes)) {
        tieInGroup = 1;
        return -2;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::int16_t version = get16(p);
    tieInGroup = get16(p + 14);
    const std::size_t recordBytes = version == kPositionVersionOld ? kRecordBytesOld : kRecordBytes;

    positions.clear();
    for (std::size_t at = kFileHeaderBytes; at + recordBytes <= bytes.size(); at += recordBytes) {
        const unsigned char* rec = p + at;
        PositionRecord r;
        r.traceNumber = get32(rec);
        unsigned char coords[24];
        std::memcpy(coords, rec + 4, sizeof coords);
        pairSwap(coords, sizeof coords);
        r.north = get64(coords);
        r.east = get64(coords + 8);
        r.height = get64(coords + 16);
        r.gpsHour = get16(rec + 28);
        r.gpsMinute = get16(rec + 30);
        r.gpsSecond = get16(rec + 32);
        r.gpsMillisecond = get16(rec + 34);
        r.pcHour = get16(rec + 36);
        r.pcMinute = get16(rec + 38);
        r.pcSecond = get16(rec + 40);
        r.fixQuality = recordBytes == kRecordBytes ? get16(rec + 42) : std::int16_t {0};
        // Continuous positions stay in the file only.
        if (r.traceNumber >= 1)
            positions.push_back(r);
    }
    return 0;
}

int ProfilePositions::ReadLegacyPositions(const std::string& path)
{
    TextLineReader in(path + ".pss", 249);
    if (!in.isOpen())
        return -1;
    tieInGroup = 1;
    positions.clear();
    std::string line;
    bool inHeader = true;
    while (in.next(line)) {
        if (inHeader) {
            static constexpr char kTieIn[] = "#TS Position:";
            if (line.rfind(kTieIn, 0) == 0) {
                const char* v = line.c_str() + sizeof kTieIn - 1;
                long n = 0;
                if (parseLong(v, n) && n >= -32768 && n <= 32767)
                    tieInGroup = static_cast<int>(n);
            }
            if (line.rfind("#TraceN", 0) == 0)
                inHeader = false;
            continue;
        }
        PositionRecord r;
        if (parseLegacyLine(line, r))
            positions.push_back(r);
    }
    return 0;
}

int ProfilePositions::OpenPositions(const std::string& path)
{
    if (ReadPositionFile(path) == 0)
        return 0;
    if (ReadLegacyPositions(path) != 0) {
        positions.clear();
        return -1;
    }
    return 0;
}

int ProfilePositions::ConvertLegacyPositions(const std::string& path, std::string& report)
{
    report.clear();
    if (ReadPositionFile(path) == 0)
        return 0;
    if (ReadLegacyPositions(path) != 0) {
        positions.clear();
        return 0;
    }
    std::string bytes;
    const auto h = fileHeader(kPositionVersion, clamp16(tieInGroup));
    bytes.append(reinterpret_cast<const char*>(h.data()), h.size());
    for (const PositionRecord& r : positions) {
        const auto b = encodeRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    const std::string name = std::filesystem::path(path).filename().string();
    if (!writeFileReplacing(path + ".cpss", bytes)) {
        report = name + ".cpss: cannot be written from " + name + ".pss.";
        return -1;
    }
    report = name + ".cpss: written from " + name + ".pss (" + std::to_string(positions.size()) + " positions).";
    return ReadPositionFile(path) == 0 ? 0 : -1;
}

int ProfilePositions::WheelPositions(int tracesStored, double interval, const std::vector<Marker>& markers)
{
    const int n = tracesStored;
    if (n < 2)
        return -1;
    long long k = 0;
    if (interval > 0 && std::isfinite(interval)) {
        const double q = kStepMin / interval;
        k = q >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(q);
    }
    // Ascending, each trace once, whatever the order of the marker list.
    std::set<long long> traces {1, n};
    for (const Marker& m : markers) {
        if (m.trace <= 1 || m.trace >= n || k <= 0)
            continue;
        if (m.trace - k > 1)
            traces.insert(m.trace - k);
        traces.insert(m.trace);
        if (m.trace + k < n)
            traces.insert(m.trace + k);
    }
    positions.clear();
    positions.reserve(traces.size());
    for (long long t : traces) {
        PositionRecord r;
        r.traceNumber = static_cast<std::int32_t>(t);
        r.east = static_cast<double>(t - 1) * interval;
        r.fixQuality = 11;
        AppendPosition(r);
        positions.push_back(r);
    }
    return 0;
}

double ProfilePositions::ExportPositions(const std::string& exportFolder, const std::string& profileName,
                                         double& interval, int traces)
{
    const int n = traces;
    if (n <= 1) {
        lastExportError = -3;
        return kExportError;
    }
    char group[32];
    std::snprintf(group, sizeof group, "_G%02d.pos", tieInGroup);
    const std::string name = exportFolder + "/" + profileName + group;

    TextWriter w;
    w.printf("UNITS:m\n");
    // Positions without finite coordinates have no place on the path.
    std::vector<const PositionRecord*> path;
    path.reserve(positions.size());
    for (const PositionRecord& r : positions)
        if (std::isfinite(r.north) && std::isfinite(r.east) && std::isfinite(r.height))
            path.push_back(&r);
    if (path.empty()) {
        lastExportError = writeFileReplacing(name, w.text()) ? -4 : -5;
        return kExportError;
    }

    // First walk: the path length, the last short step included.
    double length = 0;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double s = distance3(*path[i], *path[kept]);
        if (s >= kStepMin) {
            length += s;
            kept = i;
        }
    }
    const bool lastKept = kept == path.size() - 1;
    if (!lastKept)
        length += distance3(*path.back(), *path[kept]);
    const double result = n * interval - length;
    // A path of no length says nothing about the interval.
    const double d = length > 0 ? length / (n - 1) : interval;

    // Second walk: one line per trace reached.
    const PositionRecord& first = *path.front();
    w.printf("%d %f %f %f\n", 1, first.north, first.east, first.height);
    int lastWritten = 1;
    double walked = 0;
    kept = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double s = distance3(*path[i], *path[kept]);
        if (s < kStepMin)
            continue;
        walked += s;
        kept = i;
        const int t = traceAt(walked, d, n);
        if (t != lastWritten) {
            w.printf("%d %f %f %f\n", t, path[i]->north, path[i]->east, path[i]->height);
            lastWritten = t;
        }
    }
    if (path.size() > 1 && !lastKept && lastWritten < n)
        w.printf("%d %f %f %f\n", n, path.back()->north, path.back()->east, path.back()->height);

    if (!writeFileReplacing(name, w.text())) {
        lastExportError = -5;
        return kExportError;
    }
    lastExportError = 0;
    interval = d;
    return result;
}

double ProfilePositions::ExportPositionsByTrace(const std::string& exportFolder, const std::string& profileName,
                                                double& interval, int traces)
{
    const int n = traces;
    if (n <= 1) {
        lastExportError = -3;
        return kExportError;
    }
    char group[32];
    std::snprintf(group, sizeof group, "_G%02d.pos", tieInGroup);
    const std::string name = exportFolder + "/" + profileName + group;

    // Each position at the trace it was attached to. Positions taken after
    // the last stored trace (the stop's wait) describe where it ended. A
    // trace with several positions keeps its latest; one going back in the
    // list has no place on the path.
    std::vector<std::pair<int, const PositionRecord*>> rows;
    for (const PositionRecord& r : positions) {
        if (r.traceNumber < 1 || !std::isfinite(r.north) || !std::isfinite(r.east) || !std::isfinite(r.height))
            continue;
        const int t = std::min(r.traceNumber, n);
        if (!rows.empty() && t == rows.back().first)
            rows.back().second = &r;
        else if (rows.empty() || t > rows.back().first)
            rows.emplace_back(t, &r);
    }
    TextWriter w;
    w.printf("UNITS:m\n");
    if (rows.empty()) {
        lastExportError = writeFileReplacing(name, w.text()) ? -4 : -5;
        return kExportError;
    }
    double length = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PositionRecord& r = *rows[i].second;
        if (i > 0)
            length += distance3(r, *rows[i - 1].second);
        w.printf("%d %f %f %f\n", rows[i].first, r.north, r.east, r.height);
    }
    if (!writeFileReplacing(name, w.text())) {
        lastExportError = -5;
        return kExportError;
    }
    lastExportError = 0;
    if (length > 0)
        interval = length / (n - 1);
    return length;
}

void ProfilePositions::Flush()
{
    {
        std::lock_guard lock(m_positionLock);
        if (m_positionFile)
            std::fflush(m_positionFile);
    }
    std::lock_guard lock(m_counterLock);
    if (m_counterFile)
        std::fflush(m_counterFile);
}

void ProfilePositions::ClosePositionFiles()
{
    {
        std::lock_guard lock(m_positionLock);
        if (m_positionFile) {
            std::fclose(m_positionFile);
            m_positionFile = nullptr;
        }
    }
    std::lock_guard lock(m_counterLock);
    if (m_counterFile) {
        std::fclose(m_counterFile);
        m_counterFile = nullptr;
    }
}

void ProfilePositions::DeletePositionFiles(const std::string& path)
{
    ClosePositionFiles();
    if (path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(path + ".cpss", ec);
    std::filesystem::remove(path + ".cpdt", ec);
}
