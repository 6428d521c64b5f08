// A profile measured with the GPS emulator, picks added with `delva pick`,
// then `delva export` as GeoJSON and SEG-Y: the points and the trace
// coordinates lie where the profile's positions put those traces and channels.
#include "Geodesy.h"
#include "ParameterFile.h"
#include "ProfilePositions.h"
#include "GpsSimProcess.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <segyio/segy.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::binDir;
using delva::test::ProgramRun;
using delva::test::runProgram;
using delva::test::TempDir;
using GpsSim = delva::test::GpsSimProcess;
using delva::test::writeFileBytes;

// This is the local coordinate origin. It equals the centre written to gps_local.csc below, and
// localOf measures offsets from it.
constexpr double kLat0 = 59.9, kLon0 = 10.75;
constexpr int kChannels = 16;

// X (right) shifts -0.6 .. 0.6 m, Y (forward) 0.25 m.
double rightOf(int c) { return -0.6 + 0.08 * c; }
constexpr double kForward = 0.25;

void writeSettings()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // The program reads its settings from XDG_DATA_HOME/DELVASoft, so the test stops if that
    // variable is missing.
    ASSERT_TRUE(data && *data);
    const fs::path folder = fs::path(data) / "DELVASoft";
    fs::create_directories(folder);
    ParameterFile pf;
    ParameterSet& s = pf.selectedSet();
    s.samples = 128;
    s.stacks = 1;
    s.interval = 0.01;
    pf.triggerSource = TriggerTime;
    ASSERT_TRUE(pf.save(folder / "eeprom.dat"));
    std::string order;
    for (int i = 0; i < kChannels; ++i) {
        char line[64];
        // Every row is flagged 1, so all 16 channels take part in the exports.
        std::snprintf(line, sizeof line, "1 T%dR%d %f %f 1\n", i + 1, i + 1, rightOf(i), kForward);
        order += line;
    }
    writeFileBytes(folder / "ch_order.cfb", order);
}

// East and north offsets from kLat0/kLon0.
struct Local {
    double east = 0, north = 0;
};

// Where channel c lay at trace t, worked out from the position file: linear
// between the positions around the trace, turned by the direction of the
// whole (straight) track.
Local expected(const std::vector<PositionRecord>& pos, int trace, int c)
{
    // Finds the pair of positions around the trace, or keeps the first and last when none brackets
    // it. f is the fraction of the way from a to b: positions at traces 21 and 41 give trace 30 an
    // f of 9/20 = 0.45. Equal trace numbers give f = 0, which avoids a division by zero.
    const PositionRecord* a = &pos.front();
    const PositionRecord* b = &pos.back();
    for (std::size_t i = 0; i + 1 < pos.size(); ++i)
        if (pos[i].traceNumber <= trace && pos[i + 1].traceNumber >= trace) {
            a = &pos[i];
            b = &pos[i + 1];
            break;
        }
    const double f = b->traceNumber == a->traceNumber ? 0 : double(trace - a->traceNumber) / (b->traceNumber - a->traceNumber);
    const double e = a->east + f * (b->east - a->east), n = a->north + f * (b->north - a->north);
    // h is the heading measured clockwise from north, as atan2(east, north); the 45° emulator
    // track gives sin h = cos h ≈ 0.707.
    const double h = std::atan2(pos.back().east - pos.front().east, pos.back().north - pos.front().north);
    // The antenna point is shifted kForward along the heading and rightOf(c) along the
    // perpendicular (cos h, -sin h), which points to the right of the direction of travel.
    return {e + kForward * std::sin(h) + rightOf(c) * std::cos(h), n + kForward * std::cos(h) - rightOf(c) * std::sin(h)};
}

// Turns a latitude/longitude into metres east and north of the origin by passing the differences
// to geo::LocalOffsets.
Local localOf(double lat, double lon)
{
    const geo::Offsets o = geo::LocalOffsets(kLat0, lat - kLat0, lon - kLon0);
    return {o.east, o.north};
}

} // namespace

TEST(OpenFormatsProcess, PicksOfAGpsProfileLandWhereTheTracesWere)
{
    writeSettings();
    TempDir dir("gpspicks");
    writeFileBytes(dir / "gps_local.csc",
                   "GPS: Center of the Local Coordinate System\n59.90000000000 10.75000000000 100.00000000000");
    {
        // Slow enough to pass as standing still for the start position.
        GpsSim sim({"--rate", "20", "--count", "100000", "--speed", "0.01", "--heading", "45", "--start", "59.9001",
                    "10.7502", "101.5"});
        ASSERT_FALSE(sim.path().empty());
        // The simulator runs on a time trigger while the GPS emulator streams at 20 Hz. The
        // acquire must end within the block where sim exists.
        const ProgramRun a = runProgram(dir.path(), "delva",
                             {"acquire", "--simulator", "--trigger", "time", "--traces", "150", "--project",
                              dir.path().string(), "--name", "Profile_000", "--gps", sim.path()});
        ASSERT_EQ(a.exit, 0) << a.out << a.err;
    }
    ProfilePositions positions;
    // The position file is read from the profile's base path without an extension, the same path
    // `delva pick` is given.
    ASSERT_EQ(positions.ReadPositionFile((dir / "Profile_000").string()), 0);
    ASSERT_GE(positions.positions.size(), 2u);

    struct Wanted {
        int trace, channel;
        const char* code;
    };
    const Wanted picks[] = {{30, 3, "Pipe"}, {120, 15, "Cable"}};
    for (const Wanted& w : picks) {
        const ProgramRun p = runProgram(dir.path(), "delva",
                             {"pick", (dir / "Profile_000").string(), "--trace", std::to_string(w.trace), "--sample",
                              "20", "--channel", std::to_string(w.channel), "--code", w.code, "--note", "found"});
        ASSERT_EQ(p.exit, 0) << p.err;
        // A pick prints a line starting "trace,sample,". For trace 30 the check takes the first 6
        // characters (2 digits + 4) and expects "30,20,".
        EXPECT_EQ(p.out.substr(0, std::to_string(w.trace).size() + 4), std::to_string(w.trace) + ",20,") << p.out;
    }

    const ProgramRun e = runProgram(dir.path(), "delva", {"export", (dir / "Profile.delva").string(), "--format", "geojson"});
    ASSERT_EQ(e.exit, 0) << e.out << e.err;
    EXPECT_NE(e.out.find("without_coordinates: 0"), std::string::npos) << e.out;
    const std::string json = readFileBytes(dir / "Profile_Tomvex" / "Profile.geojson");
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    ASSERT_TRUE(doc.isObject()) << json;
    const QJsonArray features = doc.object()["features"].toArray();
    // The features come in the order of the picks, so features[i] is checked against picks[i].
    ASSERT_EQ(features.size(), 2) << json; // no markers were set
    for (int i = 0; i < 2; ++i) {
        const QJsonObject f = features[i].toObject();
        const QJsonArray c = f["geometry"].toObject()["coordinates"].toArray();
        EXPECT_EQ(f["properties"].toObject()["code"].toString().toStdString(), picks[i].code);
        // GeoJSON coordinates are [longitude, latitude], so c[1] is the latitude.
        const Local got = localOf(c[1].toDouble(), c[0].toDouble()); // longitude first
        const Local want = expected(positions.positions, picks[i].trace, picks[i].channel);
        EXPECT_LT(std::hypot(got.east - want.east, got.north - want.north), 0.05)
            << got.east << " " << got.north << " vs " << want.east << " " << want.north;
    }

    // The same profile as SEG-Y, read through segyio.
    const ProgramRun s = runProgram(dir.path(), "delva", {"export", (dir / "Profile_000_A000.rd3").string(), "--format", "segy"});
    ASSERT_EQ(s.exit, 0) << s.out << s.err;
    const fs::path sgy = dir / "Profile_Tomvex" / "Profile_000.sgy";
    segy_file* fp = segy_open(sgy.c_str(), "rb");
    ASSERT_NE(fp, nullptr) << s.out;
    char bin[SEGY_BINARY_HEADER_SIZE];
    ASSERT_EQ(segy_binheader(fp, bin), SEGY_OK);
    EXPECT_EQ(segy_samples(bin), 128);
    // 128 samples × 2 bytes = 256 bytes for each trace in the SEG-Y data.
    const int trsize = segy_trsize(SEGY_SIGNED_SHORT_2_BYTE, 128);
    int count = 0;
    ASSERT_EQ(segy_traces(fp, &count, segy_trace0(bin), trsize), SEGY_OK);
    // The number of traces per channel comes from the size of the last channel's file, and the
    // SEG-Y file must hold 16 traces for each of them.
    const auto traces = std::uintmax_t(fs::file_size(dir / "Profile_000_A015.rd3")) / trsize;
    EXPECT_EQ(count, kChannels * int(traces));
    // Trace 120 of channel 15: its samples and its midpoint.
    const int index = (120 - 1) * kChannels + 15;
    ASSERT_LT(index, count);
    std::string raw(std::size_t(trsize), '\0');
    ASSERT_EQ(segy_readtrace(fp, index, raw.data(), segy_trace0(bin), trsize), SEGY_OK);
    // Swapping each byte pair turns the SEG-Y samples into the channel file's byte order, so the
    // two can be compared as raw bytes.
    for (std::size_t b = 0; b < raw.size(); b += 2)
        std::swap(raw[b], raw[b + 1]);
    // The same trace starts at byte 119*256 of the channel file.
    EXPECT_EQ(raw, readFileBytes(dir / "Profile_000_A015.rd3").substr(std::size_t(119) * trsize, trsize));
    char th[SEGY_TRACE_HEADER_SIZE];
    ASSERT_EQ(segy_traceheader(fp, index, th, segy_trace0(bin), trsize), SEGY_OK);
    std::int32_t x = 0, y = 0, channel = 0;
    // The CDP coordinates are compared as hundredths of a metre with the easting and northing of
    // the cable pick, which lies on this same trace and channel. The channel field counts from 1,
    // so channel 15 reads 16.
    segy_get_field(th, SEGY_TR_CDP_X, &x);
    segy_get_field(th, SEGY_TR_CDP_Y, &y);
    segy_get_field(th, SEGY_TR_NUMBER_ORIG_FIELD, &channel);
    segy_close(fp);
    EXPECT_EQ(channel, 16);
    const QJsonObject cable = features[1].toObject()["properties"].toObject();
    EXPECT_NEAR(x / 100.0, cable["easting"].toDouble(), 0.01);
    EXPECT_NEAR(y / 100.0, cable["northing"].toDouble(), 0.01);

    // Refusals leave the picks file as it was.
    const std::string picksPath = (dir / "Profile_000.picks.csv").string();
    // The picks file is saved here so that none of the refused commands below can change it.
    const std::string before = readFileBytes(picksPath);
    const std::string profile = (dir / "Profile_000").string();
    struct Bad {
        std::vector<std::string> args;
        int exit;
    };
    // Exit 1 covers values that do not fit the profile: trace 100000, sample 128 of 0..127,
    // channel 16 of 0..15, and a profile that does not exist. Exit 2 covers malformed commands:
    // trace 0, no code, a code with a newline, an unknown format and an unknown option. Every one
    // of them must write to stderr.
    const std::vector<Bad> bad = {
        {{"pick", profile, "--trace", "100000", "--sample", "1", "--channel", "0", "--code", "X"}, 1},
        {{"pick", profile, "--trace", "1", "--sample", "128", "--channel", "0", "--code", "X"}, 1},
        {{"pick", profile, "--trace", "1", "--sample", "1", "--channel", "16", "--code", "X"}, 1},
        {{"pick", profile, "--trace", "0", "--sample", "1", "--channel", "0", "--code", "X"}, 2},
        {{"pick", profile, "--trace", "1", "--sample", "1", "--channel", "0"}, 2},
        {{"pick", profile, "--trace", "1", "--sample", "1", "--channel", "0", "--code", "a\nb"}, 2},
        {{"pick", (dir / "Nothing").string(), "--trace", "1", "--sample", "1", "--channel", "0", "--code", "X"}, 1},
        {{"export", profile + "_A000.rd3", "--format", "shapefile"}, 2},
        {{"export", (dir / "Profile.delva").string(), "--format", "segy", "--out", (dir / "x.sgy").string(), "--bogus"}, 2},
    };
    for (const Bad& b : bad) {
        const ProgramRun r = runProgram(dir.path(), "delva", b.args);
        EXPECT_EQ(r.exit, b.exit) << b.args[0] << " " << b.args[2] << r.out << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(readFileBytes(picksPath), before);

    // A damaged picks file: the next pick and the export refuse it.
    const std::string damaged = before + "31,5,x,0,3,,,,,Pipe,\n";
    writeFileBytes(picksPath, damaged);
    const ProgramRun p = runProgram(dir.path(), "delva", {"pick", profile, "--trace", "2", "--sample", "1", "--channel", "0", "--code", "X"});
    EXPECT_EQ(p.exit, 1);
    EXPECT_NE(p.err.find("bad time_ns"), std::string::npos) << p.err;
    EXPECT_EQ(readFileBytes(picksPath), damaged);
    const ProgramRun csv = runProgram(dir.path(), "delva", {"export", (dir / "Profile.delva").string(), "--format", "csv"});
    EXPECT_EQ(csv.exit, 1) << csv.out;
}
