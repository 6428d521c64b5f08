// Every kind of file the program writes or reads, under the decimal-comma
// locale a German machine gives the window program: written bytes equal the
// C locale's (dates and times aside), and fixtures read back the same values.
#include "CProfile.h"
#include "ChannelOrderTable.h"
#include "FilterList.h"
#include "CTimeGainFilter.h"
#include "Features.h"
#include "GermanLocale.h"
#include "KGPSData.h"
#include "LocalCentreFile.h"
#include "MapSettings.h"
#include "MarkerFile.h"
#include "MeasureInfoReader.h"
#include "MemorySettingsStore.h"
#include "ParameterFile.h"
#include "ProfilePositions.h"
#include "ProjectFile.h"
#include "SwathTracks.h"
#include "TempDir.h"
#include "TieInPoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using delva::test::GermanLocale;
using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

// Shared parameter set that every sample profile points to; it has static storage, so the pointer
// stays valid after the writer lambda that built the profile has returned.
ParameterSet g_set;

// Builds a fresh profile in the given folder for each write, so the C-locale run and the German
// run start from the same field values; most values carry fractional digits that a decimal comma
// would change.
std::unique_ptr<CProfile> sampleProfile(const fs::path& dir)
{
    auto p = std::make_unique<CProfile>(3, (dir / "Line_004.rd3").string(), 512);
    p->frequencySteps = 10;
    p->systemCalibration = 0.001;
    p->frequency = 10000.0f;
    p->stacks = 4;
    p->interval = 0.05;
    // Ten decimals, so a header format with high precision still shows its decimal point, and any
    // rounding difference between the two locales would show.
    p->wheelCalibration = 123.4567890123;
    p->antennaSeparation = 0.2f;
    p->antennaName = "Ant400";
    p->channels = 12;
    p->configuration = "T3 - R12";
    p->parameterSet = &g_set;
    p->tracesStored = 101;
    return p;
}

// Three rows whose shifts are 0, 0.125, 0.25 and 0, -0.5, -1 for i = 0, 1, 2; these steps are
// exact in binary, so each written value has one exact decimal text.
ChannelOrderTable sampleOrder()
{
    ChannelOrderTable order;
    order.setChannelCount(3);
    for (int i = 0; i < 3; ++i)
        order.rows[i] = {1, "T1R" + std::to_string(i + 1), 0.125f * float(i), -0.5f * float(i), 1};
    return order;
}

// The date and the time of day differ between two writes; nothing else may.
std::string withoutClock(const std::string& text)
{
    // Matches a DATE or TIME key at the start of the text or of a line, up to but not including a
    // CR or LF. The captured newline and key are put back through $1$2, so "TIME:10:11:12\r\n"
    // becomes "TIME:-\r\n".
    static const std::regex clock("(^|\n)(DATE|TIME):[^\r\n]*");
    return std::regex_replace(text, clock, "$1$2:-");
}

// One kind of file: its name for the failure trace, and a function that writes the file into the
// given folder and returns its content; writers that build text directly ignore the folder.
struct Writer {
    const char* kind;
    std::function<std::string(const fs::path&)> write; // the file's bytes
};

// Built once. Every write function must give the same result when called again with a new empty
// folder, since the test calls each one twice.
const std::vector<Writer>& writers()
{
    static const std::vector<Writer> w = {
        {"profile header (.rad)",
         [](const fs::path& d) {
             auto p = sampleProfile(d);
             // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions
             // returning void, and these lambdas return the file's text.
             EXPECT_EQ(p->WriteHeader(HeaderPerChannel), 0);
             return readFileBytes(p->radPath);
         }},
        {"combined header",
         [](const fs::path& d) {
             const ChannelOrderTable order = sampleOrder();
             auto p = sampleProfile(d);
             EXPECT_EQ(p->WriteHeader(HeaderCombined, &order), 0);
             return readFileBytes(p->radPath);
         }},
        {"header after the trace count is repaired",
         [](const fs::path& d) {
             auto p = sampleProfile(d);
             // A stored count of 0 against a data file of 7 * 512 * 2 zero bytes gives
             // RepairTraceCount a mismatch to report, so its result must not be empty. The header
             // bytes compared are the ones left after the repair, so the count it writes is
             // checked in both locales.
             p->tracesStored = 0;
             EXPECT_EQ(p->WriteHeader(HeaderPerChannel), 0);
             writeFileBytes(p->rd3Path, std::string(7 * 512 * 2, '\0'));
             EXPECT_EQ(p->OpenDataFile(), 0);
             EXPECT_FALSE(p->RepairTraceCount().empty());
             p->CloseDataFile();
             return readFileBytes(p->radPath);
         }},
        {"position export (.pos)",
         [](const fs::path& d) {
             ProfilePositions pp;
             pp.tieInGroup = 2;
             // Coordinates are sums of powers of two, so each has an exact decimal form and both
             // locales must print the same digits.
             pp.positions = {{1, 5000.25, -300.5, 12.75}, {11, 5001.125, -300.375, 12.5}, {21, 5002.0, -300.25, 12.25}};
             double interval = 0.1;
             // The file name comes from the line name and tie-in group 2, and the test reads it
             // back as Line_004_G02.pos.
             EXPECT_GT(pp.ExportPositions(d.string(), "Line_004", interval, 21), -1000.0);
             return readFileBytes(d / "Line_004_G02.pos");
         }},
        {"tie-in points",
         [](const fs::path&) {
             // Value-initialised, so every row other than 0 and 3 stays zero and is written as
             // well.
             std::array<TieInRow, TieInLogic::kRows> rows{};
             rows[0] = {1, 10.5, -2.25, 0.125};
             rows[3] = {7, 1234.0625, 5.5, -0.75};
             return tieInFileText(rows);
         }},
        {"point features",
         [](const fs::path&) { return pointsFileText({{3, {1.5f, -2.25f, 0.125f}}, {4, {10.0f, 0.5f, 3.75f}}}); }},
        {"line features",
         [](const fs::path&) {
             return linesFileText({{5, {{0.0f, 0.0f, 1.5f}, {0.25f, 0.5f, 1.5f}, {2.75f, 1.0f, 1.25f}}}});
         }},
        {"GPS positions (.cor, .fri, .utm)",
         [](const fs::path&) {
             GpsState s;
             s.latitude = 52.123456789;
             s.longitude = -13.5;
             s.altitude = 41.25;
             s.fixQuality = 4;
             std::string out;
             // The same state is formatted once in each of the three formats and the lines are
             // joined with newlines; the date is passed in, so no clock reaches these lines.
             for (int f : {KGPSData::Cor, KGPSData::Fri, KGPSData::Utm})
                 out += KGPSData::FormatLine(f, 17, s, "2026-12-17") + "\n";
             return out;
         }},
        {"local coordinate centre (gps_local.csc)",
         [](const fs::path&) { return localcentre::Format({52.5, 13.25, 34.125}); }},
        {"channel order (.cfb)",
         [](const fs::path& d) {
             const ChannelOrderTable order = sampleOrder();
             EXPECT_TRUE(order.SaveOrder(d / "o.cfb"));
             return readFileBytes(d / "o.cfb");
         }},
        {"filter definitions (.fdf)",
         [](const fs::path& d) {
             // The fixture is loaded and then saved again. A reader that stopped at the point
             // under the German locale would lose 0.75's fraction, and the saved bytes would then
             // differ from the C run's.
             writeFileBytes(d / "in.fdf", "FILTER:2\r\nSTART:3\r\nLINEAR:0.75\r\nEXPONENT:1.5\r\n");
             FilterList list;
             EXPECT_TRUE(list.Load((d / "in.fdf").string()));
             EXPECT_TRUE(list.Save((d / "out.fdf").string()));
             return readFileBytes(d / "out.fdf");
         }},
        {"map settings",
         [](const fs::path&) {
             // The settings go into an in-memory store, and the three stored strings are joined
             // with spaces into the compared text.
             MemorySettingsStore store;
             MapSettings m;
             m.zoom = 12.5;
             m.longitude = 13.375;
             m.latitude = 52.5;
             m.write(store);
             return store.getString("General", "ZoomS", "") + " " + store.getString("General", "LastLongitude", "") +
                    " " + store.getString("General", "LastLatitude", "");
         }},
    };
    return w;
}

} // namespace

// For each writer, writes once in the C locale and once under GermanLocale into separate folders,
// removes the clock lines from both, and requires identical text.
TEST(FileLocale, WrittenFilesAreTheCLocalesBytes)
{
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.kind);
        // Separate folders, so the German run cannot read back a file the C run left behind, such
        // as the repaired data file or the filter fixture.
        TempDir c, g;
        const std::string inC = withoutClock(w.write(c.path()));
        // A row without a decimal point would test nothing.
        EXPECT_TRUE(std::regex_search(inC, std::regex("[0-9]\\.[0-9]"))) << inC;
        std::string inGerman;
        {
            // The enclosing block ends the GermanLocale object before the comparison and before
            // the next writer's C-locale run.
            GermanLocale de;
            // A missing German locale stops the whole test instead of comparing two C-locale runs,
            // which would pass without testing anything.
            ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
            inGerman = withoutClock(w.write(g.path()));
        }
        EXPECT_EQ(inGerman, inC);
    }
}

namespace {

// One file kind read under the German locale: a function that writes its fixture into the folder,
// parses it, and returns the parsed numbers in a fixed order, plus the values expected in that
// order. An empty result marks a failed read and shows up as a size mismatch.
struct Reader {
    const char* kind;
    std::function<std::vector<double>(const fs::path&)> read; // reads a fixture, gives the values
    std::vector<double> want;
};

const std::vector<Reader>& readers()
{
    static const std::vector<Reader> r = {
        {"profile header (.rad)",
         [](const fs::path& d) -> std::vector<double> {
             // Header fixture with CRLF lines, values padded with leading spaces, and six to ten
             // decimals; each fraction must survive into the compared fields.
             writeFileBytes(d / "P_A000.rad", "SAMPLES:512\r\nFREQUENCY:10000.500000\r\nFREQUENCY STEPS:10\r\n"
                                              "DISTANCE FLAG:1\r\nTIME FLAG:0\r\nTIME INTERVAL: 0.000000\r\n"
                                              "DISTANCE INTERVAL: 0.025000\r\nANTENNA SEPARATION: 0.200000\r\n"
                                              "TIMEWINDOW:51.200000\r\nLAST TRACE:9\r\nSTOP POSITION:  0.200000\r\n"
                                              "SYSTEM CALIBRATION:0.0010000000\r\n"
                                              "WHEEL CALIBRATION:123.4567890123\r\n");
             CProfile p(0, (d / "P.rd3").string(), 0);
             if (p.ReadHeader() != 0)
                 return {};
             // The last trace is an integer and is compared as a double like the rest.
             return {p.frequency, p.interval, p.antennaSeparation, p.systemCalibration, p.wheelCalibration,
                     double(p.headerLastTrace)};
         },
         {10000.5, 0.025, 0.2, 0.001, 123.4567890123, 9}},
        {"profile header as the filters read it",
         [](const fs::path& d) -> std::vector<double> {
             writeFileBytes(d / "h.rad", "SAMPLES:512\r\nFREQUENCY:1000.500000\r\nFREQUENCY STEPS:20\r\n"
                                         "DISTANCE FLAG:1\r\nTIME FLAG:0\r\nTIME INTERVAL: 0.000000\r\n"
                                         "DISTANCE INTERVAL: 0.025000\r\nANTENNA SEPARATION: 0.200000\r\n"
                                         "LAST TRACE:9\r\n");
             MeasureInfo mi{};
             if (!ReadMeasureInfo(mi, (d / "h.rad").string()))
                 return {};
             return {mi.frequency, mi.interval, mi.antennaSeparation};
         },
         {1000.5, 0.025, 0.2}},
        {"markers (.mrk)",
         [](const fs::path& d) -> std::vector<double> {
             // Fixed-width rows whose first and third columns are read back as trace and type,
             // giving 12, 3, 1500, 9.
             writeFileBytes(d / "m.mrk", "     12          0    3\r\n   1500          0    9\r\n");
             MarkerFile m;
             if (m.ReadMarkerFile((d / "m.mrk").string()) != 0)
                 return {};
             std::vector<double> v;
             for (const auto& k : m.markers())
                 v.insert(v.end(), {double(k.trace), double(k.type)});
             return v;
         },
         {12, 3, 1500, 9}},
        {"positions (.pss)",
         [](const fs::path& d) -> std::vector<double> {
             // Three comment lines starting with #, then one row of trace, north, east and height,
             // followed by two times and a number that are not compared; the reader is given the
             // path without its extension.
             writeFileBytes(d / "L.pss", "#Positions of L\r\n#TS Position: 1\r\n#TraceN North East Height\r\n"
                                         "25 5001.125 -301.5 12.75 10:11:14.001 10:11:15 5\r\n");
             ProfilePositions pp;
             if (pp.ReadLegacyPositions((d / "L").string()) != 0 || pp.positions.size() != 1)
                 return {};
             const auto& p = pp.positions[0];
             return {double(p.traceNumber), p.north, p.east, p.height};
         },
         {25, 5001.125, -301.5, 12.75}},
        {"GPS positions (.cor) as the map reads them",
         [](const fs::path& d) -> std::vector<double> {
             // Tab-separated row with hemisphere letters; the W after 13.5 must come back as
             // longitude -13.5, the value the GPS writer above started from.
             writeFileBytes(d / "P_000.cor", "17\t2026-12-17\t10:11:12\t52.12345678900\tN\t13.50000000000\tW\t41.25\tM\t4\r\n");
             std::vector<double> v;
             for (const auto& g : swathtracks::readCorFile(d / "P_000.cor").points)
                 v.insert(v.end(), {g.lat, g.lon});
             return v;
         },
         {52.123456789, -13.5}},
        {"point features",
         [](const fs::path&) -> std::vector<double> {
             std::vector<double> v;
             // Points and lines are parsed from text in memory, so no folder is used.
             for (const auto& f : parsePointsFile("UNITS:m\r\nFCODE=3\r\n1.500000 -2.250000 0.125000\r\n"))
                 v.insert(v.end(), {double(f.code), f.p.x, f.p.y, f.p.z});
             return v;
         },
         {3, 1.5, -2.25, 0.125}},
        {"line features",
         [](const fs::path&) -> std::vector<double> {
             std::vector<double> v;
             for (const auto& l : parseLinesFile("UNITS:m\r\nFCODE=5\r\n0.250000 0.500000 1.500000\r\n2.750000 1.000000 1.250000\r\n"))
                 for (const auto& p : l.points)
                     v.insert(v.end(), {p.x, p.y, p.z});
             return v;
         },
         {0.25, 0.5, 1.5, 2.75, 1.0, 1.25}},
        {"local coordinate centre (gps_local.csc)",
         [](const fs::path& d) -> std::vector<double> {
             // A title line, then latitude, longitude and altitude, with no final newline.
             writeFileBytes(d / "gps_local.csc",
                            "GPS: Center of the Local Coordinate System\n52.50000000000 13.25000000000 34.12500000000");
             LocalCentre c;
             if (!localcentre::Read((d / "gps_local.csc").string(), c))
                 return {};
             return {c.latitude, c.longitude, c.altitude};
         },
         {52.5, 13.25, 34.125}},
        {"channel order (.cfb)",
         [](const fs::path& d) -> std::vector<double> {
             writeFileBytes(d / "o.cfb", "1 T1R1 0.125000 -0.500000 1\r\n2 T1R2 1.750000 0.250000 1\r\n");
             ChannelOrderTable o;
             // The table is sized to the fixture's two rows before loading.
             o.setChannelCount(2);
             if (!o.LoadOrder(d / "o.cfb"))
                 return {};
             return {o.rows[0].xShift, o.rows[0].yShift, o.rows[1].xShift, o.rows[1].yShift};
         },
         {0.125, -0.5, 1.75, 0.25}},
        {"filter definitions (.fdf)",
         [](const fs::path& d) -> std::vector<double> {
             writeFileBytes(d / "in.fdf", "FILTER:2\r\nSTART:3\r\nLINEAR:0.75\r\nEXPONENT:1.5\r\n");
             FilterList list;
             if (!list.Load((d / "in.fdf").string()) || list.filters.size() != 1)
                 return {};
             // The fixture's single filter must come back as a CTimeGainFilter; any other type or
             // filter count returns no values.
             const auto* t = dynamic_cast<const CTimeGainFilter*>(list.filters[0].get());
             if (!t)
                 return {};
             return {double(t->start), t->linear, t->exponent};
         },
         {3, 0.75, 1.5}},
        {"project (.delva)",
         [](const fs::path& d) -> std::vector<double> {
             // There is no fraction here: the count of swath names under SWATHS, which is 2,
             // checks that the project reader still parses under the German locale.
             writeFileBytes(d / "L.delva", "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\nL_000\r\nL_001\r\n");
             ProjectFile pf;
             if (pf.ReadProject((d / "L.delva").string()) != 0)
                 return {};
             return {double(pf.swathCount)};
         },
         {2}},
        {"map settings",
         [](const fs::path&) -> std::vector<double> {
             MemorySettingsStore store;
             // Strings stored as a C-locale write would store them, with points.
             store.setString("General", "ZoomS", "12.500000");
             store.setString("General", "LastLongitude", "13.375000");
             store.setString("General", "LastLatitude", "52.500000");
             MapSettings m;
             m.read(store);
             return {m.zoom, m.longitude, m.latitude};
         },
         {12.5, 13.375, 52.5}},
    };
    return r;
}

} // namespace

// One GermanLocale covers every reader. Each result must have the expected length, and each value
// must lie within 1e-6 * (1 + |want|), for example about 0.01 for 10000.5; this also lets float
// fields such as the antenna separation pass.
TEST(FileLocale, ReadersParsePointsUnderAGermanLocale)
{
    GermanLocale de;
    ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
    for (const auto& r : readers()) {
        SCOPED_TRACE(r.kind);
        TempDir d;
        const std::vector<double> got = r.read(d.path());
        EXPECT_EQ(got.size(), r.want.size());
        // The size condition ends the loop when the lengths differ, so a failed read never indexes
        // past the shorter vector.
        for (std::size_t i = 0; got.size() == r.want.size() && i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.want[i], 1e-6 * (1 + std::abs(r.want[i]))) << "value " << i;
    }
}
