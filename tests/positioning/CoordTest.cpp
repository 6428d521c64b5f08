/*
 * Unit tests for the positioning code: the tangent-plane conversion between degrees and metres
 * around a centre, UTM zones and coordinates (checked against GeographicLib's GeoConvert when it
 * is installed), the per-trace position logic of KGPSData, the local centre file, the start checks
 * of GpsPositionSource and how PositioningSystem applies its settings. KRig wires a GpsShared, a
 * KGPSData, a ProfilePositions list and a QueuedPoster together. Its fix() plays the reader thread
 * by writing a GGA state under the shared lock, and Write, GetLocal and requestPosition then
 * consume that state. Most tests work in a fresh TempDir, so the files they open and read back
 * start empty.
 */
#include "Geodesy.h"
#include "GpsPositionSource.h"
#include "GpsState.h"
#include "KGPSData.h"
#include "LocalCentreFile.h"
#include "PositioningSystem.h"
#include "ProfilePositions.h"
#include "Pty.h"
#include "TempDir.h"
#include "ThreadMessages.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

// At latitude 59 a step of 0.001 degree is about 111.40 m north but only 57.48 m east, because the
// parallel's radius shrinks with the cosine of the latitude (cos 59 is about 0.515). A pure north
// step must give exactly zero east, and a pure east step exactly zero north.
TEST(LocalOffsets, TangentPlaneAtTheCentre)
{
    const geo::Offsets n = geo::LocalOffsets(59.0, 0.001, 0.0);
    EXPECT_NEAR(n.north, 111.40, 0.01);
    EXPECT_EQ(n.east, 0.0);
    const geo::Offsets e = geo::LocalOffsets(59.0, 0.0, 0.001);
    EXPECT_NEAR(e.east, 57.48, 0.01);
    EXPECT_EQ(e.north, 0.0);
    // South and west are negative; the radii do not depend on the sign.
    const geo::Offsets sw = geo::LocalOffsets(-59.0, -0.001, -0.001);
    EXPECT_NEAR(sw.north, -111.40, 0.01);
    EXPECT_NEAR(sw.east, -57.48, 0.01);
}

// FromLocalOffsets must invert LocalOffsets. Metres turned into degrees and back should match to a
// micrometre at a northern, a southern and a near-equator centre, with longitude 10 as the
// reference meridian.
TEST(LocalOffsets, BackToDegrees)
{
    for (const double lat0 : {59.0, -33.9, 0.5}) {
        const geo::Degrees d = geo::FromLocalOffsets(lat0, 10.0, 111.40, -57.48);
        const geo::Offsets o = geo::LocalOffsets(lat0, d.lat - lat0, d.lon - 10.0);
        EXPECT_NEAR(o.north, 111.40, 1e-6) << lat0;
        EXPECT_NEAR(o.east, -57.48, 1e-6) << lat0;
    }
}

// The table covers the widened zone 32V (56 N 3 E is 32V while 55.999 N stays 31U, and 64 N is
// band W and so back in 31) and the Svalbard zones 31X, 33X, 35X and 37X with their edges at 9 E
// and 33 E. Band X starts at 72, so 71.99 N 40 E is the ordinary 37W. North of 84 and south of -80
// the letter is Z, and -0.000001 falls in band M. Longitudes 180, -180 and 540.5 all land in zone
// 1 after wrapping.
TEST(Utm, ZonesLettersAndExceptions)
{
    struct Case {
        double lat, lon;
        const char* zone;
    } cases[] = {
        {60.5, 5, "32V"},   {75, 10, "33X"},       {-33.9, 18.4, "34H"}, {85, 10, "32Z"},
        {56, 3, "32V"},     {55.999, 3, "31U"},    {64, 5, "31W"},       {72, 8.99, "31X"},
        {72, 9, "33X"},     {83.9, 32.99, "35X"},  {83.9, 33, "37X"},    {71.99, 40, "37W"},
        {0, 0, "31N"},      {-0.000001, 0, "31M"}, {-80, 0, "31C"},      {-80.01, 0, "31Z"},
        {0, 180, "1N"},     {0, -180, "1N"},       {0, 540.5, "1N"},     {10, 6, "32P"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(geo::ToUtm(c.lat, c.lon).zoneText, c.zone) << c.lat << " " << c.lon;
    // Southern northings carry the 10,000,000 m false northing, so -33.9 gives roughly 6.25
    // million and 33.9 N roughly 3.75 million, with 6,000,000 between them.
    EXPECT_GT(geo::ToUtm(-33.9, 18.4).northing, 6000000.0);
    EXPECT_LT(geo::ToUtm(33.9, 18.4).northing, 6000000.0);
}

// The same points through GeographicLib's GeoConvert. The series of the
// program stays within a few millimetres of GeoConvert's exact projection
// inside a normal zone and within centimetres on the widened Svalbard zones.
TEST(Utm, AgreesWithGeoConvert)
{
    // std::system returns non-zero when the shell cannot run GeoConvert, and the test is then
    // skipped rather than failed.
    if (std::system("GeoConvert --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GeoConvert (Debian geographiclib-tools) is not installed";
    // tol is in metres. Most cases get 0.005 m. The cases at 72 N 20.99 E and 83.9 N 32.99 E lie
    // in the widened zones 33X and 35X, about 6 degrees from their central meridians, and get 0.05
    // m.
    struct Case {
        double lat, lon, tol;
    } cases[] = {
        {48.1173, 11.5166667, 0.005}, {60.5, 5, 0.005},       {75, 10, 0.005},       {-33.9, 18.4, 0.005},
        {0, -177, 0.005},             {-79.9, 0.000001, 0.005}, {72, 20.99, 0.05},   {83.9, 32.99, 0.05},
        {56, 3, 0.005},               {63.99, 11.99, 0.005},  {-0.000001, 179.99, 0.005}, {71.9, 40, 0.005},
        {10, 5.9999999, 0.005},       {10, 6, 0.005},         {-45, -3, 0.005},      {-27.210866667, 153.052328333, 0.005},
        {41.574965909833, -93.750571901333, 0.005},            {64, 5, 0.005},         {1e-9, 0.5, 0.005},
    };
    // The points reach GeoConvert through files. The input file has one "lat lon" pair per line,
    // and the output has one "zone easting northing" line per point, in the order of cases.
    TempDir dir;
    const fs::path in = dir / "in.txt", out = dir / "out.txt";
    {
        std::ofstream f(in);
        f.setf(std::ios::fixed); // GeoConvert does not read exponents
        // Ten fixed decimals write 1e-9 as 0.0000000010 rather than as an exponent.
        f.precision(10);
        for (const auto& c : cases)
            f << c.lat << " " << c.lon << "\n";
    }
    // -u asks for UTM output, and -p 4 asks for four more decimals than whole metres, which the
    // 0.005 m tolerance needs.
    const std::string cmd = "GeoConvert -u -p 4 <" + in.string() + " >" + out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out);
    for (const auto& c : cases) {
        std::string zone;
        double easting = 0, northing = 0;
        // GeoConvert writes the zone with a hemisphere letter, such as 32n. std::stoi stops at the
        // letter and keeps 32, so only zone numbers are compared.
        ASSERT_TRUE(f >> zone >> easting >> northing);
        const geo::Utm u = geo::ToUtm(c.lat, c.lon);
        EXPECT_EQ(u.zone, std::stoi(zone)) << c.lat << " " << c.lon;
        EXPECT_NEAR(u.easting, easting, c.tol) << c.lat << " " << c.lon;
        EXPECT_NEAR(u.northing, northing, c.tol) << c.lat << " " << c.lon;
    }
}

// Test rig around one KGPSData. shared is declared before data because data is built from it and
// members are initialised in declaration order. positions receives every accepted position, and
// poster queues the messages KGPSData posts, so tests can check both.
struct KRig {
    GpsShared shared;
    KGPSData data{shared};
    ProfilePositions positions;
    QueuedPoster poster;
    KRig()
    {
        data.setPositionWriter(&positions);
        data.setPoster(&poster);
    }
    // A fresh GGA fix as the reader thread publishes it.
    void fix(double lat, double lon, double alt, int q, double north = 0, double east = 0, double height = 0)
    {
        // Sets position, quality, local north/east/height offsets and a fixed GPS time under
        // shared.lock, then marks the fix. Marking stamps shared.fixTime and makes the state new
        // for the next Write or GetLocal.
        std::lock_guard g(shared.lock);
        auto& s = shared.state;
        s.latitude = lat;
        s.longitude = lon;
        s.altitude = alt;
        s.fixQuality = q;
        s.north = north;
        s.east = east;
        s.height = height;
        // The time fields are what the .cor writer prints, as 09:08:07 in CoordinateFileFormats.
        s.gpsHour = 9;
        s.gpsMinute = 8;
        s.gpsSecond = 7;
        shared.markFixLocked();
    }
};

// Write(trace, add, force[, arrival]) has three kinds of result. It returns -2 when no usable new
// position is there and -1 for the first position of a profile. Otherwise it returns the step in
// metres from the previous accepted position, taken from the north and east offsets.
TEST(KGPSData, StepsDistanceAndAcceptance)
{
    TempDir dir;
    KRig r;
    ASSERT_EQ(r.data.Open((dir / "P").string()), 1);
    EXPECT_FLOAT_EQ(r.data.Write(1, true, false), -2.0f); // nothing new yet
    // The first fix, at north 10 and east 20, is stored for trace 5 as the profile's first point,
    // so there is no distance yet.
    r.fix(59, 10, 100, 4, 10, 20, 1);
    EXPECT_FLOAT_EQ(r.data.Write(5, true, false), -1.0f);
    EXPECT_FLOAT_EQ(r.data.accumulatedDistance(), 0.0f);
    // Trace 6 long before the next fix, trace 7 right after it: the fix is trace 7's.
    const auto t6 = std::chrono::steady_clock::now() - std::chrono::milliseconds(100);
    EXPECT_FLOAT_EQ(r.data.Write(6, true, false, t6), -2.0f); // the fix was taken
    // From (10, 20) to (13, 24) is sqrt(3*3 + 4*4) = 5 m. Trace 7 arrives exactly at fixTime, so
    // the fix is its own, and the 5 m also becomes the running total.
    r.fix(59, 10, 100, 4, 13, 24, 1);
    EXPECT_FLOAT_EQ(r.data.Write(7, true, false, r.shared.fixTime), 5.0f);
    EXPECT_FLOAT_EQ(r.data.accumulatedDistance(), 5.0f);
    ASSERT_EQ(r.positions.positions.size(), 2u);
    EXPECT_EQ(r.positions.positions[1].traceNumber, 7);
    EXPECT_EQ(r.positions.positions[1].north, 13.0);

    // Fix quality 1 with only RTK legal: refused, unless forced.
    r.fix(59, 10, 100, 1, 13, 24, 1);
    // Quality 1 is not legal by default, so trace 8 gets nothing. The same fix published again
    // with force set is stored, at zero distance because it sits where trace 7 was.
    EXPECT_FLOAT_EQ(r.data.Write(8, true, false), -2.0f);
    r.fix(59, 10, 100, 1, 13, 24, 1);
    EXPECT_FLOAT_EQ(r.data.Write(8, true, true), 0.0f);
    // A step without adding to the list does not count.
    r.fix(59, 10, 100, 4, 13, 34, 1);
    // East 24 to 34 is a 10 m step that Write returns. With add false, neither the list nor
    // accumulatedDistance changes: the total stays 5 and the list keeps traces 5, 7 and 8.
    EXPECT_FLOAT_EQ(r.data.Write(-1, false, false), 10.0f);
    EXPECT_FLOAT_EQ(r.data.accumulatedDistance(), 5.0f);
    EXPECT_EQ(r.positions.positions.size(), 3u);

    // Every accepted position posts the fix quality and the distance.
    ThreadMessage m;
    // Four positions were accepted: traces 5, 7 and 8 and the unlisted step. The second message is
    // trace 7's. It has quality 4 in wParam and the distance 5.0 carried as its 32 float bits in
    // lParam, read back with bit_cast.
    int posted = 0;
    while (r.poster.take(m)) {
        EXPECT_EQ(m.id, msg::GpsPosition);
        ++posted;
        if (posted == 2) {
            EXPECT_EQ(m.wParam, 4);
            EXPECT_EQ(std::bit_cast<float>(std::uint32_t(m.lParam)), 5.0f);
        }
    }
    EXPECT_EQ(posted, 4);

    // Open starts a new profile: first point again, distance 0, list emptied.
    ASSERT_EQ(r.data.Open((dir / "Q").string()), 1);
    EXPECT_TRUE(r.positions.positions.empty());
    EXPECT_FLOAT_EQ(r.data.accumulatedDistance(), 0.0f);
    // A fresh fix after Open is the new profile's first point again, hence -1.
    r.fix(59, 10, 100, 4);
    EXPECT_FLOAT_EQ(r.data.Write(1, true, false), -1.0f);
}

// A fix goes to the trace that arrived nearest to it: traces every 100 ms,
// the fix between the previous trace and the one whose arrival takes it.
TEST(KGPSData, AFixGoesToTheTraceThatArrivedNearestToIt)
{
    using ms = std::chrono::milliseconds;
    // Trace 10 arrives at t10 and trace 11 at t10 + 100 ms. A start fix is taken by the trace
    // before the first one checked. Trace 10 (or 9 when gap is 2) then arrives with or without a
    // position of its own. The fix under test, stamped t10 + fixAt, is offered by trace 11's
    // Write. The last stored position must carry east 2 and belong to the expected trace.
    struct Case {
        const char* what;
        int fixAt;          // ms after trace 10 arrived (trace 11 at 100)
        int tenHasOne;      // trace 10 has a position that arrived this many ms before it; -1 none
        bool forced;        // the stop position, asked for again and again
        int gap;            // traces between the two arrivals, 1 normally
        int expected;       // the trace the fix is stored for
    };
    const Case cases[] = {
        {"just after trace 10", 10, -1, false, 1, 10},
        {"nearer trace 10", 45, -1, false, 1, 10},
        {"halfway", 50, -1, false, 1, 11},
        {"nearer trace 11", 70, -1, false, 1, 11},
        {"trace 10 has a nearer position", 10, 1, false, 1, 11},
        {"trace 10's position arrived long before it", 10, 90, false, 1, 10},
        {"forced", 10, -1, true, 1, 11},
        {"trace 10 never arrived", 10, -1, false, 2, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        KRig r;
        ASSERT_EQ(r.data.Open((dir / "P").string()), 1);
        // t10 lies 200 ms in the past, so every stamp used, t10 + 100 ms included, is already
        // behind the clock.
        const auto t10 = std::chrono::steady_clock::now() - ms(200);
        r.fix(59, 10, 100, 4, 1, 1, 0);
        // The start fix is stamped with the arrival of the trace that takes it, so trace 10 cannot
        // claim it.
        r.shared.fixTime = t10 - ms(100);
        // gap 1 gives traces 9, 10 and 11. gap 2 gives 8, 9 and 11, so trace 10 never arrives.
        const int before = 11 - c.gap;
        ASSERT_EQ(r.data.Write(before - 1, true, false, t10 - ms(100)), -1.0f);
        if (c.tenHasOne >= 0)
            r.fix(59, 10, 100, 4, 1, 1.5, 0);
        // With tenHasOne -1 no new fix was published, so this Write finds nothing. Otherwise the
        // fix at east 1.5 is stamped tenHasOne ms before trace 10. A fix 1 ms before trace 10
        // beats one 10 ms after it, so the later fix goes to 11. A fix 90 ms before loses, so
        // trace 10 takes the later fix.
        r.shared.fixTime = t10 - ms(std::max(c.tenHasOne, 0));
        r.data.Write(before, true, false, t10);
        r.fix(59, 10, 100, 4, 1, 2, 0);
        // With fixAt 45 the fix is 45 ms from trace 10 and 55 ms from trace 11, so it goes to 10.
        // At 50 the tie goes to trace 11.
        r.shared.fixTime = t10 + ms(c.fixAt);
        // With forced set, the fix is always stored for 11, the trace asking for it.
        EXPECT_GE(r.data.Write(11, true, c.forced, t10 + ms(100)), 0.0f);
        ASSERT_FALSE(r.positions.positions.empty());
        EXPECT_EQ(r.positions.positions.back().traceNumber, c.expected);
        EXPECT_EQ(r.positions.positions.back().east, 2.0);
    }
}

// A position older than the silence limit is used by nothing: not by a
// trace, not forced at the stop, not for a point.
TEST(KGPSData, APositionFromBeforeTheSilenceIsNeverUsed)
{
    TempDir dir;
    KRig r;
    ASSERT_EQ(r.data.Open((dir / "P").string()), 1);
    r.fix(59, 10, 100, 4, 10, 20, 1);
    {
        std::lock_guard g(r.shared.lock);
        // fixTime is moved back past kGpsSilenceLimit plus a margin, under the lock as the reader
        // thread would do it. The state itself, quality 4 included, stays legal, so only age can
        // cause a refusal.
        r.shared.fixTime -= kGpsSilenceLimit + std::chrono::milliseconds(50);
    }
    KGPSData::Local l;
    EXPECT_FALSE(r.data.GetLocal(l));
    // newPosition is set again by hand so that each Write sees a new position and can refuse it
    // only for its age, forced or not.
    r.shared.newPosition = true;
    EXPECT_FLOAT_EQ(r.data.Write(1, true, false), -2.0f);
    r.shared.newPosition = true;
    EXPECT_FLOAT_EQ(r.data.Write(1, true, true), -2.0f);
    EXPECT_TRUE(r.positions.positions.empty());
    // The same position, fresh, is taken.
    r.fix(59, 10, 100, 4, 10, 20, 1);
    // GetLocal takes this fresh fix's flag, so the fix is published once more for Write, which
    // stores it as the first point.
    EXPECT_TRUE(r.data.GetLocal(l));
    r.fix(59, 10, 100, 4, 10, 20, 1);
    EXPECT_FLOAT_EQ(r.data.Write(1, true, false), -1.0f);
}

TEST(KGPSData, CoordinateFileFormats)
{
    TempDir dir;
    KRig r;
    // A .cor line is tab separated and ends with CR LF. It holds the trace, the local date, the
    // GPS time, latitude and longitude as absolute values with 11 decimals followed by N/S and
    // E/W, altitude with 2 decimals and M, and the quality.
    r.data.setFormat(KGPSData::Cor);
    ASSERT_EQ(r.data.Open((dir / "P").string()), 1);
    r.fix(-12.5, -45.25, 12.345, 4);
    r.data.Write(3, true, false);
    r.fix(0.0, 10, 1, 4); // latitude exactly 0: accepted, not written
    // Write still returns a step: 0 here, because both fixes have the default zero north and east
    // offsets.
    EXPECT_FLOAT_EQ(r.data.Write(4, true, false), 0.0f);
    r.data.Close();
    const std::string cor = readFileBytes(dir / "P.cor");
    char date[16];
    const std::time_t now = std::time(nullptr);
    // The date column is the local calendar date at writing time, so the expected text is built
    // the same way.
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(cor, std::string("3\t") + date + "\t09:08:07\t12.50000000000\tS\t45.25000000000\tW\t12.35\tM\t4\r\n");

    // .fri lines are space separated: the trace, signed degrees with 11 decimals and the height
    // with 2. A one-line header is written at each Open, and Open appends rather than truncates,
    // so two opens give two headers.
    r.data.setFormat(KGPSData::Fri);
    for (int i = 0; i < 2; ++i) { // reopening appends and repeats the header
        ASSERT_EQ(r.data.Open((dir / "P").string()), 1);
        r.fix(59.123456789012, -10.5, 100.127, 4);
        r.data.Write(10 + i, true, false);
        r.data.Close();
    }
    EXPECT_EQ(readFileBytes(dir / "P.fri"), "EU89-Geodetisk,P,G,HE\r\n10 59.12345678901 -10.50000000000 100.13\r\n"
                                            "EU89-Geodetisk,P,G,HE\r\n11 59.12345678901 -10.50000000000 100.13\r\n");

    // A .utm line holds the trace, northing, easting and height with 2 decimals each, then the
    // zone text, tab separated. The expected numbers come from ToUtm itself, so only the layout is
    // checked.
    r.data.setFormat(KGPSData::Utm);
    ASSERT_EQ(r.data.Open((dir / "P").string()), 1);
    r.fix(60.5, 5, 20, 4);
    r.data.Write(2, true, false);
    r.data.Close();
    const geo::Utm u = geo::ToUtm(60.5, 5);
    std::ostringstream want;
    want.setf(std::ios::fixed);
    want.precision(2);
    want << "2\t" << u.northing << "\t" << u.easting << "\t20.00\t32V\r\n";
    EXPECT_EQ(readFileBytes(dir / "P.utm"), want.str());
}

TEST(KGPSData, AFileThatCannotBeOpenedStillAcceptsPositions)
{
    TempDir dir;
    KRig r;
    // Open returns 0 when the file cannot be created, here because the directory "missing" does
    // not exist.
    EXPECT_EQ(r.data.Open((dir / "missing" / "P").string()), 0);
    // The position still goes to the list and a message is still posted; only the file line is
    // lost.
    r.fix(50, 8, 100, 4);
    EXPECT_FLOAT_EQ(r.data.Write(1, true, false), -1.0f);
    EXPECT_EQ(r.positions.positions.size(), 1u);
    ThreadMessage m;
    EXPECT_TRUE(r.poster.take(m));
}

TEST(KGPSData, GetLocalTakesTheNewPositionFlag)
{
    KRig r;
    // With the centre at 59, 10 and 50 m, a fix 0.001 degree north and east of it gives the same
    // 111.40 m and 57.48 m as LocalOffsets. Its height is 55.5 - 50 = 5.5 m.
    r.shared.setCentre({59.0, 10.0, 50.0});
    r.fix(59.001, 10.001, 55.5, 4);
    KGPSData::Local l;
    ASSERT_TRUE(r.data.GetLocal(l));
    EXPECT_NEAR(l.north, 111.40, 0.01);
    EXPECT_NEAR(l.east, 57.48, 0.01);
    EXPECT_DOUBLE_EQ(l.height, 5.5);
    // The flag went with it: the next trace gets no position.
    EXPECT_FLOAT_EQ(r.data.Write(1, true, false), -2.0f);
    // GetLocal returns false for quality 2, however fresh the fix is.
    r.fix(59.001, 10.001, 55.5, 2);
    EXPECT_FALSE(r.data.GetLocal(l));
}

TEST(LocalCentreFile, WrittenOnceReadBack)
{
    TempDir dir;
    // The fresh directory has no centre file yet, so the first Read returns false.
    const std::string path = (dir / localcentre::kFileName).string();
    LocalCentre c;
    EXPECT_FALSE(localcentre::Read(path, c));
    // A centre of 0, 0, 0 leaves no file.
    EXPECT_EQ(localcentre::Create(path, {}), localcentre::CreateResult::NothingToWrite);
    EXPECT_FALSE(fs::exists(path));
    // The file is a header line, then the three values with 11 decimals, space separated, with no
    // newline after the last.
    EXPECT_EQ(localcentre::Create(path, {59.91234567891, -10.75, 123.456}), localcentre::CreateResult::Written);
    EXPECT_EQ(readFileBytes(path),
              "GPS: Center of the Local Coordinate System\n59.91234567891 -10.75000000000 123.45600000000");
    // Never changed by the program afterwards.
    EXPECT_EQ(localcentre::Create(path, {1, 2, 3}), localcentre::CreateResult::AlreadyExists);
    ASSERT_TRUE(localcentre::Read(path, c));
    EXPECT_DOUBLE_EQ(c.latitude, 59.91234567891);
    EXPECT_DOUBLE_EQ(c.longitude, -10.75);
    EXPECT_DOUBLE_EQ(c.altitude, 123.456);
    // A path in a directory that does not exist gives CannotCreate.
    EXPECT_EQ(localcentre::Create((dir / "no" / "x.csc").string(), {1, 2, 3}), localcentre::CreateResult::CannotCreate);
}

TEST(LocalCentreFile, ShortOrBrokenFilesLeaveUnreadValues)
{
    TempDir dir;
    const fs::path p = dir / "gps_local.csc";
    // Read returns true whenever the file opens. It fills latitude, longitude and altitude in that
    // order until a value fails to parse, and the values it does not reach keep what the caller
    // set, here 7, 8 and 9. So "1.5 2.5" sets two values, a non-number first sets none, and CR LF
    // line ends still parse.
    struct Case {
        std::string text;
        double lat, lon, alt;
    } cases[] = {
        {"GPS: Center of the Local Coordinate System\n1.5 2.5", 1.5, 2.5, 9},
        {"GPS: Center of the Local Coordinate System\n", 7, 8, 9},
        {"GPS: Center of the Local Coordinate System\nx 1 2 3", 7, 8, 9},
        {"GPS: Center of the Local Coordinate System\r\n-33.5 18.25 12\r\n", -33.5, 18.25, 12},
        {std::string("\0\xff\x10", 3), 7, 8, 9},
    };
    for (const auto& c : cases) {
        writeFileBytes(p, c.text);
        LocalCentre v{7, 8, 9};
        EXPECT_TRUE(localcentre::Read(p.string(), v));
        EXPECT_EQ(v.latitude, c.lat) << c.text;
        EXPECT_EQ(v.longitude, c.lon) << c.text;
        EXPECT_EQ(v.altitude, c.alt) << c.text;
    }
}

TEST(GpsPositionSource, StartChecksAndReasons)
{
    // With no centre set, readyForStart refuses and fills why with kNoCentre. Setting a centre
    // makes it ready.
    GpsShared shared;
    KGPSData data(shared);
    GpsPositionSource src(shared, data);
    std::string why;
    EXPECT_FALSE(src.readyForStart(why));
    EXPECT_EQ(why, GpsPositionSource::kNoCentre);
    shared.setCentre({59, 10, 0});
    EXPECT_TRUE(src.readyForStart(why));

    // reasonText(true) is the start check and reasonText(false) the stop-position check; only
    // quality 8 gets different words for the two. Quality 4 gives no reason. 66 reads as no data,
    // 0 as no satellites, and 1 and 50 as inexact.
    struct Case {
        int q;
        const char* start;
        const char* stop;
    } cases[] = {
        {4, "", ""},
        {66, "No data from GPS. Check cables, batteries.", "No data from GPS. Check cables, batteries."},
        {0, "No stattelites. Check line of sight.", "No stattelites. Check line of sight."},
        {8, "GPS is in simulation mode. Not possible to start measurement.",
         "GPS is in simulation mode. Not possible to receive stop position."},
        {1, "No exact data from GPS. Check line of sight.", "No exact data from GPS. Check line of sight."},
        {50, "No exact data from GPS. Check line of sight.", "No exact data from GPS. Check line of sight."},
    };
    {
        // A fix is marked once so that fixTime is fresh and each quality below is judged on its
        // own, not as silence.
        std::lock_guard g(shared.lock);
        shared.markFixLocked();
    }
    for (const auto& c : cases) {
        shared.setFixQuality(c.q);
        EXPECT_EQ(src.reasonText(true), c.start) << c.q;
        EXPECT_EQ(src.reasonText(false), c.stop) << c.q;
    }
    // A legal quality whose position is older than the silence limit is no data.
    {
        std::lock_guard g(shared.lock);
        shared.state.fixQuality = 4;
        shared.fixTime -= kGpsSilenceLimit + std::chrono::milliseconds(100);
    }
    EXPECT_EQ(src.reasonText(true), "No data from GPS. Check cables, batteries.");
    shared.setFixQuality(0);
    // Made legal, a fresh quality 1 gives no reason.
    shared.legalFix[1] = 1;
    {
        // legalFix is indexed by quality, so setting entry 1 lets quality 1 pass. markFixLocked
        // then refreshes the age that the previous block pushed past the limit.
        std::lock_guard g(shared.lock);
        shared.markFixLocked();
    }
    shared.setFixQuality(1);
    EXPECT_EQ(src.reasonText(true), "");
}

TEST(GpsPositionSource, OutputFileOpensClosesAndIsDeletedOnAbort)
{
    TempDir dir;
    GpsShared shared;
    KGPSData data(shared);
    ProfilePositions positions;
    GpsPositionSource src(shared, data);
    src.setPositionWriter(&positions);
    // The position list gets its own file for P. CreatePositionFile returns 0 on success, as
    // ReadPositionFile does below.
    ASSERT_EQ(positions.CreatePositionFile((dir / "P").string()), 0);
    // openOutput opens the coordinate file in the default format, which is .cor.
    src.openOutput((dir / "P").string());
    {
        std::lock_guard g(shared.lock);
        shared.state.latitude = 59;
        shared.state.fixQuality = 4;
        shared.markFixLocked();
    }
    // requestPosition(12, true) takes the fresh quality 4 fix for trace 12, and -1 marks it as the
    // profile's first point.
    EXPECT_EQ(src.requestPosition(12, true), -1.0);
    // Both files are closed before reading back, so what requestPosition wrote is on disk.
    positions.ClosePositionFiles();
    src.closeOutput(false);
    EXPECT_TRUE(fs::exists(dir / "P.cor"));
    ASSERT_EQ(positions.ReadPositionFile((dir / "P").string()), 0);
    ASSERT_EQ(positions.positions.size(), 1u);
    EXPECT_EQ(positions.positions[0].traceNumber, 12);
    EXPECT_EQ(positions.positions[0].fixQuality, 4);

    src.openOutput((dir / "Q").string());
    EXPECT_TRUE(fs::exists(dir / "Q.cor"));
    // closeOutput(true) is the abort path: it deletes the file just opened, while false keeps it.
    src.closeOutput(true);
    EXPECT_FALSE(fs::exists(dir / "Q.cor"));

    // The format is read at each start: a change needs no reopened port.
    int format = KGPSData::Fri;
    // The format source is called at each openOutput, so changing format between R and S switches
    // the file extension with nothing reopened.
    src.setFormatSource([&format] { return format; });
    src.openOutput((dir / "R").string());
    src.closeOutput(false);
    format = KGPSData::Utm;
    src.openOutput((dir / "S").string());
    src.closeOutput(false);
    EXPECT_TRUE(fs::exists(dir / "R.fri"));
    EXPECT_TRUE(fs::exists(dir / "S.utm"));
}

TEST(PositioningSystem, AppliesTheConfiguredSource)
{
    delva::test::Pty pty;
    ASSERT_TRUE(pty.ok());
    // Declared before the system: its destructor still reports a close.
    std::vector<std::string> tsCalls;
    PositioningSystem sys;
    // The opener receives true to open the total station and false to close it. The calls are
    // recorded in order.
    sys.setTotalStationOpener([&tsCalls](bool open, const PositioningSettings&) {
        tsCalls.push_back(open ? "open" : "close");
    });
    PositioningSettings s;
    s.gpsOnOff = 1;
    s.gps.device = pty.slave();
    // gpsOutputFormat 2 selects KGPSData::Utm, as the check below shows.
    s.gpsOutputFormat = 2;
    EXPECT_TRUE(sys.ApplyPositioning(s));
    EXPECT_TRUE(sys.receiver().running());
    EXPECT_TRUE(sys.gpsSource().active());
    EXPECT_EQ(sys.gpsData().format(), KGPSData::Utm);
    EXPECT_EQ(sys.port().portPath(), pty.slave());
    // With only GPS on, applying reports one close to the total station.
    EXPECT_EQ(tsCalls, std::vector<std::string>{"close"});

    // Both on: the total station is opened, the GPS is not.
    s.totalStation = 1;
    // The second apply adds another close, then the open, and it stops the GPS receiver and
    // source.
    sys.ApplyPositioning(s);
    EXPECT_FALSE(sys.receiver().running());
    EXPECT_FALSE(sys.gpsSource().active());
    EXPECT_EQ(tsCalls, (std::vector<std::string>{"close", "close", "open"}));

    // A GPS port that does not exist: false, and the source still answers.
    s.totalStation = 0;
    // A missing device fails with errno 2. ApplyPositioning returns false but leaves the source
    // active, so it can still give its reason.
    s.gps.device = "/nonexistent/ttyUSB9";
    EXPECT_FALSE(sys.ApplyPositioning(s));
    EXPECT_TRUE(sys.gpsSource().active());
    EXPECT_EQ(sys.port().lastError(),
              "CSerialCommHelper : Failed to open COM Port Reason: 2 (/nonexistent/ttyUSB9: No such file or directory)");
    // The start check names the port, not the satellites.
    EXPECT_EQ(sys.gpsSource().reasonText(true), GpsPositionSource::PortReason(sys.port().lastError()));
    EXPECT_NE(sys.gpsSource().reasonText(true).find("The GPS port is not open: CSerialCommHelper : Failed to open"),
              std::string::npos);

    // TSIP: its GPS fixes are legal without a visit to the fix-mode dialog.
    s.gpsProtocol = 0;
    s.gps.device = pty.slave();
    // gpsProtocol 0 marks plain GPS fixes legal when applied. Protocol 1 does not, but leaves RTK
    // legal.
    EXPECT_TRUE(sys.ApplyPositioning(s));
    EXPECT_TRUE(sys.gps().isLegal(fixq::Gps));
    s.gpsProtocol = 1;
    EXPECT_TRUE(sys.ApplyPositioning(s));
    EXPECT_FALSE(sys.gps().isLegal(fixq::Gps));
    EXPECT_TRUE(sys.gps().isLegal(fixq::Rtk));

    // gpsOnOff 0 stops the receiver and deactivates the source, and applying still succeeds.
    s.gpsOnOff = 0;
    EXPECT_TRUE(sys.ApplyPositioning(s));
    EXPECT_FALSE(sys.receiver().running());
    EXPECT_FALSE(sys.gpsSource().active());
}

TEST(PositioningSystem, LoadsTheCentreFile)
{
    TempDir dir;
    PositioningSystem sys;
    // Loading from a path with no file leaves the centre unset. After Create writes 45, 7 and 300,
    // a second load picks it up.
    sys.loadCentre((dir / "gps_local.csc").string());
    EXPECT_FALSE(sys.gps().centreCopy().isSet());
    ASSERT_EQ(localcentre::Create((dir / "gps_local.csc").string(), {45, 7, 300}), localcentre::CreateResult::Written);
    sys.loadCentre((dir / "gps_local.csc").string());
    EXPECT_EQ(sys.gps().centreCopy().longitude, 7.0);
}

} // namespace
