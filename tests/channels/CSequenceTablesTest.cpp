/*
 * Tests CSequenceTables, the two transmitter/receiver sequence tables. They cover the default
 * content, the CRLF text form used for .cfa files, and regrouping, which spaces repeated
 * transmitters apart with empty slots. They also check the command stream sent to a control unit.
 * RecordingUi and RecordingUnit record every message and command so that they can be compared.
 * makeTable builds a table from lists of transmitters and receivers, and transmitters flattens a
 * table back to its transmitter numbers.
 */
#include "CSequenceTables.h"
#include "OperatorUi.h"
#include "TempDir.h"
#include "UnitCommander.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

struct RecordingUi : OperatorUi {
    struct Msg { std::string text, caption; };
    std::vector<Msg> shown;
    void message(const std::string& t, const std::string& c, Icon) override { shown.push_back({t, c}); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

struct RecordingUnit : UnitCommander {
    using Cmd = std::array<std::uint32_t, 5>;
    std::vector<Cmd> sent;
    // failAt counts from 0: with failAt 4 the first four commands are recorded, and the fifth
    // returns 7 without being recorded.
    int failAt = -1; // index of the command that fails
    bool isConnected() const override { return true; }
    int command(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) override
    {
        if (static_cast<int>(sent.size()) == failAt)
            return 7;
        sent.push_back({static_cast<std::uint32_t>(code), p0, p1, p2, p3});
        return 0;
    }
};

SequenceTable makeTable(std::initializer_list<std::pair<int, std::vector<int>>> entries)
{
    SequenceTable t;
    for (const auto& [tx, rx] : entries) {
        CSequence s(static_cast<std::uint8_t>(tx));
        for (int r : rx)
            s.receivers.push_back(static_cast<std::uint8_t>(r));
        t.push_back(s);
    }
    return t;
}

std::vector<int> transmitters(const SequenceTable& t)
{
    std::vector<int> v;
    for (const auto& s : t)
        v.push_back(s.transmitter);
    return v;
}

} // namespace

TEST(CSequenceTables, DefaultIsSixteenPairsAndNeedsNoEmptySlots)
{
    CSequenceTables t;
    ASSERT_EQ(t.table(1).size(), 16u);
    EXPECT_TRUE(t.table(2).empty());
    EXPECT_EQ(t.totalChannels(), 16);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(t.table(1)[k], CSequence(k + 1, {static_cast<std::uint8_t>(k + 1)}));
    const SequenceTable before = t.table(1);
    // Every default pair uses a distinct transmitter, so regrouping has nothing to space out and
    // leaves the table as it was.
    EXPECT_TRUE(t.RegroupTable(1));
    EXPECT_EQ(t.table(1), before);
}

TEST(CSequenceTables, CfaTextIsExact)
{
    CSequenceTables t;
    t.table(1) = makeTable({{3, {1, 2}}, {255, {}}, {12, {16}}});
    t.table(2) = makeTable({{1, {4}}});
    // Each line has T: with a three-digit transmitter, an underscore, the receiver count, and R:
    // entries of three digits, each followed by a space. A blank line separates the tables, and
    // 255 with count 0 marks an empty slot.
    EXPECT_EQ(t.toCfaText(),
              "table_1\r\n"
              "T:003 _ 2 R:001 R:002 \r\n"
              "T:255 _ 0 \r\n"
              "T:012 _ 1 R:016 \r\n"
              "\r\n"
              "table_2\r\n"
              "T:001 _ 1 R:004 \r\n");
}

TEST(CSequenceTables, SaveLoadRoundTripKeepsEmptySlots)
{
    TempDir dir;
    CSequenceTables a;
    a.setTransmitterSpacing(11);
    a.table(1) = makeTable({{1, {1}}, {1, {2}}});
    // Two T1 entries at spacing 11 regroup to 22 entries with 20 empty slots, and the round trip
    // must keep those slots.
    a.RegroupTable(1);
    a.table(2) = makeTable({{5, {3, 9}}});
    ASSERT_TRUE(a.SaveTables(dir / "x.cfa"));
    EXPECT_EQ(readFileBytes(dir / "x.cfa"), a.toCfaText());

    CSequenceTables b;
    // Clearing the 16 default pairs first makes the comparison fail if loading does not replace
    // table 1.
    b.table(1).clear();
    ASSERT_TRUE(b.LoadTables(dir / "x.cfa"));
    EXPECT_EQ(b.table(1), a.table(1));
    EXPECT_EQ(b.table(2), a.table(2));
    // Empty slots carry no receivers, so table 1 counts 2 channels, and the total is those 2 plus
    // the two receivers of T5.
    EXPECT_EQ(b.channelCount(1), 2);
    EXPECT_EQ(b.totalChannels(), 4);
}

TEST(CSequenceTables, LoadOfMissingFileLeavesTablesUnchanged)
{
    TempDir dir;
    CSequenceTables t;
    t.table(2) = makeTable({{2, {2}}});
    const CSequenceTables before = t;
    // A file that cannot be opened leaves both tables as they were, unlike parsing empty text,
    // which empties them.
    EXPECT_FALSE(t.LoadTables(dir / "nope.cfa"));
    EXPECT_EQ(t, before);
    // Saving into a directory that does not exist reports failure.
    EXPECT_FALSE(t.SaveTables(dir / "no" / "such" / "dir.cfa"));
}

TEST(CSequenceTables, ParserCases)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> tx1, tx2;
    };
    const std::vector<Case> cases = {
        {"plain LF line ends", "table_1\nT:001 _ 1 R:001 \n\ntable_2\nT:002 _ 1 R:002 \n", {1}, {2}},
        {"leading junk before table_1", "hello world table_1\r\nT:004 _ 1 R:001 \r\n", {4}, {}},
        {"malformed line ends table 1", "table_1\r\nT:001 _ 1 R:001 \r\nT:0x1 _ 1 R:002 \r\nT:003 _ 1 R:003 \r\n\r\ntable_2\r\nT:009 _ 1 R:009 \r\n", {1}, {9}},
        {"count larger than receivers listed", "table_1\r\nT:001 _ 3 R:001 \r\ntable_2\r\n", {}, {}},
        {"receiver out of range", "table_1\r\nT:001 _ 1 R:017 \r\n", {}, {}},
        {"transmitter out of range", "table_1\r\nT:020 _ 1 R:001 \r\n", {}, {}},
        {"transmitter modulo 256 gives an empty slot", "table_1\r\nT:511 _ 0 \r\nT:002 _ 1 R:001 \r\n", {255, 2}, {}},
        {"no table_2 line", "table_1\r\nT:001 _ 1 R:001 \r\n", {1}, {}},
        {"empty file", "", {}, {}},
        {"huge count", "table_1\r\nT:001 _ 99999999999 R:001 \r\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequenceTables t;
        // Each case starts from the 16 default pairs, so an empty expected table 1 shows that
        // parsing replaced them. In these cases a malformed or out-of-range line drops itself and
        // every later line of its table, while a following table_2 is still read. A transmitter of
        // 511 reduces modulo 256 to 255, the empty-slot marker.
        t.fromCfaText(c.text);
        EXPECT_EQ(transmitters(t.table(1)), c.tx1);
        EXPECT_EQ(transmitters(t.table(2)), c.tx2);
    }
}

TEST(CSequenceTables, RegroupCases)
{
    struct Case {
        const char* name;
        SequenceTable in;
        int spacing;
        std::vector<int> expectTx; // 0 = empty slot
    };
    // tx expands runs given as transmitter and length, writing 0 as 255, so {{1,1},{0,10}} is T1
    // followed by ten empty slots.
    auto tx = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<int> v;
        for (auto [value, n] : runs)
            v.insert(v.end(), n, value == 0 ? 255 : value);
        return v;
    };
    // Repeats of a transmitter must end up at least S entries apart, counting across the wrap from
    // the end back to the start. With S=11, T1 at positions 0 and 11 of a 22-entry table is 11
    // apart both ways, and a lone entry is padded to S so that its distance to itself is S.
    const std::vector<Case> cases = {
        {"same transmitter twice, S=11", makeTable({{1, {1}}, {1, {2}}}), 11, tx({{1, 1}, {0, 10}, {1, 1}, {0, 10}})},
        {"same transmitter twice, S=10", makeTable({{1, {1}}, {1, {2}}}), 10, tx({{1, 1}, {0, 9}, {1, 1}, {0, 9}})},
        {"single entry grows to S", makeTable({{7, {1}}}), 11, tx({{7, 1}, {0, 10}})},
        {"old empty slots are dropped first", makeTable({{2, {1}}, {255, {}}, {3, {2}}, {255, {}}}), 2, tx({{2, 1}, {3, 1}})},
        {"two short-table transmitters", makeTable({{1, {1}}, {2, {2}}}), 4, tx({{1, 1}, {2, 1}, {0, 2}})},
        // Padding the end for T1 alone leaves T2 one short of S across the wrap.
        {"every wrap-around violation is fixed", makeTable({{1, {1}}, {2, {2}}, {1, {3}}, {3, {4}}, {2, {5}}}), 4,
         tx({{1, 1}, {2, 1}, {0, 2}, {1, 1}, {3, 1}, {2, 1}, {0, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceTable t = c.in;
        CSequenceTables::regroup(t, c.spacing);
        EXPECT_EQ(transmitters(t), c.expectTx);
        // Besides the expected layout, every case must meet the spacing rule, stay unchanged when
        // regrouped again, and keep its channel count, because only empty slots are added or
        // dropped.
        EXPECT_FALSE(CSequenceTables::hasSpacingViolation(t, c.spacing));
        SequenceTable again = t;
        CSequenceTables::regroup(again, c.spacing);
        EXPECT_EQ(again, t) << "regrouping twice changed the table";
        EXPECT_EQ(CSequenceTables::channelCount(t), CSequenceTables::channelCount(c.in));
    }
}

TEST(CSequenceTables, RegroupLeavesNoViolationOnManyTables)
{
    // Deterministic pseudo-random tables: repeat transmitters often.
    unsigned seed = 12345;
    // The sequence is fixed by the seed, so a failing round can be reproduced. S falls in 1..14,
    // the length in 1..20 and the transmitters in 1..4, so any table longer than four entries
    // repeats a transmitter.
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 300; ++round) {
        const int S = 1 + static_cast<int>(next() % 14);
        SequenceTable t;
        const int n = 1 + static_cast<int>(next() % 20);
        for (int k = 0; k < n; ++k)
            t.emplace_back(static_cast<std::uint8_t>(1 + next() % 4), std::vector<std::uint8_t>{1});
        CSequenceTables::regroup(t, S);
        ASSERT_FALSE(CSequenceTables::hasSpacingViolation(t, S)) << "round " << round << " S " << S;
        SequenceTable again = t;
        CSequenceTables::regroup(again, S);
        // Regrouping an already regrouped table must return it unchanged.
        ASSERT_EQ(again, t) << "round " << round;
    }
}

TEST(CSequenceTables, OverlongTableWarnsWithItsNumber)
{
    CSequenceTables t;
    t.setTransmitterSpacing(40);
    // Seven T1 entries at spacing 40 regroup to 7 × 40 = 280 entries, which is more than a table
    // may hold. RegroupTable therefore returns false and reports once with the caption Error.
    t.table(2) = makeTable({{1, {1}}, {1, {2}}, {1, {3}}, {1, {4}}, {1, {5}}, {1, {6}}, {1, {7}}});
    RecordingUi ui;
    EXPECT_FALSE(t.RegroupTable(2, &ui));
    EXPECT_EQ(t.table(2).size(), 280u); // stays in that form
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, "Error");
    EXPECT_NE(ui.shown[0].text.find("in the table 2 is highly unoptimized"), std::string::npos);

    RecordingUnit unit;
    // A table left too long blocks the upload: -1 is returned before any command is sent.
    EXPECT_EQ(t.SendToControlUnit(unit, {}), -1);
    EXPECT_TRUE(unit.sent.empty());
}

TEST(CSequenceTables, CorruptSpacingSettingCannotBlowUpTheTable)
{
    // "sequences" comes from the settings file; a hand-edited huge value must
    // not make regrouping allocate without bound. Past 255 entries the table
    // is refused anyway, so the spacing never needs to be larger than 256.
    CSequenceTables t;
    t.setTransmitterSpacing(100000);
    t.table(1) = makeTable({{3, {1, 2}}});
    RecordingUi ui;
    EXPECT_FALSE(t.RegroupTable(1, &ui));
    // One entry padded at the capped spacing gives 256 entries. That is still over the limit, so
    // the call fails and warns.
    EXPECT_EQ(t.table(1).size(), 256u);
    EXPECT_EQ(ui.shown.size(), 1u);

    SequenceTable direct = makeTable({{1, {1}}, {1, {2}}});
    CSequenceTables::regroup(direct, 1 << 30);
    // Two entries at the cap of 256 give 512, and spacing 256 then holds between them.
    EXPECT_EQ(direct.size(), 512u);
    EXPECT_FALSE(CSequenceTables::hasSpacingViolation(direct, 256));
}

TEST(CSequenceTables, UploadOrderAndSlotMap)
{
    CSequenceTables t;
    t.table(1) = makeTable({{3, {1, 2}}, {255, {}}, {5, {7}}});
    t.table(2) = makeTable({{255, {}}, {16, {16}}});
    // In order, the slots are T3R1, T3R2, T5R7 and T16R16, and empty slots produce no commands.
    // Slot map values go into the 16-bit p0, so the -1 for slot 2 arrives as 0xFFFF.
    const std::vector<int> slotMap = {2, 0, -1, 1};
    RecordingUnit unit;
    ASSERT_EQ(t.SendToControlUnit(unit, slotMap), 0);
    // One leading command carries the table lengths 3 and 2. Each non-empty entry then sends one
    // command with its index and table (0 and 2 in table 1, 1 in table 2), one with its
    // transmitter minus 1, and one per receiver with the slot map value and the receiver minus 1.
    const std::vector<RecordingUnit::Cmd> expected = {
        {31, 0, 3, 0, 2},
        {32, 0, 0, 0, 0}, {34, 0, 2, 0, 0}, {33, 2, 0, 0, 0}, {33, 0, 1, 0, 0},
        {32, 0, 2, 0, 0}, {34, 0, 4, 0, 0}, {33, 0xFFFF, 6, 0, 0},
        {32, 0, 1, 1, 0}, {34, 0, 15, 0, 0}, {33, 1, 15, 0, 0},
    };
    EXPECT_EQ(unit.sent, expected);
}

TEST(CSequenceTables, UploadStopsAtFirstFailure)
{
    CSequenceTables t;
    RecordingUnit unit;
    unit.failAt = 4;
    // The default table needs more than four commands, so the fifth one fails, and its error code
    // 7 is what the upload returns.
    EXPECT_EQ(t.SendToControlUnit(unit, {}), 7);
    EXPECT_EQ(unit.sent.size(), 4u);
}

TEST(CSequenceTables, DisplayLines)
{
    // Receivers appear without zero padding, each followed by " ; ", and an empty slot shows as
    // <empty>.
    EXPECT_EQ(CSequenceTables::displayLine(CSequence(3, {1, 12})), "T3 ___ R1 ; R12 ; ");
    EXPECT_EQ(CSequenceTables::displayLine(CSequence::emptySlot()), "<empty>");
}

TEST(CSequenceTables, FailedSaveLeavesThePreviousFileWhole)
{
    TempDir dir;
    CSequenceTables stored;
    ASSERT_TRUE(stored.SaveTables(dir / "channels.cfa"));
    const std::string before = readFileBytes(dir / "channels.cfa");

    // A file-size limit makes the next write fail part way, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above so that going past the limit makes the write fail rather than end
    // the test process. The 100-byte limit is smaller than the text of the default table.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CSequenceTables changed;
    changed.table(2) = makeTable({{5, {1, 2, 3}}});
    const bool ok = changed.SaveTables(dir / "channels.cfa");
    // The old limit is restored before any assertion, so a failing check cannot leave later tests
    // limited.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    // After the failed save, the earlier file must remain byte for byte.
    EXPECT_EQ(readFileBytes(dir / "channels.cfa"), before);
}
