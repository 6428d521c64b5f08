/*
 * Tests the marker list and its .mrk file, both through CProfileSet and through MarkerFile
 * directly. Each AddMarker call is written through to disk at once, markers on trace zero or below
 * are dropped, and reopening a file clears the list. Reading tolerates damaged files by skipping
 * bad lines instead of failing.
 */
#include "CProfileSet.h"
#include "MarkerFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

TEST(MarkerFile, WritesHeaderAndAlignedLinesAndSkipsTraceZero)
{
    TempDir dir;
    CProfileSet set;
    set.folder = dir.path().string();
    set.profileName = "Line_003";
    ASSERT_EQ(set.OpenMarkerFile(), 0);
    set.AddMarker(3, 1500);
    set.AddMarker(1, 0);  // before the first trace: ignored
    set.AddMarker(2, -4); // ignored
    // The columns are right-aligned to widths 7, 11 and 5 (trace, a zero field, then type), so a
    // seven-digit trace such as 1234567 fills its column exactly.
    set.AddMarker(9, 1234567);
    // Written through at once: readable while the measurement still runs.
    EXPECT_EQ(readFileBytes(dir / "Line_003.mrk"),
              "HEADER VERSION:100\r\n"
              "   1500          0    3\r\n"
              "1234567          0    9\r\n");
    set.CloseMarkerFile(false);
    EXPECT_EQ(set.markers.markers().size(), 2u);

    CProfileSet reader;
    reader.folder = dir.path().string();
    reader.profileName = "Line_003";
    ASSERT_EQ(reader.ReadMarkerFile(), 0);
    // Marker is built as {type, trace}, the reverse of the column order in the file.
    const std::vector<Marker> expected{{3, 1500}, {9, 1234567}};
    EXPECT_EQ(reader.markers.markers(), expected);
}

TEST(MarkerFile, ReopeningEmptiesTheListAndMissingFileKeepsIt)
{
    TempDir dir;
    MarkerFile m;
    ASSERT_EQ(m.OpenMarkerFile((dir / "a.mrk").string()), 0);
    m.AddMarker(1, 10);
    ASSERT_EQ(m.OpenMarkerFile((dir / "a.mrk").string()), 0);
    EXPECT_TRUE(m.markers().empty());
    m.AddMarker(4, 20);
    // A failed read returns -1 and keeps the markers already listed.
    EXPECT_EQ(m.ReadMarkerFile((dir / "none.mrk").string()), -1);
    EXPECT_EQ(m.markers().size(), 1u);
    EXPECT_EQ(m.OpenMarkerFile((dir / "no" / "a.mrk").string()), -1);
    m.AddMarker(1, 5); // no file: still listed
    EXPECT_EQ(m.markers().size(), 1u);
}

TEST(MarkerFile, HostileMarkerFiles)
{
    // The read must return 0 in every case. Lines need three numeric fields, types 300 and -1 and
    // an 11-digit trace are dropped, lines longer than 79 characters are dropped, and type zero is
    // kept.
    struct Case { const char* name; std::string bytes; std::vector<Marker> markers; } cases[] = {
        {"header only", "HEADER VERSION:100\r\n", {}},
        {"empty", "", {}},
        {"two fields", "  10    0\r\n", {}},
        {"LF and no final line end", "5 0 2\n6 0 3", {{2, 5}, {3, 6}}},
        {"binary junk", std::string("\x00\x01\xff 7 0 1\n", 10), {}},
        {"type out of range", "5 0 300\r\n5 0 -1\r\n", {}},
        {"trace out of range", "99999999999 0 1\r\n", {}},
        {"line over 79 characters", std::string(80, ' ') + "100 0 1\r\n7 0 2\r\n", {{2, 7}}},
        {"damaged type zero kept", "8 0 0\r\n", {{0, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFileBytes(dir / "m.mrk", c.bytes);
        MarkerFile m;
        ASSERT_EQ(m.ReadMarkerFile((dir / "m.mrk").string()), 0);
        EXPECT_EQ(m.markers(), c.markers);
    }
}
