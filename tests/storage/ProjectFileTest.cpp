/*
 * Checks how ProjectFile keeps a project file on disk: a fixed header, a COMMENTS section and a
 * SWATHS section with one "name: count" line per swath, each ending in CRLF. AddSwath and
 * RemoveLastSwath rewrite the whole file after each change. ReadProject parses existing bytes, and
 * the tests compare every file byte for byte.
 */
#include "ProjectFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {
// The exact bytes of a project file that has no swaths yet; later expectations append swath lines
// to it.
const std::string kHeader = "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\n";
}

TEST(ProjectFile, AddAndRemoveSwaths)
{
    TempDir dir;
    ProjectFile pf;
    // The swath path "Profile_001" leads to "Profile.delva" in the same folder, the name before
    // the underscore, and the file is written with the header as soon as the first swath is added.
    ASSERT_EQ(pf.AddSwath((dir / "Profile_001").string()), 0);
    EXPECT_EQ(readFileBytes(dir / "Profile.delva"), kHeader + "Profile_001: 1\r\n");
    ASSERT_EQ(pf.AddSwath((dir / "Profile_002").string()), 0);
    EXPECT_EQ(readFileBytes(dir / "Profile.delva"), kHeader + "Profile_001: 1\r\nProfile_002: 1\r\n");
    EXPECT_EQ(pf.swathNames(), (std::vector<std::string>{"Profile_001", "Profile_002"}));
    ASSERT_EQ(pf.RemoveLastSwath(), 0);
    EXPECT_EQ(readFileBytes(dir / "Profile.delva"), kHeader + "Profile_001: 1\r\n");
    ASSERT_EQ(pf.RemoveLastSwath(), 0);
    // Removing from an empty list still returns 0 and leaves the header in place.
    ASSERT_EQ(pf.RemoveLastSwath(), 0); // no swath left: the header stays
    EXPECT_EQ(readFileBytes(dir / "Profile.delva"), kHeader);

    // "Survey" has no underscore part and "_001" has nothing before it, so both are expected to be
    // refused with -12.
    EXPECT_EQ(pf.AddSwath((dir / "Survey").string()), -12);
    EXPECT_EQ(pf.AddSwath((dir / "_001").string()), -12);
}

TEST(ProjectFile, NewProjectAndWriteFailures)
{
    TempDir dir;
    ProjectFile pf;
    ASSERT_EQ(pf.NewProject((dir / "Line.delva").string()), 0);
    EXPECT_EQ(readFileBytes(dir / "Line.delva"), kHeader);
    // A folder that does not exist gives -11, which is distinct from the -12 returned for a bad
    // name.
    EXPECT_EQ(pf.AddSwath((dir / "missing" / "Line_000").string()), -11);
    // The path is set directly so that WriteProject has to fail on a missing folder and return -1.
    pf.path = (dir / "missing" / "x.delva").string();
    EXPECT_EQ(pf.WriteProject(true), -1);
    EXPECT_EQ(pf.ReadProject((dir / "nope.delva").string()), -1);
}

TEST(ProjectFile, UserLinesSurviveAndBlankLinesAreDropped)
{
    TempDir dir;
    const std::string longComment(600, 'c');
    // The input has a 600-character comment, blank lines in both sections, a swath with count 5
    // and a last line that ends in a bare LF.
    writeFileBytes(dir / "Site.delva", "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nnorth field\r\n" + longComment +
                                           "\r\n\r\nSWATHS:\r\n\r\nSite_A: 5\r\nSite_000: 1\n");
    ProjectFile pf;
    ASSERT_EQ(pf.ReadProject((dir / "Site.delva").string()), 0);
    EXPECT_EQ(pf.swathCount, 2);
    // SWATHS: is the sixth line of the file as read, counting from 1 and including the blank line
    // above it.
    EXPECT_EQ(pf.swathsLine, 6);
    EXPECT_EQ(pf.swathNames(), (std::vector<std::string>{"Site_A", "Site_000"}));
    ASSERT_EQ(pf.AddSwath((dir / "Site_001").string()), 0);
    // The rewrite drops the blank lines, keeps the count 5 and ends every line in CRLF, including
    // the one that was read with a bare LF.
    EXPECT_EQ(readFileBytes(dir / "Site.delva"),
              "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nnorth field\r\n" + longComment +
                  "\r\nSWATHS:\r\nSite_A: 5\r\nSite_000: 1\r\nSite_001: 1\r\n");
}

TEST(ProjectFile, HostileProjectFiles)
{
    struct Case { const char* name; std::string bytes; int result; std::vector<std::string> names; } cases[] = {
        {"empty", "", -2, {}},
        {"no SWATHS line", "DELVA PROJECT HEADER VERSION: 1\r\nP_001: 1\r\n", -2, {}},
        {"SWATHS with trailing blank", "SWATHS: \r\nP_001: 1\r\n", -2, {}},
        {"binary junk", std::string("\x00\xff\r\nSWATHS:\r\n\x01:\x02\r\n", 16), 0, {std::string("\x01", 1)}},
        {"colon first is kept", "SWATHS:\r\n:odd\r\n", 0, {":odd"}},
        {"no colon", "SWATHS:\r\nplain\r\n", 0, {"plain"}},
        {"last colon cuts", "SWATHS:\r\nA:B: 1\r\n", 0, {"A:B"}},
        {"two SWATHS lines: the last counts", "SWATHS:\r\nA_001: 1\r\nSWATHS:\r\nB_001: 1\r\nB_002: 1\r\n", 0,
         {"B_001", "B_002"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFileBytes(dir / "h.delva", c.bytes);
        ProjectFile pf;
        EXPECT_EQ(pf.ReadProject((dir / "h.delva").string()), c.result);
        EXPECT_EQ(pf.swathNames(), c.names);
    }
}
