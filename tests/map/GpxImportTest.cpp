// GPX 1.1 import: the recorded and hand-written files of the shared test
// data, and hostile input that must be refused without harm.
#include "GpxReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// An unknown test data directory gives an empty path, which REQUIRE_GPX turns into a skip.
fs::path gpxFile(const std::string& name)
{
    const fs::path d = delva::test::testDataDir();
    return d.empty() ? fs::path() : d / "gpx" / name;
}

// Skips rather than fails when the shared data is missing, naming the path that was looked for.
#define REQUIRE_GPX(path)                                                                                   \
    if ((path).empty() || !fs::exists(path))                                                                \
    GTEST_SKIP() << "shared test data not found (" << (path) << "); the GPX files live in ../shared/testdata/gpx"

// A refused parse fails the test with the parser's error text; the data is returned either way.
GpxData parseOk(const std::string& xml)
{
    GpxData d;
    std::string error;
    EXPECT_TRUE(gpx::parse(QByteArray::fromStdString(xml), "t.gpx", d, error)) << error;
    return d;
}

// Besides the refusal, checks that nothing was left in the output and that an error text was
// given, then returns that text for further checks.
std::string parseFails(const QByteArray& xml)
{
    GpxData d;
    std::string error;
    EXPECT_FALSE(gpx::parse(xml, "t.gpx", d, error));
    EXPECT_TRUE(d.waypoints.empty() && d.segments.empty());
    EXPECT_FALSE(error.empty());
    return error;
}

// The opening of a GPX 1.1 document with its namespace, left unclosed so each test appends
// elements and the closing tag.
const char* kHead = R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)";

} // namespace

TEST(GpxImport, RecordedTrackWithTwoSegmentsAndWaypoints)
{
    const fs::path f = gpxFile("fitwrite-track.gpx");
    REQUIRE_GPX(f);
    GpxData d;
    std::string error;
    ASSERT_TRUE(gpx::readFile(f.string(), d, error)) << error;
    ASSERT_EQ(d.waypoints.size(), 12u);
    // Names are built from the file name plus a running number, while the label is taken from the
    // file's own waypoint name.
    EXPECT_EQ(d.waypoints.front().name, "fitwrite-track.gpx, Waypoint 1");
    EXPECT_EQ(d.waypoints.front().label, "Left");
    EXPECT_DOUBLE_EQ(d.waypoints.front().pos.lat, 30.0482);
    EXPECT_DOUBLE_EQ(d.waypoints.front().pos.lon, -91.5942);
    EXPECT_EQ(d.waypoints.back().name, "fitwrite-track.gpx, Waypoint 12");
    EXPECT_EQ(d.waypoints.back().label, "Test");
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_EQ(d.segments[0].name, "fitwrite-track.gpx, Track 1, Track Segment: 1");
    EXPECT_EQ(d.segments[1].name, "fitwrite-track.gpx, Track 1, Track Segment: 2");
    ASSERT_EQ(d.segments[0].points.size(), 61u);
    ASSERT_EQ(d.segments[1].points.size(), 3u);
    EXPECT_DOUBLE_EQ(d.segments[0].points.front().lat, 30.062183);
    EXPECT_DOUBLE_EQ(d.segments[0].points.front().lon, -91.610350);
    EXPECT_DOUBLE_EQ(d.segments[0].points.back().lat, 30.046233);
    EXPECT_DOUBLE_EQ(d.segments[1].points.front().lon, -91.598967);
}

TEST(GpxImport, HandWrittenFilesWithEmptyTracksAndExtensions)
{
    const fs::path a = gpxFile("test.gpx");
    REQUIRE_GPX(a);
    GpxData d;
    std::string error;
    ASSERT_TRUE(gpx::readFile(a.string(), d, error)) << error;
    ASSERT_EQ(d.waypoints.size(), 2u);
    EXPECT_DOUBLE_EQ(d.waypoints[0].pos.lat, 0);
    EXPECT_DOUBLE_EQ(d.waypoints[0].pos.lon, 1);
    EXPECT_EQ(d.waypoints[0].label, "waypoint name");
    EXPECT_DOUBLE_EQ(d.waypoints[1].pos.lat, 3);
    // Routes are not tracks; the empty tracks and segments give no line, and
    // the numbering still counts them.
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_EQ(d.segments[0].name, "test.gpx, Track 1, Track Segment: 1");
    EXPECT_EQ(d.segments[1].name, "test.gpx, Track 1, Track Segment: 2");
    ASSERT_EQ(d.segments[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(d.segments[0].points[0].lat, 14);
    EXPECT_DOUBLE_EQ(d.segments[0].points[1].lon, 18);
    EXPECT_DOUBLE_EQ(d.segments[1].points[1].lat, 23);

    const fs::path b = gpxFile("gpx1.1_with_all_fields.gpx");
    REQUIRE_GPX(b);
    // The same GpxData is passed again; the counts below show that the second read replaces what
    // the first one left.
    ASSERT_TRUE(gpx::readFile(b.string(), d, error)) << error;
    ASSERT_EQ(d.waypoints.size(), 2u);
    EXPECT_DOUBLE_EQ(d.waypoints[0].pos.lat, 12.3);
    EXPECT_DOUBLE_EQ(d.waypoints[0].pos.lon, 45.6);
    ASSERT_EQ(d.segments.size(), 1u);
    ASSERT_EQ(d.segments[0].points.size(), 1u);
    EXPECT_DOUBLE_EQ(d.segments[0].points[0].lat, 10.1);
    EXPECT_DOUBLE_EQ(d.segments[0].points[0].lon, -20.2);
}

TEST(GpxImport, ElementsOutsideTheirPlaceAreNotTakenAsPoints)
{
    // A trkpt directly in <gpx>, a wpt inside extensions and a foreign-namespace
    // trkpt inside a segment are not points of the file.
    const GpxData d = parseOk(std::string(kHead) +
                              R"(<trkpt lat="1" lon="1"/><extensions><wpt lat="2" lon="2"/></extensions>
                              <trk><trkseg><x:trkpt xmlns:x="urn:other" lat="3" lon="3"/>
                              <trkpt lat="4" lon="4"><ele>1</ele></trkpt></trkseg></trk></gpx>)");
    EXPECT_TRUE(d.waypoints.empty());
    ASSERT_EQ(d.segments.size(), 1u);
    ASSERT_EQ(d.segments[0].points.size(), 1u);
    EXPECT_DOUBLE_EQ(d.segments[0].points[0].lat, 4);
}

TEST(GpxImport, HostileAndInvalidFilesAreRefused)
{
    const std::string valid = std::string(kHead) + R"(<wpt lat="1" lon="2"><name>a</name></wpt></gpx>)";
    // Each entity repeats the one before it ten times: a is 10 characters, d 10000, so the three
    // references in the name would expand to 30000.
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE gpx [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
        R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
        R"(<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="1" lon="2"><name>&d;&d;&d;</name></wpt></gpx>)";
    // The document declares an external entity; it must be refused, not resolved.
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE gpx [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
        R"(<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><wpt lat="1" lon="2"><name>&x;</name></wpt></gpx>)";
    // Two hundred nested elements inside extensions, refused as too deep.
    std::string deep = std::string(kHead) + "<extensions>";
    for (int i = 0; i < 200; ++i)
        deep += "<e>";
    for (int i = 0; i < 200; ++i)
        deep += "</e>";
    deep += "</extensions></gpx>";

    struct Case {
        const char* what;
        std::string xml;
    } const cases[] = {
        {"truncated", valid.substr(0, valid.size() - 12)},
        {"truncated in a tag", valid.substr(0, 100)},
        {"empty", ""},
        {"not xml", "\x89PNG\r\n\x1a\n\x00\x00garbage"},
        {"entity expansion", laughs},
        {"external entity", external},
        {"undeclared entity", std::string(kHead) + "<wpt lat=\"1\" lon=\"2\"><name>&zz;</name></wpt></gpx>"},
        {"GPX 1.0 namespace",
         R"(<gpx version="1.0" creator="t" xmlns="http://www.topografix.com/GPX/1/0"><wpt lat="1" lon="2"/></gpx>)"},
        {"no namespace", R"(<gpx version="1.1" creator="t"><wpt lat="1" lon="2"/></gpx>)"},
        {"wrong version", R"(<gpx version="1.0" creator="t" xmlns="http://www.topografix.com/GPX/1/1"></gpx>)"},
        {"other root", R"(<kml xmlns="http://www.topografix.com/GPX/1/1" version="1.1"/>)"},
        {"latitude out of range", std::string(kHead) + R"(<wpt lat="91" lon="2"/></gpx>)"},
        {"longitude not a number", std::string(kHead) + R"(<trk><trkseg><trkpt lat="1" lon="east"/></trkseg></trk></gpx>)"},
        {"missing lon", std::string(kHead) + R"(<wpt lat="1"/></gpx>)"},
        {"nan", std::string(kHead) + R"(<wpt lat="nan" lon="1"/></gpx>)"},
        {"too deep", deep},
        {"second root", valid + "<gpx/>"},
        {"mismatched tags", std::string(kHead) + R"(<trk><trkseg></trk></trkseg></gpx>)"},
    };
    for (const Case& c : cases) {
        // Labels any failed expectation with the case name.
        SCOPED_TRACE(c.what);
        parseFails(QByteArray::fromStdString(c.xml));
    }
}

TEST(GpxImport, OversizedFileIsRefusedBeforeParsing)
{
    // One byte over the limit, starting with a valid header and padded with spaces; the size alone
    // must cause the refusal.
    QByteArray huge(gpx::kMaxFileBytes + 1, ' ');
    const QByteArray head(kHead);
    huge.replace(0, head.size(), head);
    const std::string error = parseFails(huge);
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;

    // The same through a file on disk, without reading it whole.
    delva::test::TempDir dir("gpx");
    const fs::path f = dir / "huge.gpx";
    {
        std::ofstream out(f, std::ios::binary);
        out << kHead;
        // Seeking past the limit before the closing tag makes the file larger than allowed without
        // writing every byte, and readFile must refuse it by size without reading it whole.
        out.seekp(gpx::kMaxFileBytes + 10);
        out << "</gpx>";
    }
    GpxData d;
    std::string e2;
    EXPECT_FALSE(gpx::readFile(f.string(), d, e2));
    EXPECT_NE(e2.find("larger than"), std::string::npos) << e2;

    // A special file gives no size: the read stops at the limit.
    std::string e3;
    EXPECT_FALSE(gpx::readFile("/dev/zero", d, e3));
    EXPECT_NE(e3.find("larger than"), std::string::npos) << e3;
}

TEST(GpxImport, MissingFileAndFailureText)
{
    GpxData d;
    std::string error;
    EXPECT_FALSE(gpx::readFile("/nonexistent/x.gpx", d, error));
    EXPECT_FALSE(error.empty());
    // The message names the path as given and the expected schema version.
    EXPECT_EQ(gpx::failureMessage("/data/a.gpx"),
              "Failed to import file '/data/a.gpx'. Please ensure the file is a valid 1.1 schema GPX file");
}
