// Channel midpoints from a known firing table, the order's shifts, and the
// antenna offset carried onto the ground.
#include "ArrayGeometry.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// T1->R2, T3->R3 R4, and in table 2 T16->R16: four channels.
CSequenceTables knownTables()
{
    // The empty slot between the two firings yields no channel, and table 2's channel follows
    // table 1's in channel order.
    CSequenceTables t;
    t.table(1) = {CSequence(1, {2}), CSequence::emptySlot(), CSequence(3, {3, 4})};
    t.table(2) = {CSequence(16, {16})};
    return t;
}

TEST(ArrayGeometry, MidpointsFromTransmitterAndReceiver)
{
    ChannelOrderTable order;
    order.setChannelCount(4);
    ArrayGeometrySettings s;
    s.elementSpacing = 0.1;
    // With no pair text and no shifts in the order, each midpoint is the average of transmitter
    // and receiver element, taken from centre 8.5 and scaled by spacing; T1R2 gives (1.5 - 8.5) *
    // 0.1 = -0.7.
    const ArrayGeometry g(knownTables(), order, s);
    ASSERT_EQ(g.channels().size(), 4u);
    EXPECT_EQ(g.source(), ArrayGeometry::Source::Elements);
    // Elements 1..16 across, centre between 8 and 9 (8.5).
    struct Row { int tx, rx; double right; } rows[] = {
        {1, 2, (1.5 - 8.5) * 0.1}, {3, 3, (3.0 - 8.5) * 0.1}, {3, 4, (3.5 - 8.5) * 0.1}, {16, 16, (16 - 8.5) * 0.1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.channels()[i].transmitter, rows[i].tx);
        EXPECT_EQ(g.channels()[i].receiver, rows[i].rx);
        EXPECT_NEAR(g.channels()[i].right, rows[i].right, 1e-12);
        EXPECT_DOUBLE_EQ(g.channels()[i].forward, 0.0);
    }
    // The extremes are the outermost midpoints, T1R2 at -0.7 and T16R16 at 0.75, so the swath
    // width is their difference, 1.45.
    EXPECT_NEAR(g.leftmost(), -0.7, 1e-12);
    EXPECT_NEAR(g.rightmost(), 0.75, 1e-12);
    EXPECT_NEAR(g.swathWidth(), 1.45, 1e-12);
}

TEST(ArrayGeometry, OrderTableNamesThePairAndItsShiftsWin)
{
    ChannelOrderTable order;
    order.setChannelCount(4);
    // The order carries channel 0 as T16R16 (the unit's slot map reorders).
    order.rows[0].configText = "T16R16";
    ArrayGeometrySettings s;
    s.elementSpacing = 0.1;
    {
        // Channel 0's text T16R16 overrides the table's T1R2, so its midpoint moves to (16 - 8.5)
        // * 0.1 = 0.75.
        const ArrayGeometry g(knownTables(), order, s);
        EXPECT_EQ(g.channels()[0].transmitter, 16);
        EXPECT_NEAR(g.channels()[0].right, 0.75, 1e-12);
        EXPECT_EQ(g.channels()[1].transmitter, 3); // no text: the table's slot
    }
    // A shift on one row switches the whole geometry to order shifts, so rows without entries sit
    // at zero instead of at their element midpoints.
    order.rows[2].xShift = -0.4f;
    order.rows[2].yShift = 0.25f;
    const ArrayGeometry g(knownTables(), order, s);
    EXPECT_EQ(g.source(), ArrayGeometry::Source::OrderShifts);
    // Shifts are stored as floats, hence the looser 1e-6 tolerance.
    EXPECT_NEAR(g.channels()[2].right, -0.4, 1e-6);
    EXPECT_NEAR(g.channels()[2].forward, 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(g.channels()[0].right, 0.0); // entered as zero
}

TEST(ArrayGeometry, AntennaOffsetCarriesChannelsOntoTheGround)
{
    ChannelOrderTable order;
    order.setChannelCount(4);
    ArrayGeometrySettings s;
    s.elementSpacing = 0.1;
    s.antennaForward = 1.0; // antenna 1 m ahead of and 0.5 m right of the reference
    s.antennaRight = 0.5;
    const ArrayGeometry g(knownTables(), order, s);
    const PlanPoint antenna{100.0, 200.0};
    // Travelling north: right is east.
    auto p = g.place(3, antenna, 0.0);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->east, 100.0 - 0.5 + 0.75, 1e-9);
    EXPECT_NEAR(p->north, 200.0 - 1.0, 1e-9);
    // Travelling east: right is south.
    p = g.place(3, antenna, std::numbers::pi / 2);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->east, 100.0 - 1.0, 1e-9);
    EXPECT_NEAR(p->north, 200.0 + 0.5 - 0.75, 1e-9);
    // Channel indices outside 0..3 give an empty result instead of a point.
    EXPECT_FALSE(g.place(4, antenna, 0.0));
    EXPECT_FALSE(g.place(-1, antenna, 0.0));
}

TEST(ArrayGeometry, SettingsRoundTripAndRefuseNonsense)
{
    MemorySettingsStore store;
    ArrayGeometrySettings s;
    s.elementSpacing = 0.12;
    s.antennaForward = -0.35;
    s.antennaRight = 0.2;
    s.antennaUp = 1.8;
    s.save(store);
    ArrayGeometrySettings back;
    back.read(store);
    EXPECT_EQ(back, s);

    // Each bad text is stored for AntennaUp together with a negative spacing, and read must fall
    // back to 0.0 and 0.075; "1,5" covers a comma decimal and "1e9" a huge value.
    const char* bad[] = {"abc", "1,5", "nan", "1e9", ""};
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        store.setString(ArrayGeometrySettings::kSection, "AntennaUp", b);
        store.setString(ArrayGeometrySettings::kSection, "ElementSpacing", "-1");
        ArrayGeometrySettings r;
        r.read(store);
        EXPECT_DOUBLE_EQ(r.antennaUp, 0.0);
        EXPECT_DOUBLE_EQ(r.elementSpacing, 0.075);
    }
}

TEST(ArrayGeometry, ParsePair)
{
    // A pair parses only as T, a transmitter from 1 to 16, R and receiver digits with nothing
    // after; T0 and T17 fail on range, and reversed letters or missing or trailing parts fail on
    // form.
    struct C { const char* t; bool ok; int tx, rx; } cases[] = {
        {"T3R12", true, 3, 12}, {"T16R1", true, 16, 1}, {"T0R1", false, 0, 0}, {"T17R1", false, 0, 0},
        {"R1T2", false, 0, 0},  {"T3", false, 0, 0},    {"T3R", false, 0, 0},  {"T3R4x", false, 0, 0}, {"", false, 0, 0}};
    for (const C& c : cases) {
        SCOPED_TRACE(c.t);
        // tx and rx are compared only on success, so a failed parse may leave them holding any
        // value.
        int tx = 0, rx = 0;
        EXPECT_EQ(ArrayGeometry::parsePair(c.t, tx, rx), c.ok);
        if (c.ok) {
            EXPECT_EQ(tx, c.tx);
            EXPECT_EQ(rx, c.rx);
        }
    }
}

} // namespace
