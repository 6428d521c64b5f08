// SEG-Y, the picks file and the point exports, read back through other
// readers: segyio's C library, Qt's JSON and XML readers, libzip.
#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "Geodesy.h"
#include "PickFile.h"
#include "PointExport.h"
#include "ProfileGeoref.h"
#include "SegyExport.h"
#include "SlicingExport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <segyio/segy.h>
#include <zip.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

// The local centre written into gps_local.csc. Exported degrees are also checked against it: every
// point here lies within metres of it.
constexpr double kLat0 = 59.9, kLon0 = 10.75;

// Builds a sample pattern that differs for each channel, trace and sample, so a trace placed in
// the wrong slot fails the byte comparison. The value is (channel*7919 + k*131 + i*17) % 65536 -
// 32768. For example, channel 1, trace 0, sample 1 gives 7936 - 32768 = -24832. With non-negative
// arguments the result always fits in int16.
std::vector<std::int16_t> traceOf(int samples, int channel, int k)
{
    std::vector<std::int16_t> t(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        t[std::size_t(i)] = static_cast<std::int16_t>((channel * 7919 + k * 131 + i * 17) % 65536 - 32768);
    return t;
}

// A stored profile FOLDER/P_001 with `traces[c]` traces in channel c, a wheel
// interval of 0.05 m and, when `positions`, GPS positions on a line heading
// east (0.1 m per trace) from 3 m east, 4 m north of the local centre.
void writeProfile(const fs::path& dir, const std::vector<int>& traces, int samples, bool positions)
{
    // CreateChannels makes one channel file per order row from this template. The files come out
    // as P_001_A00<c>.rd3, the names that openProfile and the byte comparison read back.
    CProfile templ(0, "", samples);
    templ.rd3Path = (dir / "P_001.rd3").string();
    templ.channels = int(traces.size());
    templ.interval = 0.05;
    templ.frequencySteps = 1;
    templ.systemCalibration = 0.0001; // 100 ps a sample
    CProfileSet set;
    ChannelOrderTable order;
    order.setChannelCount(int(traces.size()));
    // Each row gives channel i the pair T<i+1>R<i+2>, 0.5i - 0.5 m right and 0.2 m forward. So
    // channel 0 sits 0.5 m left of the track, channel 1 on it and channel 2 0.5 m right.
    for (int i = 0; i < int(traces.size()); ++i)
        order.rows[std::size_t(i)] = {1, "T" + std::to_string(i + 1) + "R" + std::to_string(i + 2),
                                      0.5f * float(i) - 0.5f, 0.2f, 1};
    order.BuildChannelNames(int(traces.size()));
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    for (auto& p : set.profiles) {
        for (int k = 0; k < traces[std::size_t(p->channelIndex)]; ++k)
            ASSERT_EQ(p->WriteTrace(traceOf(samples, p->channelIndex, k).data()), 0);
        p->tracesStored = traces[std::size_t(p->channelIndex)];
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    if (positions) {
        ASSERT_EQ(set.positions.CreatePositionFile((dir / "P_001").string()), 0);
        // Fixes are written only at traces 1, 3 and 5 (east 3.0, 3.2, 3.4). Traces 2 and 4 must be
        // interpolated, giving 3.0 + 0.1(k) for trace index k. Fix quality 4, unlike the
        // total-station value 10 tested later, lets the georef convert to degrees.
        for (int t : {1, 3, 5}) {
            PositionRecord r;
            r.traceNumber = t;
            r.east = 3.0 + 0.1 * (t - 1);
            r.north = 4.0;
            r.fixQuality = 4;
            set.positions.AppendPosition(r);
        }
        // Holds the latitude, longitude and height of the local centre, equal to kLat0 and kLon0.
        // Without this file and the positions, geographic() is expected to be false.
        writeFileBytes(dir / "gps_local.csc",
                       "GPS: Center of the Local Coordinate System\n59.90000000000 10.75000000000 100.00000000000");
    }
    set.CloseAll(false);
}

// Kept in one struct so the order read into `own`, whose address ProfileChannelOrder returns,
// lives as long as the set and georef built from it.
struct Opened {
    CProfileSet set;
    ChannelOrderTable own;
    ProfileGeoref geo;
};

void openProfile(const fs::path& dir, Opened& o)
{
    // Opening channel A000 brings in the whole set: the export below writes all three channels.
    ASSERT_EQ(o.set.OpenExisting((dir / "P_001_A000.rd3").string()), 0);
    const ChannelOrderTable* order = ProfileChannelOrder(o.set, o.own, nullptr);
    // The order must have been read into `own`, not taken from anywhere else.
    ASSERT_EQ(order, &o.own);
    o.geo = ProfileGeoref::forProfile(o.set, order);
}

// Reads one 32-bit trace-header field. On failure it records a non-fatal failure and returns 0, so
// the remaining checks of the trace still run.
std::int32_t field(const char* header, int f)
{
    std::int32_t v = 0;
    EXPECT_EQ(segy_get_field(header, f, &v), SEGY_OK);
    return v;
}

// Metres to whole centimetres, rounded to nearest, to match the -100 coordinate scalar. For
// example, cm(4 * 0.05) = 20.
std::int32_t cm(double m) { return std::int32_t(std::lround(m * 100)); }

} // namespace

// Every trace of every channel comes back through segyio in the combined
// order, with samples equal to the .rd3 and the coordinates computed from
// the positions; without positions the coordinates are 0 and the distance
// follows the wheel interval.
TEST(SegyExport, ReadsBackThroughSegyio)
{
    constexpr int kSamples = 48;
    for (const bool withPositions : {true, false}) {
        SCOPED_TRACE(withPositions ? "with positions" : "without positions");
        TempDir dir("segy");
        // Channel 2 holds one trace more: it is left out, whole rows only.
        writeProfile(dir.path(), {5, 5, 6}, kSamples, withPositions);
        Opened o;
        openProfile(dir.path(), o);
        ASSERT_EQ(o.geo.hasPositions(), withPositions);
        ASSERT_EQ(o.geo.geographic(), withPositions);

        const std::string out = (dir / "P_001.sgy").string();
        const SegyExportResult r = ExportSegy(o.set, o.geo, out, "test");
        ASSERT_TRUE(r.ok) << r.error;
        // Channels 0 and 1 hold 5 traces and channel 2 holds 6. Only complete rows of all channels
        // are written, so 5 per channel with 1 trace dropped.
        EXPECT_EQ(r.tracesPerChannel, 5);
        EXPECT_EQ(r.tracesLeftOut, 1);
        // No temporary ".part" file may remain beside the finished export.
        EXPECT_FALSE(fs::exists(out + ".part"));

        segy_file* fp = segy_open(out.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        char bin[SEGY_BINARY_HEADER_SIZE];
        ASSERT_EQ(segy_binheader(fp, bin), SEGY_OK);
        EXPECT_EQ(segy_samples(bin), kSamples);
        EXPECT_EQ(segy_format(bin), SEGY_SIGNED_SHORT_2_BYTE);
        std::int32_t v = 0;
        segy_get_bfield(bin, SEGY_BIN_INTERVAL, &v);
        EXPECT_EQ(v, 100); // picoseconds
        segy_get_bfield(bin, SEGY_BIN_SEGY_REVISION, &v);
        // SEG-Y stores the revision as major byte then minor byte, so 0x0200 is revision 2.0.
        EXPECT_EQ(v, 0x0200);
        // The revision 2 extended sample interval, a big-endian double.
        std::uint64_t bits = 0;
        // Binary-header bytes 80 to 87 are assembled most significant first. The 64-bit pattern is
        // then reinterpreted as an IEEE double, which should again read 100.
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | static_cast<unsigned char>(bin[80 + i]);
        double dt = 0;
        std::memcpy(&dt, &bits, sizeof dt);
        EXPECT_DOUBLE_EQ(dt, 100.0);

        const long trace0 = segy_trace0(bin);
        // trace0 is the byte offset just after the textual and binary headers. trsize is 48
        // samples of 2 bytes, that is 96 data bytes per trace. segyio counts traces by dividing
        // the rest of the file by the trace header plus trsize.
        const int trsize = segy_trsize(SEGY_SIGNED_SHORT_2_BYTE, kSamples);
        int count = 0;
        ASSERT_EQ(segy_traces(fp, &count, trace0, trsize), SEGY_OK);
        // 3 channels times 5 complete rows. The sixth trace of channel 2 is absent.
        ASSERT_EQ(count, 3 * 5);

        // One byte larger and zero-filled, so the 3200-byte header ends in a terminator for
        // std::string.
        char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
        ASSERT_EQ(segy_read_textheader(fp, text), SEGY_OK);
        EXPECT_NE(std::string(text).find("PROFILE P_001"), std::string::npos) << text;
        EXPECT_NE(std::string(text).find("SEG-Y_REV2.0"), std::string::npos);

        std::vector<std::string> rd3;
        for (int c = 0; c < 3; ++c)
            rd3.push_back(readFileBytes(dir / ("P_001_A00" + std::to_string(c) + ".rd3")));
        for (int i = 0; i < count; ++i) {
            // Traces are interleaved row by row. Trace i is channel i % 3 of row i / 3. For
            // example, i = 7 gives row 2, channel 1: sequence 8, field record 3, original field
            // number 2.
            const int k = i / 3, c = i % 3;
            SCOPED_TRACE("trace " + std::to_string(i));
            char th[SEGY_TRACE_HEADER_SIZE];
            ASSERT_EQ(segy_traceheader(fp, i, th, trace0, trsize), SEGY_OK);
            EXPECT_EQ(field(th, SEGY_TR_SEQ_FILE), i + 1);
            EXPECT_EQ(field(th, SEGY_TR_FIELD_RECORD), k + 1);
            EXPECT_EQ(field(th, SEGY_TR_NUMBER_ORIG_FIELD), c + 1);
            // A negative scalar divides, so -100 means the stored coordinates are centimetres.
            EXPECT_EQ(field(th, SEGY_TR_SOURCE_GROUP_SCALAR), -100);
            EXPECT_EQ(field(th, SEGY_TR_SAMPLE_COUNT), kSamples);

            std::vector<unsigned char> raw(static_cast<std::size_t>(trsize));
            ASSERT_EQ(segy_readtrace(fp, i, raw.data(), trace0, trsize), SEGY_OK);
            // segy_readtrace returns the file's raw bytes, so each 16-bit sample is swapped back.
            // The .rd3 holds samples back to back, so row k of channel c starts at k * trsize.
            for (std::size_t b = 0; b < raw.size(); b += 2)
                std::swap(raw[b], raw[b + 1]); // big-endian file, little-endian .rd3
            EXPECT_EQ(std::string(raw.begin(), raw.end()), rd3[std::size_t(c)].substr(std::size_t(k) * trsize, trsize));

            // With no positions, every coordinate is 0 and the shot point follows the wheel: 0.05
            // m per trace, so row 4 gives 20 cm.
            if (!withPositions) {
                EXPECT_EQ(field(th, SEGY_TR_CDP_X), 0);
                EXPECT_EQ(field(th, SEGY_TR_SOURCE_Y), 0);
                EXPECT_EQ(field(th, SEGY_TR_SHOT_POINT), cm(k * 0.05));
                continue;
            }
            // Heading east: forward is east, right is south. Channel c's
            // midpoint is 0.5c - 0.5 m right and 0.2 m forward; transmitter c+1
            // and receiver c+2 lie half an element spacing either side.
            const double east = 3.0 + 0.1 * k + 0.2, north = 4.0 - (0.5 * c - 0.5);
            // Converts local metres to degrees through the georef and then to UTM, and compares in
            // centimetres within 1 cm. The ASSERT inside only leaves the lambda.
            const auto expect = [&](double e, double n, int fx, int fy) {
                const auto ll = o.geo.latLon({e, n});
                ASSERT_TRUE(ll);
                const geo::Utm u = geo::ToUtm(ll->first, ll->second);
                EXPECT_NEAR(field(th, fx), u.easting * 100, 1.0);
                EXPECT_NEAR(field(th, fy), u.northing * 100, 1.0);
            };
            expect(east, north, SEGY_TR_CDP_X, SEGY_TR_CDP_Y);
            expect(east, north + kElementSpacing / 2, SEGY_TR_SOURCE_X, SEGY_TR_SOURCE_Y);
            expect(east, north - kElementSpacing / 2, SEGY_TR_GROUP_X, SEGY_TR_GROUP_Y);
            // With positions the shot point is the distance along the fixes, 0.1 m per trace, not
            // the 0.05 m wheel interval.
            EXPECT_EQ(field(th, SEGY_TR_SHOT_POINT), cm(0.1 * k)); // along the positions
        }
        segy_close(fp);
    }
}

// Positions between traces, the direction of travel and the way back to
// degrees.
TEST(ProfileGeoref, InterpolatesTurnsAndConvertsBack)
{
    // Fixes at traces 1, 11 and 21 at (0,0), (10,0) and (10,10): 1 m per trace east, then 1 m per
    // trace north.
    std::vector<PositionRecord> pos(3);
    pos[0].traceNumber = 1;                                    // (0, 0)
    pos[1].traceNumber = 11, pos[1].east = 10;                 // east
    pos[2].traceNumber = 21, pos[2].east = 10, pos[2].north = 10; // then north
    for (auto& p : pos)
        p.fixQuality = 4;
    // One channel offset of 1 m to the right and nothing forward.
    ProfileGeoref g(pos, {{1.0, 0.0, 0, 0}}, LocalCentre{kLat0, kLon0, 100}, 0);
    struct Case {
        double trace, east, north, distance;
    };
    // Trace 6 is halfway along the east leg at (5,0); right of an eastward track is south, so
    // north is -1. Trace 16 is halfway up the north leg at (10,5); right is now east, so east is
    // 11. Trace 0, before the first fix, stays at the first fix with distance 0. Trace 30, after
    // the last fix, stays at (10,10) plus the offset, with distance 20.
    for (const Case c : {Case{6, 5, -1, 5}, Case{16, 11, 5, 15}, Case{0, 0, -1, 0}, Case{30, 11, 10, 20}}) {
        SCOPED_TRACE(c.trace);
        const PlanXY m = g.midpoint(c.trace, 0); // one metre right of the track
        EXPECT_NEAR(m.east, c.east, 1e-9);
        EXPECT_NEAR(m.north, c.north, 1e-9);
        EXPECT_NEAR(g.distance(c.trace), c.distance, 1e-9);
    }
    // Degrees back to the same local metres.
    const auto ll = g.latLon({123.4, -56.7});
    ASSERT_TRUE(ll);
    // Turns the degree differences back into metres around kLat0; the round trip must agree within
    // a micrometre.
    const geo::Offsets o = geo::LocalOffsets(kLat0, ll->first - kLat0, ll->second - kLon0);
    EXPECT_NEAR(o.east, 123.4, 1e-6);
    EXPECT_NEAR(o.north, -56.7, 1e-6);

    // A total station's positions are local: no degrees.
    for (auto& p : pos)
        p.fixQuality = 10;
    EXPECT_FALSE(ProfileGeoref(pos, {}, LocalCentre{kLat0, kLon0, 100}, 0).latLon({1, 1}));
}

// Without shifts in the order a channel sits at the middle of its pair in
// the row of elements, as the array geometry places it, with the element
// spacing of the geometry settings; a row that names no pair and a channel
// beyond the order sit at the reference point.
TEST(ProfileGeoref, ChannelOffsetsFollowTheArrayGeometry)
{
    // Three rows name a transmitter-receiver pair and "probe" names none. Five channels are asked
    // for, so channel 4 lies beyond the order.
    ChannelOrderTable order;
    order.setChannelCount(4);
    order.rows[0].configText = "T1R2";
    order.rows[1].configText = "T16R3";
    order.rows[2].configText = "T8R9";
    order.rows[3].configText = "probe";
    for (const double spacing : {kElementSpacing, 0.1}) {
        SCOPED_TRACE(spacing);
        ArrayGeometrySettings geometry;
        geometry.elementSpacing = spacing;
        const std::vector<ChannelOffset> o = ChannelOffsetsFromOrder(&order, 5, geometry);
        ASSERT_EQ(o.size(), 5u);
        const struct {
            int t, r;
        } pairs[] = {{1, 2}, {16, 3}, {8, 9}, {0, 0}, {0, 0}};
        for (std::size_t c = 0; c < o.size(); ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(o[c].transmitter, pairs[c].t);
            EXPECT_EQ(o[c].receiver, pairs[c].r);
            // The midpoint of the pair, measured from element position 8.5 in spacings. T1R2 gives
            // -7 spacings, T16R3 gives +1 and T8R9 gives 0. Rows without a pair get 0.
            const double right = pairs[c].t ? ((pairs[c].t + pairs[c].r) / 2.0 - 8.5) * spacing : 0.0;
            EXPECT_NEAR(o[c].right, right, 1e-12);
            EXPECT_EQ(o[c].forward, 0.0);
        }
        // The transmitter and the receiver lie half their distance apart
        // either side of the midpoint, in the same spacing.
        std::vector<PositionRecord> pos(2);
        pos[0].traceNumber = 1;
        pos[1].traceNumber = 11, pos[1].north = 10; // heading north: right is east
        // Channel 1 pairs elements 16 and 3, 13 spacings apart. Each lies 6.5 spacings from the
        // midpoint, the transmitter on the right (east, heading north) and the receiver on the
        // left.
        const ProfileGeoref g(pos, o, LocalCentre{}, 0, spacing);
        EXPECT_NEAR(g.transmitter(1, 1).east, o[1].right + 6.5 * spacing, 1e-12);
        EXPECT_NEAR(g.receiver(1, 1).east, o[1].right - 6.5 * spacing, 1e-12);
    }
    // Without an order the requested count of default offsets still comes back; a count of 0 gives
    // none.
    EXPECT_EQ(ChannelOffsetsFromOrder(nullptr, 2).size(), 2u);
    EXPECT_TRUE(ChannelOffsetsFromOrder(&order, 0).empty());
}

TEST(PickFile, WritesAndReadsBackEveryField)
{
    TempDir dir("picks");
    PickFile f;
    Pick a;
    // The note mixes a comma, quotes, a line break and non-ASCII UTF-8, so the CSV quoting and
    // encoding must carry it through unchanged.
    a.trace = 12, a.sample = 300, a.timeNs = 30.5, a.depthM = 1.525, a.channel = 7;
    a.easting = 597908.678, a.northing = 6641580.026, a.latitude = 59.900104392, a.longitude = 10.75019974;
    a.code = "Pipe";
    a.note = "Rohr, \"alt\"\nzweite Zeile – ø";
    Pick b;
    // Only trace and code are set. The unset numbers are written as 0, the optional coordinates
    // and the note as empty fields, and the digit-only code "7" stays text.
    b.trace = 1, b.code = "7";
    f.picks = {a, b};
    const std::string path = (dir / "P.picks.csv").string();
    ASSERT_TRUE(f.write(path));
    const std::string bytes = readFileBytes(path);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), kPickHeader);
    EXPECT_NE(bytes.find("\n1,0,0,0,0,,,,,7,\n"), std::string::npos) << bytes;

    PickFile back;
    ASSERT_TRUE(back.read(path)) << back.error;
    // Equality over every field means each double written must parse back to exactly the same
    // value.
    EXPECT_EQ(back.picks, f.picks);

    PickFile missing;
    // A picks file that does not exist reads as success with no picks.
    EXPECT_TRUE(missing.read((dir / "none.picks.csv").string()));
    EXPECT_TRUE(missing.picks.empty());
}

// Files from elsewhere: refused with a message, nothing half read.
TEST(PickFile, RefusesHostileFiles)
{
    // `good` has 11 fields. The cases show the third is time_ns, the fourth depth_m, the eighth
    // latitude and the tenth the code.
    const std::string h = std::string(kPickHeader) + "\n";
    const std::string good = "5,10,1,0.05,2,1.5,2.5,59.9,10.7,Pipe,x\n";
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no header", good, "header"},
        {"empty", "", "empty"},
        {"ten columns", h + good + "5,10,1,0.05,2,1.5,2.5,59.9,10.7,Pipe\n", "10 columns"},
        {"twelve columns", h + "5,10,1,0.05,2,1.5,2.5,59.9,10.7,Pipe,x,y\n", "columns"},
        {"huge line", h + "5,10,1,0.05,2,,,,,Pipe," + std::string(100000, 'x') + "\n", "longer than"},
        {"decimal comma", h + "5,10,\"1,5\",0.05,2,,,,,Pipe,x\n", "bad time_ns"},
        {"not a number", h + "5,10,1,abc,2,,,,,Pipe,x\n", "bad depth_m"},
        {"nan", h + "5,10,nan,0.05,2,,,,,Pipe,x\n", "bad time_ns"},
        {"overflow", h + "5,10,1e999,0.05,2,,,,,Pipe,x\n", "bad time_ns"},
        {"trace 0", h + "0,10,1,0.05,2,,,,,Pipe,x\n", "bad trace"},
        {"trace too big", h + "99999999999,10,1,0.05,2,,,,,Pipe,x\n", "bad trace"},
        {"latitude 91", h + "5,10,1,0.05,2,,,91,10,Pipe,x\n", "bad latitude"},
        {"latitude alone", h + "5,10,1,0.05,2,,,59,,Pipe,x\n", "go together"},
        {"no code", h + "5,10,1,0.05,2,,,,,,x\n", "no code"},
        {"open quote", h + "5,10,1,0.05,2,,,,,Pipe,\"x\n", "quoted"},
        {"UTF-16", std::string("\xFF\xFE", 2) + "t\0r\0", "UTF-16"},
        {"Latin-1", h + "5,10,1,0.05,2,,,,,Pipe,Stra\xDF" "e\n", "not UTF-8"},
        {"NUL", h + std::string("5,10,1,0.05,2,,,,,Pipe,\0\n", 25), "NUL"},
    };
    // Every case must fail, keep no picks and name the cause in the error text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickFile f;
        EXPECT_FALSE(f.parse(c.bytes, "P.picks.csv"));
        EXPECT_TRUE(f.picks.empty());
        EXPECT_NE(f.error.find(c.message), std::string::npos) << f.error;
    }
    // The same lines made well are read, a UTF-8 byte-order mark and CR LF too.
    PickFile ok;
    // Called with the data alone; a leading UTF-8 byte-order mark and CR LF line ends are
    // accepted.
    EXPECT_TRUE(ok.parse("\xEF\xBB\xBF" + std::string(kPickHeader) + "\r\n" + good)) << ok.error;
    EXPECT_EQ(ok.picks.size(), 1u);
}

// A save killed at any moment leaves either the old file or the new one.
TEST(PickFile, SurvivesAKilledSave)
{
    TempDir dir("crash");
    const std::string path = (dir / "P.picks.csv").string();
    PickFile old;
    Pick p;
    p.trace = 1, p.code = "old";
    old.picks = {p};
    ASSERT_TRUE(old.write(path));
    PickFile big;
    p.code = "new";
    p.note = std::string(900, 'n');
    // 20000 picks of a 900-byte note, so the write lasts long enough to be killed part way.
    big.picks.assign(20000, p); // some 18 MB, so the kill falls inside the write
    for (int round = 0; round < 5; ++round) {
        // The child writes and leaves through _Exit, skipping the test framework's exit handlers.
        // The parent waits 2, 5, 8, 11, then 14 ms, kills it with SIGKILL and reaps it.
        const pid_t pid = ::fork();
        if (pid == 0) {
            big.write(path);
            std::_Exit(0);
        }
        ::usleep(useconds_t(2000 + 3000 * round));
        ::kill(pid, SIGKILL);
        int st = 0;
        ::waitpid(pid, &st, 0);
        PickFile back;
        ASSERT_TRUE(back.read(path)) << back.error;
        // Whatever the moment of the kill, the file must read back whole: either the single old
        // pick or all 20000 new ones.
        ASSERT_TRUE(back.picks.size() == 1 || back.picks.size() == big.picks.size()) << back.picks.size();
        // When the new file won, the old one is restored, so the next round again starts from the
        // small file.
        if (back.picks.size() != 1) {
            ASSERT_TRUE(old.write(path));
        }
    }
}

namespace {

// Two picks of a GPS profile and a marker, plus a pick of a profile without
// positions.
PointSet samplePoints()
{
    // Two fixes, at trace 1 at (10,20) and trace 101 at (10,30): north at 0.1 m per trace. Channel
    // 1 lies 0.5 m to the right, which heading north is east.
    std::vector<PositionRecord> pos(2);
    pos[0].traceNumber = 1, pos[0].east = 10, pos[0].north = 20, pos[0].fixQuality = 4;
    pos[1].traceNumber = 101, pos[1].east = 10, pos[1].north = 30, pos[1].fixQuality = 4;
    const ProfileGeoref gps(pos, {{0, 0, 1, 1}, {0.5, 0, 2, 2}}, LocalCentre{kLat0, kLon0, 100}, 0.1);
    // A profile with no positions: its pick gets no coordinates.
    const ProfileGeoref none({}, {{0, 0, 1, 1}}, LocalCentre{}, 0.1);
    Pick a;
    a.trace = 51, a.sample = 10, a.channel = 1, a.code = "Pipe", a.note = "<steel> & \"old\"";
    Pick b;
    b.trace = 101, b.code = "Void";
    // Marker text 3 is padded with spaces; the CSV expects it trimmed to "Cable".
    std::array<std::string, 10> texts;
    texts[3] = " Cable    ";
    PointSet s;
    // Site_001 gets pick a, pick b and the marker at trace 26 with text 3. Site_002 gets pick b
    // again, making 4 points.
    AddProfilePoints(s, "Site_001", {a, b}, {Marker{3, 26}}, texts, gps);
    AddProfilePoints(s, "Site_002", {b}, {}, texts, none);
    return s;
}

} // namespace

TEST(PointExport, CsvKeepsPicksAndMarkersWithTheirTexts)
{
    const PointSet s = samplePoints();
    ASSERT_EQ(s.points.size(), 4u);
    // Only Site_002's pick lacks degrees.
    EXPECT_EQ(s.withoutLatLon(), 1);
    const std::string csv = PointsCsv(s);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), std::string(kPickHeader) + ",profile");
    // A marker has no sample, time, depth or channel.
    const auto at = csv.find("\n26,,,,,597907.212,6641590.858,");
    ASSERT_NE(at, std::string::npos) << csv;
    EXPECT_NE(csv.find(",marker,Cable,Site_001\n", at), std::string::npos) << csv;
    // The pick without positions keeps its zeros and empty coordinates; the profile name follows
    // as the extra column.
    EXPECT_NE(csv.find("\n101,0,0,0,0,,,,,Void,,Site_002\n"), std::string::npos) << csv;
}

TEST(PointExport, GeoJsonHasLongitudeFirst)
{
    const PointSet s = samplePoints();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(PointsGeoJson(s)), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["type"].toString(), "FeatureCollection");
    const QJsonArray features = root["features"].toArray();
    // Three features in the order added: pick a, pick b, then the marker.
    ASSERT_EQ(features.size(), 3); // the pick without coordinates is left out
    for (const auto& f : features) {
        const QJsonObject o = f.toObject();
        EXPECT_EQ(o["geometry"].toObject()["type"].toString(), "Point");
        const QJsonArray c = o["geometry"].toObject()["coordinates"].toArray();
        ASSERT_EQ(c.size(), 2);
        // GeoJSON orders coordinates longitude then latitude. All points lie within metres of the
        // centre, so 0.01 degrees tells the two apart.
        EXPECT_NEAR(c[0].toDouble(), kLon0, 0.01);
        EXPECT_NEAR(c[1].toDouble(), kLat0, 0.01);
        const QJsonObject p = o["properties"].toObject();
        EXPECT_DOUBLE_EQ(p["longitude"].toDouble(), c[0].toDouble());
        EXPECT_DOUBLE_EQ(p["latitude"].toDouble(), c[1].toDouble());
        EXPECT_EQ(p["profile"].toString(), "Site_001");
    }
    const QJsonObject pipe = features[0].toObject()["properties"].toObject();
    // The angle brackets, ampersand and quotes must survive JSON escaping unchanged.
    EXPECT_EQ(pipe["note"].toString(), "<steel> & \"old\"");
    EXPECT_EQ(pipe["channel"].toInt(), 1);
    EXPECT_TRUE(features[2].toObject()["properties"].toObject()["channel"].isNull()); // the marker
}

TEST(PointExport, KmzIsAZipWithOnePlacemarkPerPoint)
{
    TempDir dir("kmz");
    const PointSet s = samplePoints();
    const std::string path = (dir / "Site.kmz").string();
    std::string error;
    ASSERT_TRUE(WriteKmz(path, PointsKml(s, "Site"), error)) << error;

    int zerr = 0;
    // A KMZ is a zip archive; the KML is read from its doc.kml entry, sized by zip_stat.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "doc.kml", 0, &st), 0);
    std::string kml(st.size, '\0');
    zip_file_t* f = zip_fopen(z, "doc.kml", 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(zip_fread(f, kml.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    zip_close(z);

    QXmlStreamReader xml(QByteArray::fromStdString(kml));
    int points = 0, lines = 0, folders = 0;
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Counts start elements only and gathers the text of every description element.
        if (xml.name() == u"Point")
            ++points;
        else if (xml.name() == u"LineString")
            ++lines;
        else if (xml.name() == u"Folder")
            ++folders;
        else if (xml.name() == u"description")
            text += xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(points, 3);
    // Site_002 has no positions, so only Site_001 draws a track.
    EXPECT_EQ(lines, 1); // Site_001's track
    // One folder per profile.
    EXPECT_EQ(folders, 2);
    // Markup characters in a note must come back as text, which requires them to have been escaped
    // in the KML.
    EXPECT_TRUE(text.contains("<steel> & \"old\""));
}
