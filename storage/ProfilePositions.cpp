// The position file PROFILE.cpss and the counter file PROFILE.cpdt: their
// binary records, written while measuring and read back.
#include "ProfilePositions.h"

#include "FileReplace.h"
#include "TextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

// Explicit little-endian packing, whatever the host order.
void put16(unsigned char* p, std::int16_t v)
{
    // The unsigned cast keeps the two's complement bits, so -1 is stored as 0xff 0xff.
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
    // The double's IEEE bits are stored low byte first, the same as the integers.
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
}

std::int16_t get16(const unsigned char* p)
{
    // 0xff 0xff reads back as -1, because converting 0xffff to int16_t wraps in C++20.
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
    // With an odd n the last byte stays in place; every caller here passes an even size (24 or
    // 32).
    for (std::size_t i = 0; i + 1 < n; i += 2)
        std::swap(p[i], p[i + 1]);
}

struct LocalClock {
    bool ok = false;
    int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
};

// On failure ok stays false and hour, minute and second stay -1, which AppendCounters stores as
// they are.
LocalClock readClock()
{
    LocalClock c;
    timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return c;
    std::tm tmv {};
    // localtime_r fills a caller-owned tm, so counter appends from several threads never share a
    // static result.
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
    // Layout: bytes 0-1 version, 2-13 year, month, day, hour, minute, second, 14-15 the last field
    // (the tie-in group for positions, 3 for counters).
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

// Keeps the header field in range: a tie-in group of 40000 is stored as 32767.
std::int16_t clamp16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

} // namespace

ProfilePositions::ProfilePositions() = default;

ProfilePositions::~ProfilePositions() { ClosePositionFiles(); }

std::array<unsigned char, ProfilePositions::kRecordBytes> ProfilePositions::encodeRecord(const PositionRecord& r)
{
    // Record layout: bytes 0-3 trace number, 4-27 north, east and height, 28-43 the seven times
    // and the fix quality; only the coordinate block is pair-swapped.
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
    // The whole counter record is pair-swapped, so each 32-bit value ends up in the byte order 1,
    // 0, 3, 2.
    pairSwap(b.data(), b.size());
    return b;
}

int ProfilePositions::CreatePositionFile(const std::string& path)
{
    // A file still open is closed without a final record; appends from other threads wait on this
    // lock meanwhile.
    std::lock_guard lock(m_positionLock);
    if (m_positionFile) {
        std::fclose(m_positionFile);
        m_positionFile = nullptr;
    }
    // The list is emptied even when the path is empty or the file cannot be opened.
    positions.clear();
    if (path.empty())
        return -1;
    m_positionFile = std::fopen((path + ".cpss").c_str(), "wb");
    if (!m_positionFile)
        return -1;
    const auto h = fileHeader(kPositionVersion, clamp16(tieInGroup));
    std::fwrite(h.data(), 1, h.size(), m_positionFile);
    // The header goes out at once, so a reader of the growing file finds the full 16 bytes instead
    // of getting -2.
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
    // Encoding runs before the lock is taken, so the locked part is only the write and the window
    // update.
    const auto bytes = encodeRecord(record);
    std::lock_guard lock(m_positionLock);
    if (m_positionFile)
        std::fwrite(bytes.data(), 1, bytes.size(), m_positionFile);
    // The standing-still window is fed even when no position file is open.
    m_still.add(record);
}

void ProfilePositions::AppendCounters(std::int32_t traceNumber, std::int32_t a, std::int32_t b, std::int32_t c,
                                      std::int32_t d)
{
    // When the clock cannot be read, the record carries -1 for hour, minute and second.
    const LocalClock now = readClock();
    const std::int32_t values[8] = {traceNumber, a, b, c, d, now.hour, now.minute, now.second};
    const auto bytes = encodeCounters(values);
    std::lock_guard lock(m_counterLock);
    if (m_counterFile)
        std::fwrite(bytes.data(), 1, bytes.size(), m_counterFile);
}

int ProfilePositions::ReadPositionFile(const std::string& path)
{
    std::vector<PositionRecord> all;
    // tieInGroup is passed by reference: it takes the header's group, or becomes 1 for a short
    // header, and stays unchanged when there is no file.
    const int r = ReadPositionRecords(path, all, tieInGroup);
    if (r != 0)
        return r;
    // The list is cleared only after a successful read, so a failed read keeps the previous
    // positions.
    positions.clear();
    // Continuous positions stay in the file only.
    for (const PositionRecord& p : all)
        if (p.traceNumber >= 1)
            positions.push_back(p);
    return 0;
}

int ProfilePositions::ReadPositionRecords(const std::string& path, std::vector<PositionRecord>& out, int& group)
{
    out.clear();
    std::string bytes;
    if (!readWholeFile(path + ".cpss", bytes))
        return -1;
    if (bytes.size() < static_cast<std::size_t>(kFileHeaderBytes)) {
        group = 1;
        return -2;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::int16_t version = get16(p);
    group = get16(p + 14);
    // Only version 100 selects 42-byte records; 101 and any other version are read as 44 bytes.
    const std::size_t recordBytes = version == kPositionVersionOld ? kRecordBytesOld : kRecordBytes;

    // A 158-byte file holds 16 header bytes, three 44-byte records and 10 trailing bytes; the loop
    // reads three and ignores the rest.
    out.reserve((bytes.size() - kFileHeaderBytes) / recordBytes);
    for (std::size_t at = kFileHeaderBytes; at + recordBytes <= bytes.size(); at += recordBytes) {
        const unsigned char* rec = p + at;
        PositionRecord r;
        r.traceNumber = get32(rec);
        // Copied first, because pairSwap changes bytes in place and the file buffer is const.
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
        // Version 100 records have no fix quality field and get 0.
        r.fixQuality = recordBytes == kRecordBytes ? get16(rec + 42) : std::int16_t {0};
        out.push_back(r);
    }
    return 0;
}

int ProfilePositions::OpenPositions(const std::string& path)
{
    // Both -1 and -2 fall back to PATH.pss.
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
    // A readable .cpss means there is nothing to convert, and report stays empty.
    if (ReadPositionFile(path) == 0)
        return 0;
    if (ReadLegacyPositions(path) != 0) {
        positions.clear();
        // With neither file readable there is nothing to write; the result is still 0 with an
        // empty report.
        return 0;
    }
    std::string bytes;
    // The header takes the current clock and tieInGroup as the failed .cpss read left it.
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
    // The count covers every .pss position written, while the read below keeps only those with
    // trace number 1 or more in positions.
    report = name + ".cpss: written from " + name + ".pss (" + std::to_string(positions.size()) + " positions).";
    return ReadPositionFile(path) == 0 ? 0 : -1;
}

void ProfilePositions::Flush()
{
    {
        // Each mutex is held on its own and never together with the other, so no locking order
        // between them is needed.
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
            // fclose also pushes out the buffered records; later appends find a null handle and
            // write nothing.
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
    // Closed first so that appends in flight end before the files are removed.
    ClosePositionFiles();
    if (path.empty())
        return;
    std::error_code ec;
    // Errors are ignored: a file that is missing or cannot be removed is not reported, and the
    // same ec is reused for both.
    std::filesystem::remove(path + ".cpss", ec);
    std::filesystem::remove(path + ".cpdt", ec);
}
