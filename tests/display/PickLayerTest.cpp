// The radargram's picks without a screen: plot cells against traces and
// samples, and every change saved whole to PROFILE.picks.csv, never over a
// file it could not read and never losing a pick another program added.
#include "PickLayer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

using delva::test::readFileBytes;
using delva::test::writeFileBytes;

const std::string kHeader = std::string(kPickHeader) + "\n";

struct Layer {
    delva::test::TempDir dir{"picks"};
    std::string profile = (dir / "Walk_001").string();
    std::string file = PickFile::pathOf(profile);
    PickLayer layer;

    Layer()
    {
        // Two channels: 100 traces of 64 samples, 80 of 32.
        layer.setPlacer([](Pick& p) {
            p.timeNs = p.sample * 0.1;
            p.easting = 1000.0 + p.trace;
        });
    }
    bool open() { return layer.open(profile, {{100, 64}, {80, 32}}); }
};

TEST(PickPlotMap, CellsAndTracesAgree)
{
    // 64 samples on 600 rows (a sample over several rows), and 512 on 300.
    for (const PickPlotMap m : {PickPlotMap{40, 500, 600, 64}, PickPlotMap{0, 300, 300, 512}}) {
        for (int s : {0, 1, m.samples / 2, m.samples - 1}) {
            const auto cell = m.cellOf(41, s);
            ASSERT_TRUE(cell) << s;
            EXPECT_EQ(m.traceAt(cell->column), 41);
            if (m.samples <= m.height)
                EXPECT_EQ(m.sampleAt(cell->row), s) << s;
            else
                EXPECT_LE(std::abs(m.sampleAt(cell->row) - s), m.samples / m.height) << s;
        }
    }
    const PickPlotMap m{40, 500, 600, 64};
    EXPECT_EQ(m.cellOf(41, 0)->column, 0);  // trace 41 is stored trace 40, the left edge
    EXPECT_FALSE(m.cellOf(40, 0));          // left of the plot
    EXPECT_FALSE(m.cellOf(541, 0));         // right of the painted columns
    EXPECT_FALSE(m.cellOf(41, 64));         // below the last sample
    EXPECT_FALSE(m.cellOf(41, -1));
    EXPECT_EQ(m.sampleAt(10000), 63);
}

TEST(PickLayer, AddMoveDeleteRewriteTheFile)
{
    Layer l;
    ASSERT_TRUE(l.open()) << l.layer.error(); // no file yet: no pick
    EXPECT_TRUE(l.layer.picks().empty());

    ASSERT_TRUE(l.layer.add(10, 20, 1, "Pipe", "under the kerb, 2 m")) << l.layer.error();
    ASSERT_TRUE(l.layer.add(50, 5, 0, "Void", ""));
    EXPECT_EQ(readFileBytes(l.file), kHeader + "10,20,2,0,1,1010,,,,Pipe,\"under the kerb, 2 m\"\n" +
                                         "50,5,0.5,0,0,1050,,,,Void,\n");

    // A move takes the new place's time and coordinates.
    const Pick pipe = l.layer.picks()[0];
    ASSERT_TRUE(l.layer.move(pipe, 12, 30));
    EXPECT_EQ(readFileBytes(l.file), kHeader + "12,30,3,0,1,1012,,,,Pipe,\"under the kerb, 2 m\"\n" +
                                         "50,5,0.5,0,0,1050,,,,Void,\n");

    ASSERT_TRUE(l.layer.remove(l.layer.picks()[1]));
    EXPECT_EQ(readFileBytes(l.file), kHeader + "12,30,3,0,1,1012,,,,Pipe,\"under the kerb, 2 m\"\n");
    ASSERT_EQ(l.layer.picks().size(), 1u);

    // Opened again, the layer finds what it wrote.
    PickLayer again;
    ASSERT_TRUE(again.open(l.profile, {{100, 64}, {80, 32}}));
    EXPECT_EQ(again.picks(), l.layer.picks());
}

TEST(PickLayer, ChangesKeepPicksAnotherProgramAdded)
{
    Layer l;
    ASSERT_TRUE(l.open());
    ASSERT_TRUE(l.layer.add(10, 20, 0, "Pipe", ""));
    // `delva pick` appends a line while the window shows the profile.
    writeFileBytes(l.file, readFileBytes(l.file) + "70,3,0.3,0.015,1,,,,,Cable,from the script\n");
    ASSERT_TRUE(l.layer.move(l.layer.picks()[0], 11, 20));
    EXPECT_EQ(readFileBytes(l.file),
              kHeader + "11,20,2,0,0,1011,,,,Pipe,\n70,3,0.3,0.015,1,,,,,Cable,from the script\n");
    EXPECT_EQ(l.layer.picks().size(), 2u);

    // A pick the other program removed cannot be moved; the layer shows the file again.
    const Pick gone = l.layer.picks()[0];
    writeFileBytes(l.file, kHeader);
    const std::string before = readFileBytes(l.file);
    EXPECT_FALSE(l.layer.move(gone, 30, 1));
    EXPECT_FALSE(l.layer.error().empty());
    EXPECT_TRUE(l.layer.picks().empty());
    EXPECT_EQ(readFileBytes(l.file), before);
}

TEST(PickLayer, RefusesWhatCannotBeStored)
{
    Layer l;
    ASSERT_TRUE(l.open());
    struct Case {
        int trace, sample, channel;
        std::string code, note;
    };
    const Case cases[] = {
        {0, 0, 0, "Pipe", ""},                         // traces count from 1
        {101, 0, 0, "Pipe", ""},                       // past channel 0's end
        {90, 0, 1, "Pipe", ""},                        // channel 1 is shorter
        {10, 32, 1, "Pipe", ""},                       // and has fewer samples
        {10, 0, 2, "Pipe", ""},                        // no such channel
        {10, 0, 0, "", "no code"},                     //
        {10, 0, 0, "Pipe", "two\nlines"},              //
        {10, 0, 0, std::string(1001, 'x'), ""},        //
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(l.layer.add(c.trace, c.sample, c.channel, c.code, c.note)) << c.trace << " " << c.code;
        EXPECT_FALSE(l.layer.error().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(l.file));
    ASSERT_TRUE(l.layer.add(10, 0, 0, "Pipe", ""));
    EXPECT_FALSE(l.layer.move(l.layer.picks()[0], 10, 64)); // off the trace
    EXPECT_EQ(l.layer.picks()[0].sample, 0);
}

TEST(PickLayer, NeverWritesOverAFileItCannotRead)
{
    Layer l;
    const std::string damaged = kHeader + "10,20,oops,0,0,,,,,Pipe,\n";
    writeFileBytes(l.file, damaged);
    EXPECT_FALSE(l.open());
    EXPECT_NE(l.layer.error().find("picks.csv"), std::string::npos) << l.layer.error();
    EXPECT_TRUE(l.layer.picks().empty());
    EXPECT_FALSE(l.layer.add(5, 5, 0, "Pipe", ""));
    EXPECT_NE(l.layer.error().find("left as it is"), std::string::npos) << l.layer.error();
    EXPECT_EQ(readFileBytes(l.file), damaged);

    // Damaged after opening: the change is refused too.
    writeFileBytes(l.file, kHeader);
    ASSERT_TRUE(l.open());
    ASSERT_TRUE(l.layer.add(5, 5, 0, "Pipe", ""));
    writeFileBytes(l.file, damaged);
    EXPECT_FALSE(l.layer.remove(l.layer.picks()[0]));
    EXPECT_EQ(readFileBytes(l.file), damaged);
}

TEST(PickLayer, AFailedSaveChangesNothing)
{
    Layer l;
    ASSERT_TRUE(l.open());
    ASSERT_TRUE(l.layer.add(10, 20, 0, "Pipe", ""));
    const std::string before = readFileBytes(l.file);
    // The folder is gone: nothing can be written.
    l.layer.open((l.dir / "gone" / "Walk_001").string(), {{100, 64}});
    EXPECT_FALSE(l.layer.add(11, 20, 0, "Void", ""));
    EXPECT_NE(l.layer.error().find("unchanged"), std::string::npos) << l.layer.error();
    EXPECT_TRUE(l.layer.picks().empty());
    EXPECT_EQ(readFileBytes(l.file), before);
}

TEST(PickLayer, PickAtFindsTheNearestOfTheChannelShown)
{
    Layer l;
    ASSERT_TRUE(l.open());
    ASSERT_TRUE(l.layer.add(11, 32, 0, "A", ""));
    ASSERT_TRUE(l.layer.add(14, 32, 0, "B", ""));
    ASSERT_TRUE(l.layer.add(12, 20, 1, "C", ""));
    const PickPlotMap map{0, 100, 64, 64}; // one row per sample
    EXPECT_EQ(l.layer.pickAt(map, 0, 10, 32, 6), 0u);
    EXPECT_EQ(l.layer.pickAt(map, 0, 12, 33, 6), 1u);
    EXPECT_EQ(l.layer.pickAt(map, 1, 10, 22, 6), 2u);
    EXPECT_FALSE(l.layer.pickAt(map, 0, 30, 32, 6));
    EXPECT_FALSE(l.layer.pickAt(map, 0, 10, 40, 6));
}

} // namespace
