/*
 * Tests the channel order. SlotsFromTables flattens the sequence tables into transmitter/receiver
 * slots. ChannelOrderTable holds the operator's rows (table number, text, two shifts and a
 * processing flag); it validates them against the slots into a slot map and channel names, and
 * reads and writes them as .cfb text. ChannelOrderEditor pages through the rows sixteen at a time
 * and accepts only a valid order. smallSlots gives four slots and setRow fills one row, so each
 * test builds only the rows it needs.
 */
#include "ChannelOrderEditor.h"
#include "ChannelOrderTable.h"
#include "ChannelSlots.h"
#include "CSequenceTables.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

// T1→R1 and T2→R2 in table 1, T4→R4,R5 in table 2.
std::vector<SlotPair> smallSlots()
{
    CSequenceTables t;
    t.table(1) = {CSequence(1, {1}), CSequence::emptySlot(), CSequence(2, {2})};
    t.table(2) = {CSequence(4, {4, 5})};
    // The empty slot in table 1 yields no slot, so the four slots are T1R1, T2R2, T4R4 and T4R5,
    // in that order.
    return SlotsFromTables(t);
}

void setRow(ChannelOrderTable& o, int i, int table, const std::string& text, float x = 0, float y = 0, int p = 0)
{
    o.rows[i] = {static_cast<std::uint16_t>(table), text, x, y, p};
}

} // namespace

TEST(ChannelSlots, EmptySlotsCountNothingAndTable2FollowsTable1)
{
    const auto s = smallSlots();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].transmitter, 2);
    // Index 2 is the first slot of table 2, right after the two of table 1.
    EXPECT_EQ(s[2].table, 2);
    EXPECT_EQ(s[3].receiver, 5);
}

TEST(ChannelOrderTable, ValidOrderMapsSlotsToOutputChannels)
{
    ChannelOrderTable o;
    setRow(o, 0, 1, "T2R2");
    setRow(o, 1, 1, "T1R1");
    setRow(o, 2, 2, "T4R5");
    setRow(o, 3, 2, "T4R4");
    setRow(o, 9, 1, "T9R9"); // beyond the channel count: cleared
    // The rows name T2R2, T1R1, T4R5 and T4R4, which swaps slot 0 with 1 and slot 2 with 3. Index
    // 4, past the four slots, keeps its identity value.
    ASSERT_EQ(o.ValidateOrder(smallSlots()), 0);
    EXPECT_EQ(o.slotMap()[0], 1);
    EXPECT_EQ(o.slotMap()[1], 0);
    EXPECT_EQ(o.slotMap()[2], 3);
    EXPECT_EQ(o.slotMap()[3], 2);
    EXPECT_EQ(o.slotMap()[4], 4);
    // Row 9 lies past the four slots, so validation clears its text and table number.
    EXPECT_TRUE(o.rows[9].configText.empty());
    EXPECT_EQ(o.rows[9].tableNumber, 0);
}

TEST(ChannelOrderTable, ValidationErrorsNameTheRowAndResetTheMap)
{
    struct Case {
        const char* name;
        int table;
        std::string text;
        int error;
    } cases[] = {
        {"table number 3", 3, "T1R1", 1},
        {"empty text", 1, "", 2},
        {"lower case", 1, "t1r1", 3},
        {"T not first", 1, "T1TR1", 4},
        {"digit first", 1, "1R1", 5},
        {"R repeated", 1, "T1R1R2", 6},
        {"no digits after T", 1, "TR1", 7},
        {"three digits", 1, "T123R1", 8},
        {"no R", 1, "T1", 9},
        {"transmitter 17", 1, "T17R1", 10},
        {"receiver 0", 1, "T1R0", 10},
        {"no receiver digits", 1, "T1R", 10},
        {"not in table 1", 1, "T4R4", 51},
        {"pair of other transmitter", 1, "T2R1", 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelOrderTable o;
        // A valid order first, so that a non-identity map is left behind.
        setRow(o, 0, 1, "T2R2");
        setRow(o, 1, 1, "T1R1");
        setRow(o, 2, 2, "T4R4");
        setRow(o, 3, 2, "T4R5");
        ASSERT_EQ(o.ValidateOrder(smallSlots()), 0);
        ASSERT_EQ(o.slotMap()[0], 1);
        // The fault is in row 1.
        setRow(o, 0, 1, "T1R1");
        setRow(o, 1, c.table, c.text);
        EXPECT_EQ(o.ValidateOrder(smallSlots()), c.error);
        EXPECT_EQ(o.errorRow(), 1);
        // Any failure resets the slot map to identity, dropping the swap left by the valid order
        // above.
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(o.slotMap()[s], s);
        // Messages number rows from 1, so error row 1 is reported as string 2.
        EXPECT_EQ(OrderErrorMessage(c.error, o.errorRow()).rfind("Error in string 2\n ", 0), 0u);
    }
}

TEST(ChannelOrderTable, RepeatedPairInTable2IsErrorFifty)
{
    ChannelOrderTable o;
    setRow(o, 0, 2, "T4R4");
    setRow(o, 1, 2, "T4R4");
    // A repeat of T4R4 is caught at its second appearance, row 1, with code 50 rather than the 51
    // used for a pair that is not among the slots.
    EXPECT_EQ(o.ValidateOrder(smallSlots()), 50);
    EXPECT_EQ(o.errorRow(), 1);
}

TEST(ChannelOrderTable, TextIsCutAtFirstBlank)
{
    ChannelOrderTable o;
    setRow(o, 0, 1, "T1R1 left over");
    setRow(o, 1, 1, "T2R2");
    setRow(o, 2, 2, "T4R4");
    setRow(o, 3, 2, "T4R5");
    EXPECT_EQ(o.ValidateOrder(smallSlots()), 0);
    // Only the text before the first blank is kept, and it is stored back into the row.
    EXPECT_EQ(o.rows[0].configText, "T1R1");
}

TEST(ChannelOrderTable, MessagesAreTheOperatorTexts)
{
    EXPECT_EQ(OrderErrorMessage(1, 0), "Error in string 1\n Table number must be 1 or 2");
    EXPECT_EQ(OrderErrorMessage(5, 0), "Error in string 1\n \"T\" must be only on the first place");
    // Row 6 is reported as string 7, and an unknown code such as 42 still gets the row prefix.
    EXPECT_EQ(OrderErrorMessage(51, 6), "Error in string 7\n The channel does not exist in our sequences");
    EXPECT_EQ(OrderErrorMessage(42, 0), "Error in string 1\n Unknown error");
}

TEST(ChannelOrderTable, ChannelNames)
{
    // The name splits the text before R with " - ", and text without an R yields Error.
    EXPECT_EQ(MakeChannelName("T12R3"), "T12 - R3");
    EXPECT_EQ(MakeChannelName("T3R12"), "T3 - R12");
    EXPECT_EQ(MakeChannelName("T12"), "Error");
    EXPECT_EQ(MakeChannelName("T16R16"), "T16 - R16");
    ChannelOrderTable o;
    o.setChannelCount(2);
    setRow(o, 0, 1, "T12R3");
    setRow(o, 1, 1, "");
    // Names are built only for rows below the count passed in. An empty row is named Error, and a
    // row past the count gets an empty name.
    o.BuildChannelNames(2);
    EXPECT_EQ(o.channelName(0), "T12 - R3");
    EXPECT_EQ(o.channelName(1), "Error");
    EXPECT_EQ(o.channelName(2), "");
}

TEST(ChannelOrderTable, CfbRoundTripIsByteExact)
{
    TempDir dir;
    ChannelOrderTable o;
    o.setChannelCount(3);
    setRow(o, 0, 1, "T1R1", 0.0f, 0.25f, 1);
    setRow(o, 1, 2, "", -1.5f, 0.0f, 0);
    setRow(o, 2, 1, "T16R16", 2.125f, -0.5f, 1);
    ASSERT_TRUE(o.SaveOrder(dir / "a.cfb"));
    // Each row is written as table number, text (or _ when empty), the two shifts with six
    // decimals and the flag, ending in CRLF.
    EXPECT_EQ(readFileBytes(dir / "a.cfb"),
              "1 T1R1 0.000000 0.250000 1\r\n"
              "2 _ -1.500000 0.000000 0\r\n"
              "1 T16R16 2.125000 -0.500000 1\r\n");
    ChannelOrderTable back;
    back.setChannelCount(3);
    ASSERT_TRUE(back.LoadOrder(dir / "a.cfb"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.rows[i], o.rows[i]) << i;
    // The extent covers the x shifts of flagged rows only: rows 0 and 2 give 0 and 2.125. The -1.5
    // of row 1, whose flag is 0, is left out.
    EXPECT_FLOAT_EQ(back.offsetMin(), 0.0f);
    EXPECT_FLOAT_EQ(back.offsetMax(), 2.125f);
}

TEST(ChannelOrderTable, LoadMissingFileLeavesTableUnchanged)
{
    ChannelOrderTable o;
    o.setChannelCount(1);
    setRow(o, 0, 1, "T1R1");
    EXPECT_FALSE(o.LoadOrder("/nonexistent/x.cfb"));
    // A failed open leaves the rows unchanged, and saving where the directory does not exist
    // reports failure.
    EXPECT_EQ(o.rows[0].configText, "T1R1");
    EXPECT_FALSE(o.SaveOrder("/nonexistent/x.cfb"));
}

// The working copy ch_order.cfb is rewritten on every OK: a save that runs out
// of disk space must report it and keep the order saved before.
TEST(ChannelOrderTable, SaveOnFullFileSystemKeepsTheOldFile)
{
    // Mounting needs root and a system that allows it, so the test skips instead of failing when
    // either is missing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    const std::filesystem::path mnt = dir / "mnt";
    std::filesystem::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here: " << std::strerror(errno);
    // The guard unmounts on every exit from the test, including an ASSERT that returns early.
    // MNT_DETACH lets the unmount go ahead even while the mount is still in use.
    struct Unmount {
        std::filesystem::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};

    ChannelOrderTable o;
    o.setChannelCount(1);
    setRow(o, 0, 1, "T1R1", 0.0f, 0.25f, 1);
    const auto cfb = mnt / "ch_order.cfb";
    ASSERT_TRUE(o.SaveOrder(cfb));
    const std::string before = readFileBytes(cfb);

    {   // Fill the rest of the file system.
        // Up to 256 blocks of 1 KiB are written, stopping once the stream fails, so the 64k file
        // system ends up full.
        std::ofstream fill(mnt / "fill", std::ios::binary);
        const std::string block(1024, 'x');
        for (int i = 0; i < 256 && fill; ++i)
            fill.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
    }

    o.setChannelCount(256);
    for (int i = 0; i < 256; ++i)
        setRow(o, i, 1 + i % 2, "T" + std::to_string(i % 16 + 1) + "R" + std::to_string(i / 16 + 1), 123.25f, -45.5f, 1);
    EXPECT_FALSE(o.SaveOrder(cfb));
    EXPECT_EQ(readFileBytes(cfb), before);
}

TEST(ChannelOrderTable, OffsetExtentWithoutProcessedRows)
{
    ChannelOrderTable o;
    o.setChannelCount(2);
    setRow(o, 0, 1, "T1R1", 5.0f, 0, 0);
    o.updateOffsetExtent();
    // With no row flagged, the extent keeps its starting values, 1000 as the minimum and -1000 as
    // the maximum, and ignores the 5.0 shift of row 0.
    EXPECT_FLOAT_EQ(o.offsetMin(), 1000.0f);
    EXPECT_FLOAT_EQ(o.offsetMax(), -1000.0f);
}

TEST(ChannelOrderTable, HostileCfbFiles)
{
    // Across the cases, text is cut to 19 characters (T1R1 plus 15 x). A row with three values or
    // a NaN shift is kept, and reading stops there. A missing flag still lets the next row be
    // read. A number too large, or plain junk, gives no row at all.
    struct Case {
        const char* name;
        std::string bytes;
        int rowsRead;     // rows with a table number from the file
        std::string text0;
    } cases[] = {
        {"empty file", "", 0, ""},
        {"binary junk", std::string("\x00\xff\x01garbage\x00\x00", 13), 0, ""},
        {"token longer than 19", "1 T1R1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 0 0 1\n", 1, "T1R1xxxxxxxxxxxxxxx"},
        {"three values stop after the row", "1 T1R1 0.5\n1 T2R2 0 0 1\n", 1, "T1R1"},
        {"NaN shift stops", "1 T1R1 nan 0 1\n1 T2R2 0 0 1\n", 1, "T1R1"},
        {"missing flag continues", "1 T1R1 0 0\n2 T2R2 0 0 1\n", 2, "T1R1"},
        {"LF only", "1 T1R1 0 0 1\n2 T2R2 0 0 1\n", 2, "T1R1"},
        {"huge number", "99999999999999999999 T1R1 0 0 1\n", 0, ""},
        {"more rows than channels", std::string(300 * 14, 'x'), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFileBytes(dir / "h.cfb", c.bytes);
        ChannelOrderTable o;
        o.setChannelCount(4);
        // Every file, however malformed, is reported as loaded; the cases differ only in which
        // rows were read from it.
        ASSERT_TRUE(o.LoadOrder(dir / "h.cfb"));
        int n = 0;
        // An unread row keeps table number 0, so this counts the rows taken from the file.
        for (int i = 0; i < kOrderRows; ++i)
            if (o.rows[i].tableNumber != 0)
                ++n;
        EXPECT_EQ(n, c.rowsRead);
        EXPECT_EQ(o.rows[0].configText, c.text0);
    }
    // Many valid lines: only the rows below the channel count stay.
    TempDir dir;
    // 400 valid lines against a channel count of 4: rows 0 to 3 are filled and row 4 stays unread.
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += "1 T1R1 0 0 1\r\n";
    writeFileBytes(dir / "m.cfb", many);
    ChannelOrderTable o;
    o.setChannelCount(4);
    ASSERT_TRUE(o.LoadOrder(dir / "m.cfb"));
    EXPECT_EQ(o.rows[3].tableNumber, 1);
    EXPECT_EQ(o.rows[4].tableNumber, 0);
}

TEST(ChannelOrderEditor, PagesStoreEditsAndShowOnlyRowsBelowTheChannelCount)
{
    ChannelOrderTable o;
    o.setChannelCount(20);
    ChannelOrderEditor e(o);
    // Page 0 shows rows 1 to 16 as text, and all are active because the channel count is 20.
    auto rows = e.pageRows();
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_TRUE(rows[15].active);
    rows[3].table = "2";
    rows[3].config = "T4R4";
    rows[3].xShift = "1.5";
    rows[3].processing = true;
    // storePage parses the field texts back into the table: "1.5" becomes 1.5f and the checked box
    // becomes 1.
    e.storePage(rows);
    EXPECT_EQ(o.rows[3].tableNumber, 2);
    EXPECT_FLOAT_EQ(o.rows[3].xShift, 1.5f);
    EXPECT_EQ(o.rows[3].processing, 1);

    e.nextPage();
    rows = e.pageRows();
    EXPECT_EQ(rows[0].number, "17");
    EXPECT_TRUE(rows[3].active);  // row 20
    EXPECT_FALSE(rows[4].active); // row 21 is past the channel count
    rows[5].config = "T1R1";
    e.storePage(rows);
    // Page row 5 is row 21, past the count, so its edit is not stored.
    EXPECT_TRUE(o.rows[21].configText.empty());

    for (int i = 0; i < 20; ++i)
        e.nextPage();
    // Paging stops at page 15, the last of 16 pages, and at page 0 when going back.
    EXPECT_EQ(e.page(), 15);
    for (int i = 0; i < 20; ++i)
        e.previousPage();
    EXPECT_EQ(e.page(), 0);
}

TEST(ChannelOrderEditor, AcceptSavesOnlyAValidOrder)
{
    TempDir dir;
    ChannelOrderTable o;
    o.setChannelCount(4);
    ChannelOrderEditor e(o);
    setRow(o, 0, 1, "1R1");
    // An invalid order keeps the dialog open with the message and writes no file.
    auto result = e.accept(smallSlots(), dir / "ch_order.cfb");
    EXPECT_FALSE(result.close);
    EXPECT_EQ(result.message, "Error in string 1\n \"T\" must be only on the first place");
    EXPECT_FALSE(std::filesystem::exists(dir / "ch_order.cfb"));

    setRow(o, 0, 1, "T1R1");
    setRow(o, 1, 1, "T2R2");
    setRow(o, 2, 2, "T4R4");
    setRow(o, 3, 2, "T4R5");
    result = e.accept(smallSlots(), dir / "ch_order.cfb");
    // A valid order closes the dialog, writes the working copy and builds the channel names, so
    // row 3 is named T4 - R5.
    EXPECT_TRUE(result.close);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "ch_order.cfb"));
    EXPECT_EQ(o.channelName(3), "T4 - R5");
}

// A valid order takes effect even when its working copy cannot be written
// (a folder stands where the file should go, which defeats root too), and
// the operator is told it will be gone at the next start.
TEST(ChannelOrderEditor, AcceptReportsAWorkingCopyThatCannotBeWritten)
{
    TempDir dir;
    const auto target = dir / "ch_order.cfb";
    std::filesystem::create_directory(target);
    ChannelOrderTable o;
    o.setChannelCount(4);
    ChannelOrderEditor e(o);
    setRow(o, 0, 1, "T2R2");
    setRow(o, 1, 1, "T1R1");
    setRow(o, 2, 2, "T4R4");
    setRow(o, 3, 2, "T4R5");
    const auto result = e.accept(smallSlots(), target);
    EXPECT_TRUE(result.close);
    EXPECT_EQ(result.message, "The channel order cannot be saved to " + target.string() +
                                  ". It is used until the program ends.");
    // The new slot map and names are in effect although the file was not written, and the
    // directory in its place is left as it was.
    EXPECT_EQ(o.slotMap()[0], 1);
    EXPECT_EQ(o.channelName(0), "T2 - R2");
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST(ChannelOrderEditor, SaveAsNameWithoutExtensionGetsCfb)
{
    struct Case { const char* chosen; const char* saved; } cases[] = {
        {"/home/op/.config/DELVASoft/mine", "/home/op/.config/DELVASoft/mine.cfb"},
        {"/data/site.2026/order", "/data/site.2026/order.cfb"},
        {"/data/order.cfb", "/data/order.cfb"},
        {"/data/order.txt", "/data/order.txt"},
        {"", ""}, // cancelled
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithOrderExtension(c.chosen), c.saved) << c.chosen;
}
