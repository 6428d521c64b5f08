/*
 * Drives CChannelDlgLogic against a RecordingUi, which records each message shown and answers no
 * to every question, and a FakeUnit, which counts commands and reports a chosen connection state.
 * Each test builds a Fixture whose temporary directory holds the channels.cfa path. The Fixture
 * empties table 1 and opens the logic before any edit. The tests cover the transmitter and
 * receiver check boxes, refused adds, where added lines go, deletion and selection, OK with saving
 * and upload, Cancel, and loading or saving other files, including how failures reach the
 * operator.
 */
#include "CChannelDlgLogic.h"
#include "OperatorUi.h"
#include "TempDir.h"
#include "UnitCommander.h"

#include <gtest/gtest.h>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

struct RecordingUi : OperatorUi {
    std::vector<std::pair<std::string, std::string>> shown;
    // Keeps each message's text and caption in call order, so tests can count messages and check
    // both parts.
    void message(const std::string& t, const std::string& c, Icon) override { shown.emplace_back(t, c); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

struct FakeUnit : UnitCommander {
    bool connected = true;
    int commands = 0;
    bool isConnected() const override { return connected; }
    // Every command succeeds with 0; only the number of calls is recorded.
    int command(int, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        ++commands;
        return 0;
    }
};

struct Fixture {
    TempDir dir;
    CSequenceTables tables;
    RecordingUi ui;
    // Members are built in declaration order, so dir, tables and ui exist before logic, which is
    // given tables, ui and a path inside dir.
    CChannelDlgLogic logic{tables, ui, dir / "channels.cfa"};
    Fixture()
    {
        // Table 1 is emptied first, and open leaves it that way because no file exists yet.
        tables.table(1).clear();
        logic.open(); // no file yet: the tables stay
    }
};

} // namespace

TEST(CChannelDlgLogic, OnlyOneTransmitterIsChecked)
{
    Fixture f;
    f.logic.setTransmitter(3, true);
    f.logic.setTransmitter(5, true);
    // Checking 5 unchecks 3; bit n - 1 stands for element n, so the mask is 1 << 4.
    EXPECT_EQ(f.logic.transmitterMask(), 1u << 4);
    EXPECT_FALSE(f.logic.transmitterChecked(3));
    f.logic.setTransmitter(5, false);
    EXPECT_EQ(f.logic.transmitterMask(), 0u);
    // Receivers are independent.
    f.logic.setReceiver(1, true);
    f.logic.setReceiver(16, true);
    // R1 and R16 set bits 0 and 15, giving 0x8001.
    EXPECT_EQ(f.logic.receiverMask(), 0x8001u);
}

TEST(CChannelDlgLogic, AddRefusals)
{
    struct Case {
        const char* name;
        int tx;
        std::vector<int> rx;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no transmitter", 0, {1}, "Transmitter has to be defined!"},
        {"no receiver", 2, {}, "Receiver has to be defined!"},
        {"first clashing receiver is named", 2, {3, 4, 5}, "Receiver R4 already was used!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Table 1 already uses receivers 4 and 5 under T1, which the clashing case collides with.
        f.tables.table(1) = {CSequence(1, {4, 5})};
        if (c.tx)
            f.logic.setTransmitter(c.tx, true);
        for (int r : c.rx)
            f.logic.setReceiver(r, true);
        const auto masks = std::make_pair(f.logic.transmitterMask(), f.logic.receiverMask());
        // Refusals are checked in order: transmitter, then receiver, then the first receiver
        // already in the table, named R4 even though R5 also clashes.
        EXPECT_FALSE(f.logic.add(1));
        ASSERT_EQ(f.ui.shown.size(), 1u);
        EXPECT_EQ(f.ui.shown[0].first, c.message);
        EXPECT_EQ(f.ui.shown[0].second, "Error");
        EXPECT_EQ(f.tables.table(1).size(), 1u);
        // The boxes stay as they were.
        EXPECT_EQ(std::make_pair(f.logic.transmitterMask(), f.logic.receiverMask()), masks);
    }
}

TEST(CChannelDlgLogic, ReceiverMayRepeatAcrossTablesButNotWithin)
{
    Fixture f;
    f.tables.setTransmitterSpacing(1);
    f.logic.setTransmitter(1, true);
    f.logic.setReceiver(4, true);
    ASSERT_TRUE(f.logic.add(1));
    EXPECT_EQ(f.logic.transmitterMask(), 0u); // cleared after a successful add
    EXPECT_EQ(f.logic.receiverMask(), 0u);
    f.logic.setTransmitter(2, true);
    f.logic.setReceiver(4, true);
    EXPECT_TRUE(f.logic.add(2));
    f.logic.setTransmitter(3, true);
    f.logic.setReceiver(4, true);
    // R4 is already used in table 1, so the third add fails and the total stays at two; the second
    // add succeeded because reuse is checked only within one table.
    EXPECT_FALSE(f.logic.add(1));
    EXPECT_EQ(f.logic.total(), 2);
}

TEST(CChannelDlgLogic, AddInsertsBeforeSelectionAndRegroups)
{
    Fixture f;
    f.tables.setTransmitterSpacing(3);
    f.tables.table(1) = {CSequence(1, {1}), CSequence(2, {2}), CSequence(3, {3})};
    f.logic.select(1, 2);
    f.logic.setTransmitter(4, true); // touching a transmitter clears the selections
    EXPECT_EQ(f.logic.selection(1), -1);
    f.logic.setReceiver(9, true);
    // With row 1 selected, add inserts before it, and the selection stays on the new line at index
    // 1.
    f.logic.select(1, 1);
    ASSERT_TRUE(f.logic.add(1));
    EXPECT_EQ(f.logic.listLines(1),
              (std::vector<std::string>{"T1 ___ R1 ; ", "T4 ___ R9 ; ", "T2 ___ R2 ; ", "T3 ___ R3 ; "}));
    EXPECT_EQ(f.logic.selection(1), 1);

    // Adding a second T1 at the end spaces it out with empty slots.
    f.logic.select(1, -1);
    f.logic.setTransmitter(1, true);
    f.logic.setReceiver(10, true);
    ASSERT_TRUE(f.logic.add(1));
    EXPECT_EQ(f.logic.listLines(1),
              (std::vector<std::string>{"T1 ___ R1 ; ", "T4 ___ R9 ; ", "T2 ___ R2 ; ", "T3 ___ R3 ; ",
                                        "T1 ___ R10 ; ", "<empty>", "<empty>"}));
    EXPECT_FALSE(CSequenceTables::hasSpacingViolation(f.tables.table(1), 3));
    EXPECT_EQ(f.logic.total(), 5);
}

TEST(CChannelDlgLogic, DeleteSelectsThePreviousLine)
{
    Fixture f;
    f.tables.setTransmitterSpacing(1);
    f.tables.table(2) = {CSequence(1, {1}), CSequence(2, {2}), CSequence(3, {3})};
    // remove fails when the table has no selection.
    EXPECT_FALSE(f.logic.remove(2)); // nothing selected
    f.logic.select(2, 2);
    // Removing row 2 selects row 1; removing row 0 then keeps row 0 selected, which now holds T2.
    ASSERT_TRUE(f.logic.remove(2));
    EXPECT_EQ(f.logic.selection(2), 1);
    f.logic.select(2, 0);
    ASSERT_TRUE(f.logic.remove(2));
    EXPECT_EQ(f.logic.selection(2), 0);
    EXPECT_EQ(f.logic.listLines(2), std::vector<std::string>{"T2 ___ R2 ; "});
}

TEST(CChannelDlgLogic, OkSavesAndUploadsOnlyWhenConnected)
{
    Fixture f;
    f.tables.table(1) = {CSequence(1, {1}), CSequence(1, {2})};
    FakeUnit unit;
    unit.connected = false;
    // OK with a disconnected unit still regroups and saves, but sends no commands and returns 0.
    EXPECT_EQ(f.logic.ok(&unit, {}), 0);
    EXPECT_EQ(unit.commands, 0);
    // Two lines sharing T1 grow to 2 * 11 = 22 slots.
    EXPECT_EQ(f.tables.table(1).size(), 22u); // regrouped with spacing 11
    const std::string saved = readFileBytes(f.dir / "channels.cfa");
    // The saved file holds exactly the tables' cfa text.
    EXPECT_EQ(saved, f.tables.toCfaText());
    unit.connected = true;
    f.logic.ok(&unit, {});
    // Connected, OK sends 1 + 2 * 3 = 7 commands, and since all succeed no message is shown.
    EXPECT_EQ(unit.commands, 1 + 2 * 3);
    EXPECT_TRUE(f.ui.shown.empty());

    // A settings folder that cannot take the file: the operator is told.
    std::filesystem::remove(f.dir / "channels.cfa");
    // A directory at the file's path makes the save fail, and OK with no unit reports this once.
    std::filesystem::create_directory(f.dir / "channels.cfa");
    f.logic.ok(nullptr, {});
    ASSERT_EQ(f.ui.shown.size(), 1u);
    EXPECT_NE(f.ui.shown[0].first.find("cannot be saved"), std::string::npos);
}

TEST(CChannelDlgLogic, CancelDiscardsEdits)
{
    Fixture f;
    CSequenceTables saved;
    // A default CSequenceTables is saved to the file, and opening that file gives 16 channels.
    ASSERT_TRUE(saved.SaveTables(f.dir / "channels.cfa"));
    f.logic.open();
    EXPECT_EQ(f.logic.total(), 16);
    f.logic.select(1, 0);
    f.logic.remove(1);
    // cancel discards the removal, so the tables match the saved file again.
    f.logic.cancel();
    EXPECT_EQ(f.tables, saved);

    // Without a readable file Cancel returns to the tables as opened.
    std::filesystem::remove(f.dir / "channels.cfa");
    // With no file, open leaves the tables as they are, which equal saved after the cancel above,
    // and cancel then returns to that state.
    f.logic.open();
    f.logic.select(1, 0);
    f.logic.remove(1);
    f.logic.cancel();
    EXPECT_EQ(f.tables, saved);
}

TEST(CChannelDlgLogic, LoadAndSaveAsReportFailures)
{
    Fixture f;
    // A minimal cfa text: one line in table 1 and an empty table 2.
    writeFileBytes(f.dir / "x.cfa", "table_1\r\nT:002 _ 1 R:003 \r\n\r\ntable_2\r\n");
    f.logic.setTransmitter(5, true);
    // A successful load replaces the tables and clears the transmitter check box.
    ASSERT_TRUE(f.logic.loadFrom(f.dir / "x.cfa"));
    EXPECT_EQ(f.logic.transmitterMask(), 0u);
    EXPECT_EQ(f.logic.total(), 1);
    // The failed load keeps the loaded tables and shows one message; the failing saveAs below
    // shows the second.
    EXPECT_FALSE(f.logic.loadFrom(f.dir / "missing.cfa"));
    EXPECT_EQ(f.logic.total(), 1);
    EXPECT_FALSE(f.logic.saveAs(f.dir / "no" / "dir" / "y.cfa"));
    EXPECT_EQ(f.ui.shown.size(), 2u);
    ASSERT_TRUE(f.logic.saveAs(f.dir / "y.cfa"));
    // Saving the loaded tables reproduces the loaded file byte for byte.
    EXPECT_EQ(readFileBytes(f.dir / "y.cfa"), readFileBytes(f.dir / "x.cfa"));
}
