/*
 * These tests check how CProfile writes and reads the .rad text header that sits beside a
 * channel's .rd3 trace file. They cover the exact byte layout of the per-channel header, how the
 * trigger code picks the flag, interval and wheel lines, and how the stack exponent and stop
 * position are derived. They also cover the tail that the combined header adds for the processed
 * channels, and reading headers back, including broken input. Each test builds a profile with
 * sampleProfile. It then either renders headerText in memory or calls WriteHeader and reads the
 * file back with ReadHeader into a fresh CProfile, so the writer and reader must agree on keys and
 * number formats.
 */
#include "CProfile.h"
#include "ChannelOrderTable.h"
#include "ParameterFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

// Both SIGNAL POSITION lines show 37 from this set. It lives at namespace scope because profiles
// only keep a pointer to it, so it must outlive every profile.
ParameterSet g_set = [] {
    ParameterSet s;
    s.signalPosition = 37;
    return s;
}();

// Channel index 11 with base path Line_004.rd3 gives the _A011 file names checked below. With 512
// samples, 10 frequency steps and calibration 0.001, the header shows FREQUENCY 100 and TIMEWINDOW
// 5120.
std::unique_ptr<CProfile> sampleProfile(const std::filesystem::path& dir)
{
    auto p = std::make_unique<CProfile>(11, (dir / "Line_004.rd3").string(), 512);
    p->frequencySteps = 10;
    p->systemCalibration = 0.001;
    p->stacks = 4;
    p->interval = 0.05;
    p->wheelCalibration = 123.4567890123;
    p->antennaSeparation = 0.2f;
    p->antennaName = "Ant400";
    p->channels = 12;
    p->configuration = "T3 - R12";
    p->parameterSet = &g_set;
    p->info = {"Olga", "City", "Main St", "line 1"};
    return p;
}

// Matching the key right after a CRLF keeps a short key from hitting a longer one. For example,
// SIGNAL POSITION: cannot match inside RAW SIGNAL POSITION:, and TIME: cannot match STACKING
// TIME:. Only the first match is returned, and an absent key gives <missing>.
std::string lineOf(const std::string& text, const std::string& key)
{
    const auto at = text.find("\r\n" + key);
    if (at == std::string::npos)
        return text.rfind(key, 0) == 0 ? text.substr(0, text.find("\r\n")) : "<missing>";
    // Skip the two CRLF bytes. If the last line has no CRLF after it, find returns npos and substr
    // takes the rest of the text.
    const auto start = at + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

} // namespace

TEST(CProfileHeader, PerChannelHeaderIsByteExact)
{
    TempDir dir;
    auto p = sampleProfile(dir.path());
    EXPECT_EQ(p->rd3Path, (dir / "Line_004_A011.rd3").string());
    EXPECT_EQ(p->radPath, (dir / "Line_004_A011.rad").string());
    // WriteHeader returns 0 on success. Expected values include STACK EXPONENT 2 for 4 stacks and
    // DISTANCE INTERVAL 0.05, because trigger code 0 selects distance triggering.
    ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    EXPECT_EQ(readFileBytes(p->radPath),
              "SAMPLES:512\r\n"
              "FREQUENCY: 100.000000\r\n"
              "FREQUENCY STEPS:10\r\n"
              "SIGNAL POSITION:37\r\n"
              "RAW SIGNAL POSITION:37\r\n"
              "DISTANCE FLAG:1\r\n"
              "TIME FLAG:0\r\n"
              "PROGRAM FLAG:0\r\n"
              "EXTERNAL FLAG:0\r\n"
              "TIME INTERVAL: 0.000000\r\n"
              "DISTANCE INTERVAL: 0.050000\r\n"
              "OPERATOR:Olga\r\n"
              "CUSTOMER:City\r\n"
              "SITE:Main St\r\n"
              "ANTENNAS:Ant400\r\n"
              "ANTENNA ORIENTATION:NOT VALID FIELD\r\n"
              "ANTENNA SEPARATION: 0.200000\r\n"
              "COMMENT:line 1\r\n"
              "TIMEWINDOW:5120.000000\r\n"
              "STACKS:4\r\n"
              "STACK EXPONENT:2\r\n"
              "STACKING TIME:0.048000\r\n"
              "LAST TRACE:0\r\n"
              "STOP POSITION:  0.000000\r\n"
              "SYSTEM CALIBRATION:0.0010000000\r\n"
              "START POSITION:0.000000\r\n"
              "SHORT FLAG:1\r\n"
              "INTERMEDIATE FLAG:0\r\n"
              "LONG FLAG:0\r\n"
              "PREPROCESSING:0\r\n"
              "HIGH:0\r\n"
              "LOW:0\r\n"
              "FIXED INCREMENT:0.300000\r\n"
              "FIXED MOVES UP:0\r\n"
              "FIXED MOVES DOWN:1\r\n"
              "FIXED POSITION:0.000000\r\n"
              "WHEEL CALIBRATION:123.4567890123\r\n"
              "POSITIVE DIRECTION:1\r\n"
              "CHANNELS:12\r\n"
              "CHANNEL CONFIGURATION:T3 - R12\r\n");
}

// In these cases, codes 0–127 act as distance triggering: the interval goes to DISTANCE INTERVAL
// and the wheel calibration is kept. Codes 128–254 set TIME FLAG 128, move the interval to TIME
// INTERVAL and print the wheel as 0.00. Codes 253 and 254 also clear DISTANCE FLAG. Code 255 sets
// PROGRAM FLAG 1 and prints the wheel as 1.00.
TEST(CProfileHeader, FlagAndIntervalLinesFollowTheTriggerCode)
{
    struct Case {
        int code;
        const char* distance;
        const char* time;
        const char* program;
        const char* timeInterval;
        const char* distanceInterval;
        const char* wheel;
    } cases[] = {
        {0, "1", "0", "0", " 0.000000", " 0.050000", "123.4567890123"},
        {127, "1", "0", "0", " 0.000000", " 0.050000", "123.4567890123"},
        {128, "1", "128", "0", " 0.050000", " 0.000000", "0.00"},
        {252, "1", "128", "0", " 0.050000", " 0.000000", "0.00"},
        {253, "0", "128", "0", " 0.050000", " 0.000000", "0.00"},
        {254, "0", "128", "0", " 0.050000", " 0.000000", "0.00"},
        {255, "0", "128", "1", " 0.000000", " 0.050000", "1.00"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto p = sampleProfile(dir.path());
        p->triggerCode = static_cast<std::uint8_t>(c.code);
        // headerText renders in memory without touching disk. The per-channel header needs no
        // channel order table.
        const std::string h = p->headerText(HeaderPerChannel, nullptr);
        EXPECT_EQ(lineOf(h, "DISTANCE FLAG:"), std::string("DISTANCE FLAG:") + c.distance);
        EXPECT_EQ(lineOf(h, "TIME FLAG:"), std::string("TIME FLAG:") + c.time);
        EXPECT_EQ(lineOf(h, "PROGRAM FLAG:"), std::string("PROGRAM FLAG:") + c.program);
        EXPECT_EQ(lineOf(h, "TIME INTERVAL:"), std::string("TIME INTERVAL:") + c.timeInterval);
        EXPECT_EQ(lineOf(h, "DISTANCE INTERVAL:"), std::string("DISTANCE INTERVAL:") + c.distanceInterval);
        EXPECT_EQ(lineOf(h, "WHEEL CALIBRATION:"), std::string("WHEEL CALIBRATION:") + c.wheel);
    }
}

TEST(CProfileHeader, StackExponentAndStopPosition)
{
    TempDir dir;
    // The exponent is the floor of log2 of stacks: 5 gives 2, 32768 gives 15, and 0 or 1 give 0.
    // STOP POSITION is (traces − 1) × 0.05 in a 10-wide, 6-decimal field, for example 2001 traces
    // give 100.000000; 0 or 1 traces give 0.
    struct Case { int stacks; int traces; const char* exponent; const char* stop; } cases[] = {
        {8, 0, "3", "  0.000000"}, {1, 1, "0", "  0.000000"}, {5, 101, "2", "  5.000000"},
        {0, 2001, "0", "100.000000"}, {32768, 3, "15", "  0.100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stacks);
        auto p = sampleProfile(dir.path());
        p->stacks = c.stacks;
        p->tracesStored = c.traces;
        const std::string h = p->headerText(HeaderPerChannel, nullptr);
        EXPECT_EQ(lineOf(h, "STACK EXPONENT:"), std::string("STACK EXPONENT:") + c.exponent);
        EXPECT_EQ(lineOf(h, "STOP POSITION:"), std::string("STOP POSITION:") + c.stop);
    }
}

TEST(CProfileHeader, LineBreaksInOperatorTextsCannotAddKeys)
{
    TempDir dir;
    auto p = sampleProfile(dir.path());
    // The CRLF inside the comment must not start a new SAMPLES line when the header is read back.
    p->info.comment = "long\r\nSAMPLES:9999";
    ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    // Passing 0 samples means the 512 checked below can only come from the file.
    CProfile back(11, p->rd3Path, 0);
    ASSERT_EQ(back.ReadHeader(), 0);
    EXPECT_EQ(back.samples, 512);
}

TEST(CProfileHeader, CombinedHeaderListsProcessedChannels)
{
    TempDir dir;
    ChannelOrderTable order;
    order.setChannelCount(6);
    for (int i = 0; i < 6; ++i)
        order.rows[i] = {1, "T1R1", 0.5f * i, 0.0f - 0.25f * i, (i == 0 || i == 2 || i == 5) ? 1 : 0};
    auto p = sampleProfile(dir.path());
    p->tracesStored = 100;
    const std::string h = p->headerText(HeaderCombined, &order);
    // The combined header leaves both signal position values empty.
    EXPECT_EQ(lineOf(h, "SIGNAL POSITION:"), "SIGNAL POSITION:");
    EXPECT_EQ(lineOf(h, "RAW SIGNAL POSITION:"), "RAW SIGNAL POSITION:");
    // LAST TRACE counts 100 traces × 3 processed channels. STOP POSITION stays per channel: 99 ×
    // 0.05 = 4.95.
    EXPECT_EQ(lineOf(h, "LAST TRACE:"), "LAST TRACE:300");
    EXPECT_EQ(lineOf(h, "STOP POSITION:"), "STOP POSITION:  4.950000");
    EXPECT_EQ(lineOf(h, "NUMBER_OF_CH:"), "NUMBER_OF_CH:3");
    EXPECT_EQ(lineOf(h, "CH_X_OFFSETS:"), "CH_X_OFFSETS:0.000 1.000 2.500 ");
    EXPECT_EQ(lineOf(h, "CH_Y_OFFSETS:"), "CH_Y_OFFSETS:0.000 -0.500 -1.250 ");
    EXPECT_EQ(lineOf(h, "UNITS:"), "UNITS:m");
    EXPECT_TRUE(std::regex_match(lineOf(h, "DATE:"), std::regex("DATE:\\d{4}-\\d{2}-\\d{2}")));
    EXPECT_TRUE(std::regex_match(lineOf(h, "TIME:"), std::regex("TIME:\\d{2}:\\d{2}")));
    EXPECT_EQ(lineOf(h, "CHANNELS:"), "<missing>");
    // The combined tail follows POSITIVE DIRECTION directly.
    EXPECT_NE(h.find("POSITIVE DIRECTION:1\r\nNUMBER_OF_CH:3\r\n"), std::string::npos);
}

TEST(CProfileHeader, WriteReadRoundTrip)
{
    TempDir dir;
    auto p = sampleProfile(dir.path());
    p->tracesStored = 77;
    // Code 130 is in the time range, so only TIME INTERVAL carries 0.05 and the wheel is written
    // as 0.00.
    p->triggerCode = 130;
    ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    CProfile r(11, p->rd3Path, 0);
    ASSERT_EQ(r.ReadHeader(), 0);
    EXPECT_EQ(r.samples, 512);
    EXPECT_EQ(r.tracesStored, 77);
    // ReadHeader sets tracesReceived equal to the LAST TRACE count.
    EXPECT_EQ(r.tracesReceived, 77);
    EXPECT_EQ(r.frequencySteps, 10);
    EXPECT_EQ(r.stacks, 4);
    EXPECT_DOUBLE_EQ(r.systemCalibration, 0.001);
    EXPECT_FLOAT_EQ(r.frequency, 100.0f);
    EXPECT_FLOAT_EQ(r.antennaSeparation, 0.2f);
    EXPECT_EQ(r.antennaName, "Ant400");
    EXPECT_EQ(r.channels, 12);
    EXPECT_EQ(r.configuration, "T3 - R12");
    EXPECT_EQ(r.triggerMode, 1); // time trigger: the time interval was written
    EXPECT_DOUBLE_EQ(r.interval, 0.05);
    EXPECT_DOUBLE_EQ(r.wheelCalibration, 0.0);
}

TEST(CProfileHeader, WriteFailureKeepsTheOldHeader)
{
    TempDir dir;
    auto p = sampleProfile(dir.path());
    ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    const std::string before = readFileBytes(p->radPath);
    // This directory does not exist, so WriteHeader fails with 6. The old header is then checked
    // at its original path.
    p->radPath = (dir / "missing" / "x.rad").string();
    EXPECT_EQ(p->WriteHeader(HeaderPerChannel), 6);
    EXPECT_EQ(readFileBytes(dir / "Line_004_A011.rad"), before);
}

// Headers come from disk and from other tools: each row is a fault and the
// values it must leave.
TEST(CProfileHeader, ReadHeaderHostileInput)
{
    // The SAMPLES:7 tail sits on the same overlong line, and its row expects 2048, so the text
    // past the cut is dropped rather than read as a new line.
    const std::string longComment = "COMMENT:" + std::string(5000, 'x') + "SAMPLES:7";
    // When a header leaves a field alone, these are its values: 2048 samples from the constructor,
    // 1 channel, calibration 1.0, trigger mode 0 and interval 0.
    struct Case {
        const char* name;
        std::string bytes;
        int samples;
        int channels;
        double sysCal;
        int triggerMode;
        double interval;
        std::string antenna;
    } cases[] = {
        {"empty file", "", 2048, 1, 1.0, 0, 0.0, ""},
        {"no line end at the end", "SAMPLES:256", 256, 1, 1.0, 0, 0.0, ""},
        {"binary junk", std::string("\x00\xff\xfe\x01SAMPLES:9\n\x00", 15), 2048, 1, 1.0, 0, 0.0, ""},
        {"garbage numbers keep the old value", "SAMPLES:abc\r\nCHANNELS:\r\nSYSTEM CALIBRATION:zz\r\n", 2048, 1, 1.0, 0, 0.0, ""},
        {"number too large", "SAMPLES:99999999999999999999\r\nSYSTEM CALIBRATION:1e999\r\n", 2048, 1, 1.0, 0, 0.0, ""},
        {"long line is cut, not split", longComment + "\r\nCHANNELS:3\r\n", 2048, 3, 1.0, 0, 0.0, ""},
        {"lower-case key ignored", "samples:12\r\n", 2048, 1, 1.0, 0, 0.0, ""},
        {"later line wins", "SAMPLES:100\r\nSAMPLES:200\r\n", 200, 1, 1.0, 0, 0.0, ""},
        {"zero calibration from frequency", "SYSTEM CALIBRATION:0\r\nFREQUENCY:100\r\nFREQUENCY STEPS:10\r\n", 2048, 1, 0.001, 0, 0.0, ""},
        {"both intervals: distance wins", "TIME INTERVAL:0.5\r\nDISTANCE INTERVAL:0.02\r\n", 2048, 1, 1.0, 0, 0.02, ""},
        {"time interval only", "TIME INTERVAL:0.5\r\nDISTANCE INTERVAL:0\r\n", 2048, 1, 1.0, 1, 0.5, ""},
        {"antenna name cut at 19", "ANTENNAS:" + std::string(300, 'A') + "\r\n", 2048, 1, 1.0, 0, 0.0, std::string(19, 'A')},
        {"blanks before values", "SAMPLES:    64\r\nANTENNAS:   X 1\r\n", 64, 1, 1.0, 0, 0.0, "X 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFileBytes(dir / "P_A000.rad", c.bytes);
        // A path that already ends in the _A000 suffix for its channel index is used as is, so
        // this reads the P_A000.rad written above.
        CProfile p(0, (dir / "P_A000.rd3").string(), 2048);
        ASSERT_EQ(p.ReadHeader(), 0);
        EXPECT_EQ(p.samples, c.samples);
        EXPECT_EQ(p.channels, c.channels);
        EXPECT_NEAR(p.systemCalibration, c.sysCal, 1e-12);
        EXPECT_EQ(p.triggerMode, c.triggerMode);
        EXPECT_DOUBLE_EQ(p.interval, c.interval);
        EXPECT_EQ(p.antennaName, c.antenna);
    }
    // A missing .rad file makes ReadHeader return 5.
    CProfile missing(0, "/nonexistent/P_A000.rd3", 16);
    EXPECT_EQ(missing.ReadHeader(), 5);
}

// A header read back from disk and written again comes out the same, whatever
// the trigger: the flag lines give back the trigger code, and the texts and
// the signal position are carried without a parameter set.
TEST(CProfileHeader, ReopenedHeaderIsWrittenBackUnchanged)
{
    // These four codes cover distance triggering, time triggering, the 253 case that clears
    // DISTANCE FLAG, and program triggering.
    for (int code : {0, 128, 253, 255}) {
        SCOPED_TRACE(code);
        TempDir dir;
        auto p = sampleProfile(dir.path());
        p->triggerCode = static_cast<std::uint8_t>(code);
        p->interval = 0.0625; // 64/1024 s: exact in the six decimals of the file
        // The stop position is 1000 × 0.0625 = 62.5, which is exact in six decimals.
        p->tracesStored = 1001;
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
        const std::string first = readFileBytes(p->radPath);

        // The reopened profile has no parameter set, yet the rewrite must still produce SIGNAL
        // POSITION 37 from what was read.
        CProfile back(11, p->rd3Path, 0);
        ASSERT_EQ(back.ReadHeader(), 0);
        ASSERT_EQ(back.WriteHeader(HeaderPerChannel), 0);
        EXPECT_EQ(readFileBytes(back.radPath), first);
    }
}

// With no flag lines, a nonzero time interval and a zero distance interval lead ReadHeader to
// choose trigger code 128.
TEST(CProfileHeader, TriggerCodeWithoutFlagLinesFollowsTheIntervals)
{
    TempDir dir;
    writeFileBytes(dir / "P_A000.rad", "SAMPLES:16\r\nTIME INTERVAL:0.5\r\nDISTANCE INTERVAL:0\r\n");
    CProfile p(0, (dir / "P_A000.rd3").string(), 16);
    ASSERT_EQ(p.ReadHeader(), 0);
    EXPECT_EQ(p.triggerCode, 128);
    EXPECT_NE(p.headerText(HeaderPerChannel, nullptr).find("TIME INTERVAL: 0.500000\r\n"), std::string::npos);
}
