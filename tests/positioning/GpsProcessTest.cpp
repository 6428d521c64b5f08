// delva gps and delva coords as processes, fed by delva-gps-sim on a
// pseudo-terminal: the output lines scripts read.
#include "ProfilePositions.h"
#include "QcRecord.h"
#include "GpsSimProcess.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ProcessResult = delva::test::ShellRun;
using Sim = delva::test::GpsSimProcess;
using delva::test::runShell;

// Path of a built program in the test binary directory.
std::string bin(const std::string& name)
{
    return (delva::test::binDir() / name).string();
}

// All output lines joined with newlines, for substring searches and failure messages.
std::string joined(const ProcessResult& r)
{
    std::string all;
    for (const auto& l : r.lines)
        all += l + "\n";
    return all;
}

// Splits an output line such as "gga quality=4 lat=..." into a map. The first word goes under
// "kind" and each key=value word under its key. Words without '=' are dropped, a repeated key
// keeps its last value, and an empty line gives an empty kind.
std::map<std::string, std::string> fields(const std::string& line)
{
    std::map<std::string, std::string> f;
    std::istringstream in(line);
    std::string tok;
    in >> f["kind"];
    while (in >> tok) {
        const auto eq = tok.find('=');
        if (eq != std::string::npos)
            f[tok.substr(0, eq)] = tok.substr(eq + 1);
    }
    return f;
}

TEST(GpsProcess, ReadsTheEmulatorWithFloatSwitchingAndBadChecksums)
{
    Sim sim("--rate 50 --count 12 --talker GN --float-every 3 --bad-checksum-every 4 --start -33.9 18.4 25.5 "
            "--speed 2 --heading 0");
    ASSERT_FALSE(sim.path().empty());
    const ProcessResult r = runShell(bin("delva") + " gps --port " + sim.path());
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 24u);
    // Epochs 0-2 RTK, 3-5 float, ...; every fourth GGA fails its checksum.
    const int want[] = {4, 4, 4, 50, 5, 5, 4, 50, 4, 5, 5, 50};
    double lastLat = -90;
    for (int e = 0; e < 12; ++e) {
        const auto gga = fields(r.lines[std::size_t(2 * e)]);
        const auto rmc = fields(r.lines[std::size_t(2 * e + 1)]);
        EXPECT_EQ(gga.at("kind"), "gga");
        EXPECT_EQ(std::stoi(gga.at("quality")), want[e]) << e;
        EXPECT_EQ(rmc.at("kind"), "rmc");
        EXPECT_EQ(rmc.at("status"), "A");
        EXPECT_EQ(rmc.at("date"), "2026-12-16");
        EXPECT_EQ(rmc.at("course"), "0");
        const double lat = std::stod(rmc.at("lat"));
        EXPECT_GT(lat, lastLat); // heading north
        lastLat = lat;
        EXPECT_NEAR(std::stod(rmc.at("lon")), 18.4, 1e-9);
        if (want[e] != 50) {
            // A good GGA line has seven fields: kind, quality, lat, lon, alt, hdop and time.
            // Latitude is printed with nine decimals.
            EXPECT_EQ(gga.size(), 7u);
            EXPECT_EQ(gga.at("lat"), rmc.at("lat"));
            EXPECT_EQ(gga.at("alt"), "25.5");
            EXPECT_EQ(gga.at("lat").size(), std::string("-33.900000000").size());
        } else {
            // A GGA that fails its checksum is reported with quality 50 alone, while that epoch's
            // RMC is still read.
            EXPECT_EQ(r.lines[std::size_t(2 * e)], "gga quality=50");
        }
    }
    EXPECT_EQ(fields(r.lines[0]).at("time"), "12:00:00.000");
    EXPECT_EQ(fields(r.lines[2]).at("time"), "12:00:00.020");
}

// Quality, HDOP and silence change while the emulator runs: at given epochs,
// and by commands on its standard input.
TEST(GpsProcess, EmulatorQualityFollowsItsScheduleAndItsControlInput)
{
    // Schedule entries are epoch:command pairs separated by ';'. Epochs 0-1 are RTK (4), 2-3 float
    // (5) and 4-5 no fix (0), and epoch 6 is RTK again. Epochs 7 and 8 are silent and epoch 9
    // talks, so ten epochs give eight GGA lines.
    Sim sim("--rate 50 --count 10 --hdop 1.3 --schedule '2:quality float;4:quality none;5:hdop 2.5;"
            "6:quality rtk;7:silent;9:talk'");
    ASSERT_FALSE(sim.path().empty());
    ProcessResult r = runShell(bin("delva") + " gps --port " + sim.path());
    ASSERT_EQ(r.status, 0);
    std::vector<int> qualities;
    std::vector<std::string> hdops;
    for (const auto& l : r.lines)
        if (const auto f = fields(l); f.at("kind") == "gga") {
            qualities.push_back(std::stoi(f.at("quality")));
            // A line without an hdop field is recorded as "-", so the vector stays aligned with
            // the GGA lines.
            hdops.push_back(f.count("hdop") ? f.at("hdop") : "-");
        }
    // Epochs 7 and 8 were not sent.
    EXPECT_EQ(qualities, (std::vector<int>{4, 4, 5, 5, 0, 0, 4, 4}));
    ASSERT_EQ(hdops.size(), 8u);
    EXPECT_EQ(hdops[0], "1.3");
    // hdops[6] is epoch 6, the first RTK epoch after the change to 2.5 at epoch 5.
    EXPECT_EQ(hdops[6], "2.5");

    delva::test::TempDir dir;
    {
        std::ofstream c(dir / "commands.txt");
        // These are the commands for --control. "quality dgps" shows as quality 2. "satellites 5"
        // and the unknown "bogus 3" do not make the run fail.
        c << "quality dgps\nsatellites 5\nbogus 3\n";
    }
    Sim controlled("--rate 20 --count 6 --control < '" + (dir / "commands.txt").string() + "'");
    ASSERT_FALSE(controlled.path().empty());
    r = runShell(bin("delva") + " gps --port " + controlled.path());
    ASSERT_EQ(r.status, 0);
    qualities.clear();
    for (const auto& l : r.lines)
        if (const auto f = fields(l); f.at("kind") == "gga")
            qualities.push_back(std::stoi(f.at("quality")));
    // The first epoch is still RTK. The dgps command from standard input takes effect from the
    // second epoch on.
    EXPECT_EQ(qualities, (std::vector<int>{4, 2, 2, 2, 2, 2}));
}

TEST(GpsProcess, EmulatorRefusesBadScheduleAndValues)
{
    // Each of these makes the emulator exit with status 2: a non-number epoch, an unknown quality,
    // an unknown command, a negative HDOP and too many satellites.
    for (const char* args : {"--schedule 'x:quality float'", "--schedule '3:quality great'", "--schedule '3:fly'",
                             "--hdop -1", "--satellites 120"}) {
        const ProcessResult r = runShell(bin("delva-gps-sim") + " " + args);
        EXPECT_EQ(r.status, 2) << args;
    }
}

// delva acquire with the receiver falling back from RTK and then falling
// silent: the record's alarm log has the quality alarm begin and end, then the
// age alarm begin and end; the refused float fixes are counted.
TEST(GpsProcess, AcquireLogsQualityAndAgeAlarmsFromTheEmulator)
{
    delva::test::TempDir dir;
    {
        std::ofstream c(dir / "gps_local.csc");
        c << "GPS: Center of the Local Coordinate System\n59.90000000000 10.75000000000 100.00000000000";
    }
    // At 10 Hz the schedule turns float at 4 s, loses the fix at 5.5 s, returns to RTK at 7 s,
    // falls silent at 8.5 s and talks again at 11.5 s, all inside the 14 s profile. The large
    // count keeps the emulator running past the profile.
    Sim sim("--rate 10 --count 100000 --speed 0 --schedule '40:quality float;55:quality none;70:quality rtk;"
            "85:silent;115:talk'");
    ASSERT_FALSE(sim.path().empty());
    const ProcessResult r = runShell(bin("delva") + " acquire --simulator --trigger time --seconds 14 --end-wait 3 --project " +
                                dir.path().string() + " --gps " + sim.path() + " --name Profile_000");
    const std::string all = joined(r);
    ASSERT_EQ(r.status, 0) << all;
    const auto at = all.find("gps_rejected: ");
    ASSERT_NE(at, std::string::npos) << all;
    // 14 is the length of "gps_rejected: ", and std::stoi reads the count that follows.
    EXPECT_GT(std::stoi(all.substr(at + 14)), 0) << all;

    QcRecord record;
    std::string error;
    ASSERT_TRUE(readQcRecord((dir / "Profile_000.qc.json").string(), record, error)) << error;
    // In this order, among any others.
    const std::vector<std::pair<std::string, bool>> want{{"gps", true}, {"gps", false}, {"gps_age", true},
                                                         {"gps_age", false}};
    // next walks through want in order, and alarms that do not match the next wanted one are
    // passed over. So all four must appear in this relative order. Every alarm, wanted or not,
    // must be on channel -1.
    std::size_t next = 0;
    for (const QcAlarm& a : record.alarms) {
        EXPECT_EQ(a.channel, -1) << a.kind;
        if (next < want.size() && a.kind == want[next].first && a.active == want[next].second)
            ++next;
    }
    EXPECT_EQ(next, want.size()) << all;
    EXPECT_NE(all.find("alarm gps_age began"), std::string::npos) << all;
}

TEST(GpsProcess, CountSecondsAndTsip)
{
    {
        // --count 5 ends after five output lines. The large emulator count keeps the emulator
        // talking until then.
        Sim sim("--rate 20 --count 1000");
        const ProcessResult r = runShell(bin("delva") + " gps --count 5 --port " + sim.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.lines.size(), 5u);
    }
    {
        Sim sim("--rate 20 --count 1000");
        // --seconds 0.5 bounds the read by time. At 20 Hz with two lines per epoch that is some
        // lines, but far fewer than 200.
        const ProcessResult r = runShell(bin("delva") + " gps --seconds 0.5 --port " + sim.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_GT(r.lines.size(), 0u);
        EXPECT_LT(r.lines.size(), 200u);
    }
    {
        // Two epochs sent, one silent: six epochs give four.
        Sim sim("--rate 50 --count 6 --dropout-every 2 --dropout-length 1");
        // Epochs 0, 1, 3 and 4 are sent and epochs 2 and 5 are silent.
        const ProcessResult r = runShell(bin("delva") + " gps --port " + sim.path());
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.lines.size(), 8u);
        // At 50 Hz, epochs 0, 1, 3 and 4 fall at 0, 20, 60 and 80 ms.
        const char* times[] = {"12:00:00.000", "12:00:00.020", "12:00:00.060", "12:00:00.080"};
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(fields(r.lines[std::size_t(2 * e)]).at("time"), times[e]);
    }
    {
        // TSIP gives one tsip line per epoch, with lat, lon, alt and a time in seconds of the GPS
        // week.
        Sim sim("--protocol tsip --rate 50 --count 4 --start 45 -120 300.25 --speed 0");
        const ProcessResult r = runShell(bin("delva") + " gps --protocol tsip --port " + sim.path());
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.lines.size(), 4u);
        for (const auto& l : r.lines) {
            const auto f = fields(l);
            EXPECT_EQ(f.at("kind"), "tsip");
            EXPECT_NEAR(std::stod(f.at("lat")), 45.0, 1e-5); // sent in single precision
            EXPECT_NEAR(std::stod(f.at("lon")), -120.0, 1e-5);
            EXPECT_EQ(f.at("alt"), "300.250");
        }
        // One full day of 86400 s plus 12 hours of 43200 s gives 129600.
        EXPECT_EQ(fields(r.lines[0]).at("time"), "129600"); // 12:00 on the week's second day
    }
}

TEST(GpsProcess, UnopenablePortAndBadArguments)
{
    // A missing port makes delva gps exit 1, with the open error and errno 2 on its first line.
    const ProcessResult r = runShell(bin("delva") + " gps --port /nonexistent/ttyUSB7");
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_NE(r.lines[0].find("cannot open /nonexistent/ttyUSB7"), std::string::npos) << r.lines[0];
    EXPECT_NE(r.lines[0].find("Reason: 2"), std::string::npos) << r.lines[0];
    // Argument errors exit 2: no port, an unknown protocol, or --count together with --seconds.
    EXPECT_EQ(runShell(bin("delva") + " gps").status, 2);
    EXPECT_EQ(runShell(bin("delva") + " gps --port /dev/null --protocol sirf").status, 2);
    EXPECT_EQ(runShell(bin("delva") + " gps --port /dev/null --count 3 --seconds 2").status, 2);
}

// The recorded logs replayed through the emulator: what each holds, as its
// SOURCES.md lists it.
TEST(GpsProcess, DecodesTheRecordedLogs)
{
    // The test is skipped when the test data directory is unset or the logs are not in it.
    const fs::path dir = delva::test::testDataDir() / "gps";
    if (delva::test::testDataDir().empty() || !fs::exists(dir / "nmea-rtk.log"))
        GTEST_SKIP() << "the recorded GPS logs (../shared/testdata/gps) are not there";
    // counts maps an output class to how many lines of it a log gives. firstFix is the first GGA
    // or TSIP line whose quality is neither 0 nor 50.
    struct Case {
        const char* file;
        const char* protocol;
        std::map<std::string, int> counts; // "gga quality=N", "rmc status=X", "tsip"
        const char* firstFix;              // first line with a position, "" for none
    } cases[] = {
        {"nmea-rtk.log", "nmea", {{"gga quality=2", 104}, {"gga quality=4", 18}, {"rmc status=A", 122}},
         "gga quality=2 lat=41.574965910 lon=-93.750571901 alt=278.161 hdop=0.9 time=13:28:19.600"},
        {"haicom-305N.log", "nmea", {{"gga quality=0", 5}, {"gga quality=1", 68}, {"rmc status=A", 68}, {"rmc status=V", 6}},
         "gga quality=1 lat=-27.210866667 lon=153.052328333 alt=3 hdop=17 time=09:53:04.802"},
        {"rx210.log", "nmea", {{"gga quality=0", 21}, {"gga quality=1", 40}, {"rmc status=A", 40}, {"rmc status=V", 22}},
         "gga quality=1 lat=50.002386333 lon=8.643952500 alt=159.6 hdop=3.62 time=18:41:02.000"},
        {"skytraq-PX1172RH_DS.log", "nmea", {{"gga quality=5", 9}, {"rmc status=A", 9}},
         "gga quality=5 lat=44.068785103 lon=-121.314063962 alt=1127.63 hdop=0.8 time=00:38:32.000"},
        // A corrupt stream: what survives line by line, and checksum failures.
        {"gp-320fw-2019-04-07-coldboot.log", "nmea",
         {{"gga quality=0", 7}, {"gga quality=1", 2}, {"gga quality=50", 5}, {"rmc status=A", 1}, {"rmc status=V", 11}},
         "gga quality=1 lat=48.149988333 lon=11.584663333 alt=460 hdop=1.4 time=00:03:43.030"},
        {"trimble-lassen_iq-playacar.log", "tsip", {{"tsip", 40}},
         "tsip lat=20.628457567 lon=-87.067558169 alt=12.892 time=446988"},
        // Positions in super-packets: 0x8F-20 in semicircles, 0x8F-AC in radians
        // with the time of week of the 0x8F-AB before it.
        {"trimble-lassen_iq-3dfix.log", "tsip", {{"tsip", 39}},
         "tsip lat=53.538484415 lon=-113.498921525 alt=679.149 time=25107"},
        {"trimble-smtx.log", "tsip", {{"tsip", 30}},
         "tsip lat=41.339427963 lon=-75.706073822 alt=218.708 time=72888"},
    };
    for (const auto& c : cases) {
        // --replay sends each log's bytes through the pseudo-terminal at rate 200 with --chunk
        // 512.
        Sim sim("--rate 200 --chunk 512 --replay " + (dir / c.file).string());
        const ProcessResult r = runShell(bin("delva") + " gps --protocol " + c.protocol + " --port " + sim.path());
        EXPECT_EQ(r.status, 0) << c.file;
        std::map<std::string, int> counts;
        std::string first;
        for (const auto& l : r.lines) {
            auto f = fields(l);
            // Each line is counted under its class: tsip alone, gga by quality, rmc by status.
            // operator[] adds an empty quality for tsip lines, which then pass the first-fix test.
            const std::string key = f["kind"] == "tsip" ? "tsip"
                                    : f["kind"] == "gga" ? "gga quality=" + f["quality"]
                                                         : "rmc status=" + f["status"];
            ++counts[key];
            if (first.empty() && f["kind"] != "rmc" && f["quality"] != "0" && f["quality"] != "50")
                first = l;
        }
        EXPECT_EQ(counts, c.counts) << c.file;
        EXPECT_EQ(first, c.firstFix) << c.file;
    }
}

TEST(GpsProcess, Coords)
{
    // With a centre the output is six "key: value" lines; without one it is only the three UTM
    // lines.
    ProcessResult r = runShell(bin("delva") + " coords 60.5 5 112.5 --centre 60.4 4.9 100");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 6u);
    const char* keys[] = {"utm_zone: ", "utm_northing: ", "utm_easting: ", "north: ", "east: ", "height: "};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.lines[std::size_t(i)].rfind(keys[i], 0), 0u) << r.lines[std::size_t(i)];
    EXPECT_EQ(r.lines[0], "utm_zone: 32V");
    // GeoConvert: 32n 280356.453 6713774.225.
    EXPECT_NEAR(std::stod(r.lines[1].substr(14)), 6713774.225, 0.005);
    EXPECT_NEAR(std::stod(r.lines[2].substr(13)), 280356.453, 0.005);
    // 0.1 degree of latitude is about 11140 m north. The height is 112.5 - 100 = 12.5, printed
    // with three decimals.
    EXPECT_NEAR(std::stod(r.lines[3].substr(7)), 11140.0, 15.0); // 0.1 degree north
    EXPECT_EQ(r.lines[5], "height: 12.500");

    r = runShell(bin("delva") + " coords -33.9 18.4");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], "utm_zone: 34H");
    EXPECT_GT(std::stod(r.lines[1].substr(14)), 6000000.0);

    // Each bad input exits 2: no values or one value, four values, a non-number, a centre missing
    // its altitude, NaN, a latitude beyond 90, a longitude beyond ±180, and a centre longitude of
    // -181.
    for (const char* bad : {"", "91 0", "1", "1 2 3 4", "x 2", "1 2 --centre 1 2", "nan 3", "10 -190", "10 180.5",
                            "1 2 --centre 1 -181 0"})
        EXPECT_EQ(runShell(bin("delva") + " coords " + bad).status, 2) << bad;
    // The edges themselves are positions.
    r = runShell(bin("delva") + " coords 10 -180");
    ASSERT_EQ(r.status, 0);
    // -180 is accepted and wraps into zone 1, band P at 10 N.
    EXPECT_EQ(r.lines[0], "utm_zone: 1P");
}

// A whole profile with the built-in control unit while the emulator feeds
// the GPS: traces carry positions, the profile gets its .cor file.
TEST(GpsProcess, AcquireStoresGpsPositionsPerTrace)
{
    delva::test::TempDir dir;
    {
        std::ofstream c(dir / "gps_local.csc");
        c << "GPS: Center of the Local Coordinate System\n59.90000000000 10.75000000000 100.00000000000";
    }
    // The emulator stands still 0.0001 degree north and 0.0002 degree east of the centre written
    // above, 1.5 m higher.
    Sim sim("--rate 20 --count 100000 --speed 0 --start 59.9001 10.7502 101.5");
    ASSERT_FALSE(sim.path().empty());
    const ProcessResult r = runShell(bin("delva") + " acquire --simulator --trigger time --traces 150 --project " +
                                dir.path().string() + " --gps " + sim.path() + " --name Profile_000");
    std::string all;
    for (const auto& l : r.lines)
        all += l + "\n";
    ASSERT_EQ(r.status, 0) << all;
    EXPECT_NE(all.find("traces: 150"), std::string::npos) << all;

    // Every .cor line: a fix of quality 4 at the emulator's position.
    std::ifstream cor(dir / "Profile_000.cor", std::ios::binary);
    // The file is opened in binary, so the CR of each CR LF line end stays and can be checked.
    ASSERT_TRUE(cor) << all;
    std::string line;
    int lines = 0, traced = 0;
    while (std::getline(cor, line)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        std::istringstream in(line);
        int trace = 0, quality = 0;
        std::string date, time, ns, ew, unit;
        double lat = 0, lon = 0, alt = 0;
        ASSERT_TRUE(in >> trace >> date >> time >> lat >> ns >> lon >> ew >> alt >> unit >> quality) << line;
        EXPECT_NEAR(lat, 59.9001, 1e-9);
        EXPECT_NEAR(lon, 10.7502, 1e-9);
        EXPECT_EQ(ns + ew + unit, "NEM");
        EXPECT_EQ(quality, 4);
        ++lines;
        // traced counts the lines whose trace number is above zero.
        traced += trace > 0 ? 1 : 0;
    }
    EXPECT_GT(traced, 0);

    // The position file holds those trace positions in metres from the centre.
    ProfilePositions positions;
    ASSERT_EQ(positions.ReadPositionFile((dir / "Profile_000").string()), 0);
    ASSERT_FALSE(positions.positions.empty());
    for (const auto& p : positions.positions) {
        // Trace numbers count received traces, which run on past --traces
        // while the stop position is read.
        EXPECT_GT(p.traceNumber, 0);
        EXPECT_NEAR(p.north, 11.14, 0.05); // 0.0001 degree at 59.9 N
        EXPECT_NEAR(p.east, 11.2, 0.2);    // 0.0002 degree
        EXPECT_NEAR(p.height, 1.5, 1e-9);
        EXPECT_EQ(p.fixQuality, 4);
    }
    // The summary and the QC record count them.
    EXPECT_NE(all.find("gps_fixes: " + std::to_string(positions.positions.size()) + "\n"), std::string::npos) << all;
    QcRecord record;
    std::string error;
    ASSERT_TRUE(readQcRecord((dir / "Profile_000.qc.json").string(), record, error)) << error;
    // The QC record counts the same positions as the position file.
    EXPECT_EQ(record.positions, positions.positions.size());
    EXPECT_EQ(record.gpsQuality, (std::map<std::string, double>{{"rtk_fixed", 1.0}}));
}


// The whole file as bytes; a missing file reads as empty.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of the centre table: the run's options, the expected status, a piece of its output and a
// piece of the centre file afterwards.
struct CentreRow {
    const char* name;
    const char* stored;  // gps_local.csc before the run, null: none
    const char* options; // after --gps PTY
    int status;
    const char* said;    // a part of the output
    const char* file;    // a part of gps_local.csc afterwards, null: no file
};

// Parameterised over CentreRow, with one delva acquire run of 20 traces per row.
class AcquireCentre : public ::testing::TestWithParam<CentreRow> {};

// The local coordinate centre of a command-line GPS profile: given, taken from
// the first fix, or already stored; never silently replaced.
TEST_P(AcquireCentre, IsGivenTakenHereOrRefused)
{
    const CentreRow& row = GetParam();
    delva::test::TempDir dir;
    const fs::path file = dir / "gps_local.csc";
    // A stored centre is written under the file's header line before the run.
    if (row.stored)
        std::ofstream(file) << "GPS: Center of the Local Coordinate System\n" << row.stored;
    Sim sim("--rate 20 --count 100000 --speed 0 --start 59.9001 10.7502 101.5");
    ASSERT_FALSE(sim.path().empty());
    const ProcessResult r = runShell(bin("delva") + " acquire --simulator --trigger time --traces 20 --project " +
                                dir.path().string() + " --gps " + sim.path() + " --name Profile_000 " + row.options);
    const std::string all = joined(r);
    EXPECT_EQ(r.status, row.status) << all;
    EXPECT_NE(all.find(row.said), std::string::npos) << all;
    // A null file means no centre file may exist after the run. Otherwise the file must contain
    // the given text: a newline, then the three values with 11 decimals.
    if (row.file)
        EXPECT_NE(readAll(file).find(row.file), std::string::npos) << readAll(file);
    else
        EXPECT_FALSE(fs::exists(file));
    // The coordinate file is made only when the run exits with status 0.
    EXPECT_EQ(fs::exists(dir / "Profile_000.cor"), row.status == 0) << all;
}

// The rows cover no centre at all (status 1), a given centre, one taken from the first fix, a
// stored one kept, a matching one accepted and a different one refused with the stored values left
// in place. Three malformed --centre options (status 2) leave no file. The name lambda makes each
// row's name the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, AcquireCentre,
    ::testing::Values(
        CentreRow{"NoneNamesBothOptions", nullptr, "", 1,
                  "Give it with --centre LAT LON ALT, or take the first GPS fix with --centre here.", nullptr},
        CentreRow{"Given", nullptr, "--centre 59.9 10.75 100", 0,
                  "local coordinate centre 59.90000000000 10.75000000000 100.00000000000, stored in",
                  "\n59.90000000000 10.75000000000 100.00000000000"},
        CentreRow{"Here", nullptr, "--centre here", 0,
                  "local coordinate centre 59.90010000000 10.75020000000 101.50000000000 taken from the first GPS fix",
                  "\n59.90010000000 10.75020000000 101.50000000000"},
        CentreRow{"HereKeepsTheStoredCentre", "59.90000000000 10.75000000000 100.00000000000", "--centre here", 0,
                  "already stored in", "\n59.90000000000 10.75000000000 100.00000000000"},
        CentreRow{"SameAsStored", "59.90000000000 10.75000000000 100.00000000000", "--centre 59.9 10.75 100", 0,
                  "already stored in", "\n59.90000000000 10.75000000000 100.00000000000"},
        CentreRow{"DifferentFromStoredIsRefused", "59.90000000000 10.75000000000 100.00000000000",
                  "--centre 60 11 100", 1, "a project keeps its centre",
                  "\n59.90000000000 10.75000000000 100.00000000000"},
        CentreRow{"OutOfRange", nullptr, "--centre 91 0 0", 2, "--centre takes LAT LON ALT", nullptr},
        CentreRow{"NotANumber", nullptr, "--centre 59,9 10 100", 2, "--centre takes LAT LON ALT", nullptr},
        CentreRow{"MissingValue", nullptr, "--centre 59.9 10", 2, "--centre takes LAT LON ALT", nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(GpsProcess, CentreWithoutGpsIsABadOption)
{
    delva::test::TempDir dir;
    // --centre without --gps is an option error, status 2.
    const ProcessResult r = runShell(bin("delva") + " acquire --simulator --trigger time --traces 5 --project " +
                                dir.path().string() + " --centre 59.9 10.75 100");
    EXPECT_EQ(r.status, 2) << joined(r);
    EXPECT_NE(joined(r).find("--centre needs GPS positioning"), std::string::npos) << joined(r);
}

// The README's example, from a settings folder the program has never seen:
// the emulator standing still, the built-in unit, its wheel.
TEST(GpsProcess, ReadmeExampleFromFreshSettings)
{
    // The program's settings folder under XDG_DATA_HOME is removed, so the run starts from
    // never-calibrated settings.
    fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "DELVASoft");
    delva::test::TempDir dir;
    Sim sim("--rate 5 --speed 0 --start 59.9001 10.7502 101.5");
    ASSERT_FALSE(sim.path().empty());
    const ProcessResult r = runShell(bin("delva") + " acquire --simulator --gps " + sim.path() +
                                " --centre here --seconds 4 --project " + dir.path().string());
    const std::string all = joined(r);
    ASSERT_EQ(r.status, 0) << all;
    const auto at = all.find("profile: ");
    ASSERT_NE(at, std::string::npos) << all;
    // The profile path is the rest of the "profile: " line, 9 characters in. Its .cor file and
    // channel 0 .rad header are read below.
    const std::string profile = all.substr(at + 9, all.find('\n', at) - at - 9);
    EXPECT_NE(all.find("taken from the first GPS fix"), std::string::npos) << all;
    EXPECT_NE(all.find("Built-in simulator with never-calibrated settings"), std::string::npos) << all;
    EXPECT_TRUE(fs::exists(dir / "gps_local.csc"));
    EXPECT_GT(fs::file_size(profile + ".cor"), 0u) << all;
    const std::string header = readAll(profile + "_A000.rad");
    // The header line ends with CR LF and gives the distance interval with six decimals.
    EXPECT_NE(header.find("DISTANCE INTERVAL: 0.050000\r\n"), std::string::npos) << header;
}

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `delva acquire` as a child the test can signal; its output goes to files.
class Acquire {
public:
    // fork, then in the child run a shell whose command itself starts with exec. The shell is
    // thereby replaced by delva, so signals sent to m_pid reach delva. Standard output and error
    // go to two files the test polls. _exit(127) ends the child at once if execl fails.
    Acquire(const fs::path& dir, const std::string& args) : m_out(dir / "out.txt"), m_err(dir / "err.txt")
    {
        m_pid = fork();
        if (m_pid == 0) {
            const std::string cmd = "exec " + bin("delva") + " acquire " + args + " >" + m_out.string() + " 2>" +
                                    m_err.string();
            execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
            _exit(127);
        }
    }
    // Kills and reaps a child that is still running, so no process outlives the test.
    ~Acquire()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Sends signal s to the child.
    void signal(int s) { ::kill(m_pid, s); }
    // True once standard error holds `text` (within `seconds`).
    bool waitFor(const std::string& text, int seconds)
    {
        // Polls every 50 ms, 20 times per second. Once the child has exited, the file is checked
        // one last time, since the text may have come just before the exit.
        for (int i = 0; i < seconds * 20; ++i) {
            if (err().find(text) != std::string::npos)
                return true;
            if (exited())
                return err().find(text) != std::string::npos;
            usleep(50000);
        }
        return false;
    }
    // The exit status, or -1 when it is still running after `seconds` (it is
    // then killed).
    int finish(int seconds)
    {
        // Waits up to the given seconds for the exit, polling every 50 ms. A child still running
        // then is killed, reaped and reported as -1.
        for (int i = 0; i < seconds * 20 && !exited(); ++i)
            usleep(50000);
        if (!exited()) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
        return m_status;
    }
    std::string out() const { return readText(m_out); }
    std::string err() const { return readText(m_err); }
    // Parses standard output into key and value for each line containing ": ", the summary form of
    // delva acquire. A later key overwrites an earlier one.
    std::map<std::string, std::string> summary() const
    {
        std::map<std::string, std::string> m;
        std::istringstream in(out());
        std::string line;
        while (std::getline(in, line))
            if (const auto c = line.find(": "); c != std::string::npos)
                m[line.substr(0, c)] = line.substr(c + 2);
        return m;
    }

private:
    // Uses a non-blocking waitpid: a child not yet exited gives 0, and exited returns false. On
    // exit the status is the exit code, or 128 plus the signal number for a killed child, and
    // m_pid becomes -1 so the process is never waited for twice.
    bool exited()
    {
        if (m_pid <= 0)
            return true;
        int st = 0;
        if (waitpid(m_pid, &st, WNOHANG) != m_pid)
            return false;
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        m_pid = -1;
        return true;
    }
    fs::path m_out, m_err;
    // m_pid is -1 when no child is left to wait for, and m_status stays -1 until an exit is seen.
    pid_t m_pid = -1;
    int m_status = -1;
};

// Stores the centre 59.9, 10.75, 100 in the project folder, so acquire needs no --centre.
void writeCentre(const fs::path& dir)
{
    std::ofstream c(dir / "gps_local.csc");
    c << "GPS: Center of the Local Coordinate System\n59.90000000000 10.75000000000 100.00000000000";
}

// A header value of channel 0.
double headerValue(const fs::path& dir, const std::string& profile, const std::string& key)
{
    // Header lines look like "KEY:value". The first line starting with the key and a colon gives
    // the value, or -1 when no line does.
    std::istringstream in(readText(dir / (profile + "_A000.rad")));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1));
    return -1;
}

// The scripted stop of a GPS profile: the first signal reads the stop
// position standing still, the last trace gets its position, and the
// summary says how the end was placed.
TEST(GpsProcess, SignalStopsAfterReadingTheStopPosition)
{
    delva::test::TempDir dir;
    writeCentre(dir.path());
    Sim sim("--rate 20 --count 100000 --speed 0 --start 59.9001 10.7502 101.5");
    ASSERT_FALSE(sim.path().empty());
    // There is no --seconds or --traces, so the profile runs until a signal.
    Acquire a(dir.path(), "--simulator --trigger time --name Line --project " + dir.path().string() + " --gps " +
                              sim.path());
    // "measuring Line" on standard error shows that the profile has started. The 0.5 s that
    // follows lets traces and fixes come in.
    ASSERT_TRUE(a.waitFor("measuring Line", 60)) << a.err();
    usleep(500000);
    // SIGINT starts the stop. The stop position is read from the still-running emulator, and the
    // process exits 0.
    a.signal(SIGINT);
    ASSERT_EQ(a.finish(60), 0) << a.err();
    EXPECT_EQ(a.err().find("Could not read proper end-position"), std::string::npos) << a.err();
    EXPECT_NE(a.err().find("Stop Position is being read"), std::string::npos) << a.err();
    EXPECT_EQ(a.summary()["end_position"], "measured") << a.out();

    ProfilePositions positions;
    ASSERT_EQ(positions.ReadPositionFile((dir / "Line").string()), 0);
    ASSERT_FALSE(positions.positions.empty());
    // The last stored position belongs to the trace that the header names as LAST TRACE.
    EXPECT_EQ(positions.positions.back().traceNumber, int(headerValue(dir.path(), "Line", "LAST TRACE")));
}

// A receiver that goes silent keeps the stop waiting: a second signal ends
// the wait as a forced stop.
TEST(GpsProcess, SecondSignalEndsTheStopPositionWait)
{
    delva::test::TempDir dir;
    writeCentre(dir.path());
    Sim sim("--rate 20 --count 100000 --speed 0 --start 59.9001 10.7502 101.5");
    ASSERT_FALSE(sim.path().empty());
    // --end-wait 600 lets the stop wait far longer than the test, so only the second signal can
    // end it.
    Acquire a(dir.path(), "--simulator --trigger time --name Line --end-wait 600 --project " + dir.path().string() +
                              " --gps " + sim.path());
    ASSERT_TRUE(a.waitFor("measuring Line", 60)) << a.err();
    // Silencing the emulator before the first signal means the stop position never comes.
    sim.stop();
    a.signal(SIGTERM);
    ASSERT_TRUE(a.waitFor("Stop Position is being read", 30)) << a.err();
    // A short pause after the wait has begun, before the second SIGTERM.
    usleep(300000);
    a.signal(SIGTERM);
    ASSERT_EQ(a.finish(60), 0) << a.err();
    EXPECT_NE(a.err().find("waiting ended by a signal"), std::string::npos) << a.err();
    // Traces by time measure no distance: the receiver's last position ends
    // it, unless the receiver has been silent too long to give one.
    const std::string end = a.summary()["end_position"];
    EXPECT_TRUE(end == "last-fix" || end == "none") << a.out();
    EXPECT_GT(headerValue(dir.path(), "Line", "LAST TRACE"), 0);
}

// --seconds bounds the profile, not the process: the end wait is bounded and
// what comes while it waits is not kept.
TEST(GpsProcess, SecondsKeepTheirLengthWhenTheStopPositionCannotBeRead)
{
    delva::test::TempDir dir;
    writeCentre(dir.path());
    Sim sim("--rate 20 --count 100000 --speed 0 --start 59.9001 10.7502 101.5");
    ASSERT_FALSE(sim.path().empty());
    // A 2 s profile, then at most 3 s of waiting for a stop position that the silent emulator
    // never sends.
    Acquire a(dir.path(), "--simulator --trigger time --name Line --seconds 2 --end-wait 3 --project " +
                              dir.path().string() + " --gps " + sim.path());
    ASSERT_TRUE(a.waitFor("measuring Line", 60)) << a.err();
    sim.stop();
    ASSERT_EQ(a.finish(60), 0) << a.err();
    // The wait ends with the no-position message after its 3 s.
    EXPECT_NE(a.err().find("no position after 3 s"), std::string::npos) << a.err();
    const std::string end = a.summary()["end_position"];
    EXPECT_TRUE(end == "last-fix" || end == "none") << a.out();
    // LAST TRACE times TIME INTERVAL is the profile's length in seconds.
    const double traces = headerValue(dir.path(), "Line", "LAST TRACE");
    const double interval = headerValue(dir.path(), "Line", "TIME INTERVAL");
    ASSERT_GT(interval, 0);
    EXPECT_GT(traces, 0);
    // Two seconds of traces (one more tenth for the loop that sees the time
    // is up), never the three seconds of the wait on top.
    EXPECT_LE(traces * interval, 2.5) << traces << " traces of " << interval << " s";
}

} // namespace
