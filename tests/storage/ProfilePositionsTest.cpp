/*
 * Tests ProfilePositions, which keeps position records in memory and in two binary files, .cpss
 * for positions and .cpdt for counters, each starting with a 16-byte header. Byte layouts are
 * pinned against packing helpers defined here, and reading is checked on both format versions, on
 * damaged files and on older .pss text files. Export to .pos text, positions from WheelPositions,
 * standstill detection and concurrent appends are each exercised. CProfileSet is shown opening and
 * deleting these files alongside its channel files.
 */
#include "CProfileSet.h"
#include "ProfilePositions.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

// Test-side packing, written independently of the code under test.
std::string le16(int v)
{
    // Little-endian 16-bit packing: -1 becomes ff ff and 345 becomes 59 01.
    const auto u = static_cast<std::uint16_t>(v);
    return {static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
}

std::string le32(std::int32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    return s;
}

// Packs each double little-endian, then swaps every byte pair across the 24 bytes to match the
// stored coordinate layout. For example, 1.0 is 00 00 00 00 00 00 f0 3f and becomes 00 00 00 00 00
// 00 3f f0.
std::string swappedCoords(double n, double e, double h)
{
    std::string s;
    for (double v : {n, e, h}) {
        const auto u = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            s += static_cast<char>((u >> (8 * i)) & 0xff);
    }
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        std::swap(s[i], s[i + 1]);
    return s;
}

std::string fileHeader(int version, int tieIn)
{
    // Produces 16 bytes: the version at offset 0, six fixed 16-bit fields, and the tie-in group at
    // offset 14, where the readers below take it from.
    return le16(version) + le16(2026) + le16(5) + le16(17) + le16(9) + le16(30) + le16(0) + le16(tieIn);
}

// One stored record; version 100 has no fix quality.
std::string record(int version, std::int32_t trace, double n, double e, double h, int fix)
{
    // Produces 28 bytes of trace and coordinates, then seven 16-bit fields laid out as in the
    // pinned test (GPS hour, minute, second, millisecond, then PC hour, minute, second). That
    // gives 42 bytes for version 100 and 44 with the version 101 fix quality.
    std::string s = le32(trace) + swappedCoords(n, e, h);
    for (int v : {10, 11, 12, 345, 10, 11, 13})
        s += le16(v);
    if (version == 101)
        s += le16(fix);
    return s;
}

std::string hex(const std::string& bytes)
{
    // Lowercase hex with a space after every byte, so expected strings end in a space.
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
        out += ' ';
    }
    return out;
}

// A record with only PC time and north/east set, for the standstill tests; traceNumber stays at
// its default.
PositionRecord still(int h, int m, int s, double north, double east)
{
    PositionRecord r;
    r.pcHour = static_cast<std::int16_t>(h);
    r.pcMinute = static_cast<std::int16_t>(m);
    r.pcSecond = static_cast<std::int16_t>(s);
    r.north = north;
    r.east = east;
    return r;
}

} // namespace

TEST(ProfilePositions, RecordBytesArePinned)
{
    TempDir dir;
    ProfilePositions pp;
    pp.tieInGroup = 7;
    ASSERT_EQ(pp.CreatePositionFile((dir / "P").string()), 0);
    PositionRecord r;
    r.traceNumber = 0x01020304;
    r.north = 1.0;
    r.east = -2.5;
    r.height = 0.1;
    r.gpsHour = 12;
    r.gpsMinute = 34;
    r.gpsSecond = 56;
    r.gpsMillisecond = 789;
    r.pcHour = 23;
    r.pcMinute = 59;
    r.pcSecond = 58;
    r.fixQuality = -1;
    pp.AppendPosition(r);
    pp.ClosePositionFiles();

    const std::string bytes = readFileBytes(dir / "P.cpss");
    // 44 bytes after the header is exactly one version 101 record. The month at offset 4 is only
    // range-checked because nothing in the test sets it.
    ASSERT_EQ(bytes.size(), 16u + 44u);
    EXPECT_EQ(hex(bytes.substr(0, 2)), "65 00 ");  // version 101
    EXPECT_EQ(hex(bytes.substr(14, 2)), "07 00 "); // tie-in group
    const int month = static_cast<unsigned char>(bytes[4]) | (static_cast<unsigned char>(bytes[5]) << 8);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_EQ(hex(bytes.substr(16)),
              "04 03 02 01 "                          // trace number, not swapped
              "00 00 00 00 00 00 3f f0 "              // north 1.0 (LE ... f0 3f), pairs swapped
              "00 00 00 00 00 00 c0 04 "              // east -2.5
              "99 9a 99 99 99 99 3f b9 "              // height 0.1
              "0c 00 22 00 38 00 15 03 "              // GPS 12:34:56.789
              "17 00 3b 00 3a 00 "                    // PC 23:59:58
              "ff ff ");                              // fix quality
}

TEST(ProfilePositions, CounterRecordBytesArePinned)
{
    TempDir dir;
    ProfilePositions pp;
    ASSERT_EQ(pp.CreateCounterFile((dir / "P").string()), 0);
    pp.AppendCounters(5, 0x11223344, -2, 0, 0x7fffffff);
    pp.ClosePositionFiles();
    const std::string bytes = readFileBytes(dir / "P.cpdt");
    ASSERT_EQ(bytes.size(), 16u + 32u);
    EXPECT_EQ(hex(bytes.substr(0, 2)), "64 00 ");
    EXPECT_EQ(hex(bytes.substr(14, 2)), "03 00 ");
    // Five 32-bit counters, each little-endian with byte pairs swapped: 5 becomes 00 05 00 00 and
    // 0x7fffffff becomes ff ff 7f ff.
    EXPECT_EQ(hex(bytes.substr(16, 20)), "00 05 00 00 33 44 11 22 ff fe ff ff 00 00 00 00 ff ff 7f ff ");
    // PC hour after undoing the swap: a real hour of the day.
    const int hour = static_cast<unsigned char>(bytes[37]) | (static_cast<unsigned char>(bytes[36]) << 8);
    EXPECT_GE(hour, 0);
    EXPECT_LE(hour, 23);
}

TEST(ProfilePositions, ReadPositionFileVersionsAndShortFiles)
{
    // Each three-record file holds trace 1, a trace 0 record and trace 2. The trace 0 record is
    // skipped on reading, leaving two positions.
    const std::string three101 = fileHeader(101, 4) + record(101, 1, 5000.25, -300.5, 12.75, 4)
        + record(101, 0, 1, 2, 3, 4) + record(101, 2, 5000.75, -299.5, 12.5, 5);
    const std::string three100 = fileHeader(100, 9) + record(100, 1, 5000.25, -300.5, 12.75, 0)
        + record(100, 0, 1, 2, 3, 0) + record(100, 2, 5000.75, -299.5, 12.5, 0);
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        int tieIn;
        std::size_t count;
        int fix2;
    } cases[] = {
        {"header only", fileHeader(101, 12), 0, 12, 0, 0},
        {"version 101, a continuous position skipped", three101, 0, 4, 2, 5},
        {"version 100", three100, 0, 9, 2, 0},
        {"partial last record ignored", three101 + std::string(43, '\x01'), 0, 4, 2, 5},
        {"header cut short", fileHeader(101, 12).substr(0, 15), -2, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFileBytes(dir / "P.cpss", c.bytes);
        ProfilePositions pp;
        // The preset tieInGroup and five stale positions prove that a read replaces both. A header
        // cut short returns -2 and leaves tieInGroup at 1.
        pp.tieInGroup = 33;
        pp.positions.resize(5);
        EXPECT_EQ(pp.ReadPositionFile((dir / "P").string()), c.result);
        EXPECT_EQ(pp.tieInGroup, c.tieIn);
        if (c.result != 0)
            continue;
        ASSERT_EQ(pp.positions.size(), c.count);
        if (c.count == 2) {
            const PositionRecord& a = pp.positions[0];
            const PositionRecord& b = pp.positions[1];
            EXPECT_EQ(a.traceNumber, 1);
            EXPECT_EQ(b.traceNumber, 2);
            EXPECT_EQ(a.north, 5000.25);
            EXPECT_EQ(a.east, -300.5);
            EXPECT_EQ(a.height, 12.75);
            EXPECT_EQ(b.east, -299.5);
            EXPECT_EQ(b.gpsMillisecond, 345);
            EXPECT_EQ(b.pcSecond, 13);
            EXPECT_EQ(b.fixQuality, c.fix2);
        }
    }
    ProfilePositions pp;
    EXPECT_EQ(pp.ReadPositionFile("/nonexistent/P"), -1);
}

TEST(ProfilePositions, LegacyFileIsReadWhenOpeningAndConvertedOnRepair)
{
    TempDir dir;
    // In the legacy text, the #TS Position line gives tie-in group 6 and lines that do not parse
    // are skipped. Both CRLF and bare LF endings are read.
    writeFileBytes(dir / "L.pss", "#Positions of L\r\n#TS Position: 6\r\n#TraceN North East Height\r\n"
                                  "1 5000.250 -300.500 12.750 10:11:12.345 10:11:13 4\r\n"
                                  "not a position\r\n"
                                  "25 5001.125 -301.000 12.500 10:11:14.001 10:11:15 5\n");
    ProfilePositions pp;
    ASSERT_EQ(pp.OpenPositions((dir / "L").string()), 0);
    ASSERT_EQ(pp.positions.size(), 2u);
    EXPECT_EQ(pp.tieInGroup, 6);
    EXPECT_EQ(pp.positions[1].traceNumber, 25);
    EXPECT_EQ(pp.positions[1].north, 5001.125);
    // GPS time 10:11:14.001 yields millisecond 1, just as .345 yields 345.
    EXPECT_EQ(pp.positions[1].gpsMillisecond, 1);
    EXPECT_EQ(pp.positions[1].pcSecond, 15);
    EXPECT_EQ(pp.positions[1].fixQuality, 5);

    // Opening only reads; the repair writes the converted file.
    EXPECT_FALSE(fs::exists(dir / "L.cpss"));
    std::string report;
    ASSERT_EQ(pp.ConvertLegacyPositions((dir / "L").string(), report), 0);
    EXPECT_EQ(report, "L.cpss: written from L.pss (2 positions).");
    ASSERT_TRUE(fs::exists(dir / "L.cpss"));
    ASSERT_EQ(pp.ConvertLegacyPositions((dir / "L").string(), report), 0);
    EXPECT_EQ(report, ""); // nothing left to convert
    ProfilePositions back;
    // Reading the converted binary file gives back the tie-in group and the values parsed from the
    // text.
    ASSERT_EQ(back.ReadPositionFile((dir / "L").string()), 0);
    EXPECT_EQ(back.tieInGroup, 6);
    ASSERT_EQ(back.positions.size(), 2u);
    EXPECT_EQ(back.positions[0].east, -300.5);
    EXPECT_EQ(back.positions[0].gpsSecond, 12);
    EXPECT_EQ(back.positions[1].fixQuality, 5);

    ProfilePositions none;
    // With neither a .cpss nor a .pss file present, both openers return -1.
    EXPECT_EQ(none.OpenPositions((dir / "nothing").string()), -1);
    EXPECT_EQ(none.ReadLegacyPositions((dir / "nothing").string()), -1);
}

// Positions every 0.2 m along a straight 10 m line, 101 traces 0.1 m apart:
// steps under 0.5 m merge, so positions are kept every 0.6 m, and the final
// 0.4 m still counts towards the length.
TEST(ProfilePositions, ExportMergesShortStepsAlongTheLine)
{
    TempDir dir;
    ProfilePositions pp;
    pp.tieInGroup = 3;
    // 51 positions at east 0.0 to 10.0 m on odd traces 1 to 101, one position every two traces.
    for (int i = 0; i <= 50; ++i) {
        PositionRecord r;
        r.traceNumber = 2 * i + 1;
        r.east = i * 0.2;
        pp.positions.push_back(r);
    }
    // interval is passed by reference and comes back unchanged here. The return value is metres
    // per trace: 10 m over 100 trace steps gives 0.1.
    double interval = 0.1;
    const double diff = pp.ExportPositions(dir.path().string(), "Line_001", interval, 101);
    EXPECT_NEAR(diff, 0.1, 1e-9);
    EXPECT_NEAR(interval, 0.1, 1e-12);
    EXPECT_EQ(pp.lastExportError, 0);
    // The file is named from the profile name and the two-digit tie-in group, G03 here. Columns
    // are trace, north, east and height with six decimals.
    EXPECT_EQ(readFileBytes(dir / "Line_001_G03.pos"),
              "UNITS:m\r\n"
              "1 0.000000 0.000000 0.000000\r\n"
              "7 0.000000 0.600000 0.000000\r\n"
              "13 0.000000 1.200000 0.000000\r\n"
              "19 0.000000 1.800000 0.000000\r\n"
              "25 0.000000 2.400000 0.000000\r\n"
              "31 0.000000 3.000000 0.000000\r\n"
              "37 0.000000 3.600000 0.000000\r\n"
              "43 0.000000 4.200000 0.000000\r\n"
              "49 0.000000 4.800000 0.000000\r\n"
              "55 0.000000 5.400000 0.000000\r\n"
              "61 0.000000 6.000000 0.000000\r\n"
              "67 0.000000 6.600000 0.000000\r\n"
              "73 0.000000 7.200000 0.000000\r\n"
              "79 0.000000 7.800000 0.000000\r\n"
              "85 0.000000 8.400000 0.000000\r\n"
              "91 0.000000 9.000000 0.000000\r\n"
              "97 0.000000 9.600000 0.000000\r\n"
              "101 0.000000 10.000000 0.000000\r\n");
}

TEST(ProfilePositions, ExportOfADiagonalPathInThreeDimensions)
{
    // Steps of 3-4-12 (length 13) m: every one kept; the last kept position
    // is the end, so nothing is added after it.
    TempDir dir;
    ProfilePositions pp;
    for (int i = 0; i <= 2; ++i) {
        PositionRecord r;
        r.north = 3.0 * i;
        r.east = 4.0 * i;
        r.height = 12.0 * i;
        pp.positions.push_back(r);
    }
    double interval = 1.0;
    // No traceNumber is set, yet 13 m per step at 1 m per trace puts the written trace numbers at
    // 1, 14 and 27. 26 m over 26 trace steps returns 1.0, and with tieInGroup untouched the file
    // is D_G01.
    EXPECT_DOUBLE_EQ(pp.ExportPositions(dir.path().string(), "D", interval, 27), 1.0);
    EXPECT_DOUBLE_EQ(interval, 1.0);
    EXPECT_EQ(readFileBytes(dir / "D_G01.pos"), "UNITS:m\r\n1 0.000000 0.000000 0.000000\r\n"
                                                "14 3.000000 4.000000 12.000000\r\n"
                                                "27 6.000000 8.000000 24.000000\r\n");
}

TEST(ProfilePositions, ExportErrors)
{
    TempDir dir;
    PositionRecord one;
    struct Case {
        const char* name;
        std::string folder;
        std::vector<PositionRecord> positions;
        int traces;
        int error;
        bool fileWritten;
    } cases[] = {
        {"one trace", dir.path().string(), {one, one}, 1, -3, false},
        {"no positions", dir.path().string(), {}, 100, -4, true},
        {"folder missing", (dir / "gone").string(), {one, one}, 100, -5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case, so the existence check belongs to that case alone.
        fs::remove(dir / "E_G01.pos");
        ProfilePositions pp;
        pp.positions = c.positions;
        double interval = 0.25;
        // Every failure returns -200000.0, leaves interval as passed and records its cause in
        // lastExportError: -3 for one trace, -4 for no positions, -5 when the folder is missing.
        EXPECT_EQ(pp.ExportPositions(c.folder, "E", interval, c.traces), -200000.0);
        EXPECT_EQ(pp.lastExportError, c.error);
        EXPECT_EQ(interval, 0.25);
        EXPECT_EQ(fs::exists(dir / "E_G01.pos"), c.fileWritten);
        if (c.fileWritten) {
            // With no positions the file is still created, holding only its units line.
            EXPECT_EQ(readFileBytes(dir / "E_G01.pos"), "UNITS:m\r\n");
        }
    }
}

TEST(ProfilePositions, WheelPositionsAroundMarkers)
{
    // Positions go on the first and last trace, on each marker, and k traces either side of it,
    // where k is 10 at 0.05 m and 5 at 0.1 m. Neighbours outside 1..traces are dropped (5 - 10 =
    // -5 and 195 + 10 = 205 vanish), and each trace appears once, in ascending order.
    struct Case {
        const char* name;
        int traces;
        double interval;
        std::vector<Marker> markers;
        int result;
        std::vector<int> expected;
    } cases[] = {
        {"marker at 100, k 10", 200, 0.05, {{1, 100}}, 0, {1, 90, 100, 110, 200}},
        {"markers near both ends and on them", 200, 0.05, {{1, 195}, {1, 5}, {2, 1}, {2, 200}}, 0,
         {1, 5, 15, 185, 195, 200}},
        {"interval above 0.5 m: k 0, markers ignored", 50, 1.0, {{1, 20}}, 0, {1, 50}},
        {"overlapping neighbourhoods once each", 100, 0.1, {{1, 30}, {1, 33}}, 0, {1, 25, 28, 30, 33, 35, 38, 100}},
        {"two traces", 2, 0.05, {}, 0, {1, 2}},
        {"one trace", 1, 0.05, {}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ProfilePositions pp;
        ASSERT_EQ(pp.CreatePositionFile((dir / "W").string()), 0);
        // One trace returns -1 and adds no positions.
        EXPECT_EQ(pp.WheelPositions(c.traces, c.interval, c.markers), c.result);
        pp.ClosePositionFiles();
        std::vector<int> got;
        for (const auto& r : pp.positions) {
            got.push_back(r.traceNumber);
            // Every wheel position lies on the east axis at (trace - 1) × interval and carries fix
            // quality 11.
            EXPECT_DOUBLE_EQ(r.east, (r.traceNumber - 1) * c.interval);
            EXPECT_EQ(r.north, 0.0);
            EXPECT_EQ(r.fixQuality, 11);
        }
        EXPECT_EQ(got, c.expected);
        // The same positions went into the position file.
        ProfilePositions back;
        ASSERT_EQ(back.ReadPositionFile((dir / "W").string()), 0);
        EXPECT_EQ(back.positions.size(), c.expected.size());
    }
}

TEST(ProfilePositions, StandingStill)
{
    // A standstill needs positions spanning 3 s of PC time that stay close together: 3 cm passes
    // and 6 cm fails. The seconds keep counting across midnight.
    struct Case {
        const char* name;
        std::vector<PositionRecord> stream;
        bool still;
    } cases[] = {
        {"four within 3 cm over 3 s",
         {still(10, 0, 0, 100.00, 50.00), still(10, 0, 1, 100.02, 50.01), still(10, 0, 2, 100.03, 49.99),
          still(10, 0, 3, 100.01, 50.02)},
         true},
        {"only 2 s so far", {still(10, 0, 0, 100, 50), still(10, 0, 1, 100, 50), still(10, 0, 2, 100, 50)}, false},
        {"6 cm east",
         {still(10, 0, 0, 100, 50), still(10, 0, 1, 100, 50.00), still(10, 0, 2, 100, 50.06),
          still(10, 0, 3, 100, 50.01)},
         false},
        {"across midnight",
         {still(23, 59, 58, 1, 1), still(23, 59, 59, 1, 1), still(0, 0, 0, 1, 1), still(0, 0, 1, 1, 1)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfilePositions pp;
        for (const auto& r : c.stream)
            pp.AppendPosition(r);
        EXPECT_EQ(pp.standingStill(), c.still);
    }

    // Set, it stays set while moving; a trace-attached position clears it.
    ProfilePositions pp;
    for (int s = 0; s < 4; ++s)
        pp.AppendPosition(still(9, 0, s, 7, 7));
    ASSERT_TRUE(pp.standingStill());
    pp.AppendPosition(still(9, 0, 4, 20, 20));
    EXPECT_TRUE(pp.standingStill());
    PositionRecord onTrace = still(9, 0, 5, 20, 20);
    onTrace.traceNumber = 12;
    pp.AppendPosition(onTrace);
    EXPECT_FALSE(pp.standingStill());
    // A new window starts after it: three more seconds are needed.
    for (int s = 6; s < 9; ++s)
        pp.AppendPosition(still(9, 0, s, 20, 20));
    EXPECT_FALSE(pp.standingStill());
    pp.AppendPosition(still(9, 0, 9, 20, 20));
    EXPECT_TRUE(pp.standingStill());
}

TEST(ProfilePositions, FlushMakesRecordsVisibleAndCloseDeletes)
{
    TempDir dir;
    ProfilePositions pp;
    // Creating a file writes its 16-byte header at once. Flush pushes the appended records out, so
    // their sizes can be checked while the files stay open.
    ASSERT_EQ(pp.CreatePositionFile((dir / "F").string()), 0);
    ASSERT_EQ(pp.CreateCounterFile((dir / "F").string()), 0);
    EXPECT_EQ(fs::file_size(dir / "F.cpss"), 16u); // the header at once
    PositionRecord r;
    r.traceNumber = 1;
    pp.AppendPosition(r);
    pp.AppendCounters(1, 2, 3, 4, 5);
    pp.Flush();
    EXPECT_EQ(fs::file_size(dir / "F.cpss"), 16u + 44u);
    EXPECT_EQ(fs::file_size(dir / "F.cpdt"), 16u + 32u);
    // DeletePositionFiles closes the position file as well as removing both files.
    pp.DeletePositionFiles((dir / "F").string());
    EXPECT_FALSE(pp.isPositionFileOpen());
    EXPECT_FALSE(fs::exists(dir / "F.cpss"));
    EXPECT_FALSE(fs::exists(dir / "F.cpdt"));
    // An empty base path or a missing folder makes creation fail with -1.
    EXPECT_EQ(pp.CreatePositionFile(""), -1);
    EXPECT_EQ(pp.CreateCounterFile((dir / "gone" / "F").string()), -1);
}

// Receiver threads append positions while the acquisition thread appends
// counters: every record lands whole.
TEST(ProfilePositions, ConcurrentAppendsKeepRecordsWhole)
{
    TempDir dir;
    ProfilePositions pp;
    ASSERT_EQ(pp.CreatePositionFile((dir / "C").string()), 0);
    ASSERT_EQ(pp.CreateCounterFile((dir / "C").string()), 0);
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    // Two threads append 2000 positions each with distinct trace numbers 1..4000, a third appends
    // counters and a fourth flushes throughout. north mirrors traceNumber, so a torn record would
    // show up as a mismatch.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&pp, t] {
            for (int i = 0; i < kEach; ++i) {
                PositionRecord r;
                r.traceNumber = 1 + t * kEach + i;
                r.north = r.traceNumber;
                pp.AppendPosition(r);
            }
        });
    threads.emplace_back([&pp] {
        for (int i = 0; i < kEach; ++i)
            pp.AppendCounters(i, i, i, i, i);
    });
    threads.emplace_back([&pp] {
        for (int i = 0; i < 50; ++i)
            pp.Flush();
    });
    for (auto& t : threads)
        t.join();
    pp.ClosePositionFiles();
    // The counter file size proves that every 32-byte record arrived; the position file is checked
    // by reading it back.
    EXPECT_EQ(fs::file_size(dir / "C.cpdt"), 16u + 32u * kEach);
    ProfilePositions back;
    ASSERT_EQ(back.ReadPositionFile((dir / "C").string()), 0);
    ASSERT_EQ(back.positions.size(), 2u * kEach);
    for (const auto& r : back.positions)
        ASSERT_EQ(r.north, r.traceNumber);
}

TEST(ProfilePositions, ProfileSetOpensAndDeletesThePositionFiles)
{
    TempDir dir;
    CProfile templ(0, "", 8);
    templ.rd3Path = (dir / "S_001.rd3").string();
    templ.channels = 1;
    {
        CProfileSet set;
        // Null order and project tables are accepted for a one-channel profile. profileFile("")
        // gives the base path for the position files, S_001 here.
        ASSERT_EQ(set.CreateChannels(templ, nullptr, nullptr), 0);
        ASSERT_EQ(set.WriteHeaders(), 0);
        ASSERT_EQ(set.positions.CreatePositionFile(set.profileFile("")), 0);
        ASSERT_EQ(set.positions.CreateCounterFile(set.profileFile("")), 0);
        PositionRecord r;
        // Trace numbers are 1, 0 and 2. The trace 0 record is dropped on reopening, leaving two
        // records with north 1.5 and 3.0.
        for (int t : {1, 0, 2}) {
            r.traceNumber = t;
            r.north = t * 1.5;
            set.positions.AppendPosition(r);
        }
        set.CloseAll(false);
        EXPECT_FALSE(set.positions.isPositionFileOpen());
        EXPECT_FALSE(set.positions.isCounterFileOpen());
    }
    CProfileSet set;
    ASSERT_EQ(set.OpenExisting((dir / "S_001_A000.rd3").string()), 0);
    ASSERT_EQ(set.positions.positions.size(), 2u);
    EXPECT_EQ(set.positions.positions[1].north, 3.0);
    // CloseAll(true) removes the position files together with the channel files, while
    // CloseAll(false) in the block above only closed them.
    set.CloseAll(true);
    EXPECT_FALSE(fs::exists(dir / "S_001.cpss"));
    EXPECT_FALSE(fs::exists(dir / "S_001.cpdt"));
    EXPECT_FALSE(fs::exists(dir / "S_001_A000.rd3"));

    // An older profile with a text position file only.
    ASSERT_EQ(set.CreateChannels(templ, nullptr, nullptr), 0);
    ASSERT_EQ(set.WriteHeaders(), 0);
    set.CloseAll(false);
    writeFileBytes(dir / "S_001.pss", "#TraceN\r\n3 1.0 2.0 3.0 1:2:3.4 5:6:7 8\r\n");
    // With only a .pss present, OpenExisting reads the legacy positions and writes no .cpss.
    ASSERT_EQ(set.OpenExisting((dir / "S_001_A000.rd3").string()), 0);
    ASSERT_EQ(set.positions.positions.size(), 1u);
    EXPECT_EQ(set.positions.positions[0].traceNumber, 3);
    EXPECT_FALSE(fs::exists(dir / "S_001.cpss"));
}
