/*
 * Exercises CFilterList, which loads a filter definition file and exposes each filter by index as
 * a CFilterInfo with a name and typed properties. The test loads five filters, then reads a FIR
 * property and writes it through the range check. It then prunes the list to the kinds kept before
 * a measurement and removes entries by index, checking the names left each time.
 */
#include "CFilterList.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {
// Joins the names with a trailing ';' each, so an empty list gives "" and the order of the entries
// is part of the compared string.
std::string Names(const CFilterList& list)
{
    std::string s;
    for (int i = 0; i < list.GetSize(); ++i)
        s += list.GetInfo(i)->Name() + ";";
    return s;
}
} // namespace

TEST(CFilterList, MirrorsFollowTheLibraryList)
{
    TempDir dir;
    writeFileBytes(dir / "l.fdf", "FILTER:10\nSCALE:1\nWINDOW:3\nFILTER:11\nLOW:7\nHIGH:9\nFILTER:5\nGRID:3\n"
                                  "FILTER:2\nSTART:1\nLINEAR:2\nEXPONENT:3\nFILTER:14\nLOW:1\nHIGH:1\n");
    CFilterList list;
    EXPECT_EQ(list.GetSize(), 0);
    // Out-of-range indices, here on an empty list, give nullptr rather than failing.
    EXPECT_EQ(list.GetInfo(0), nullptr);
    ASSERT_TRUE(list.Load((dir / "l.fdf").string()));
    EXPECT_EQ(Names(list), "AGC;FIR;Median;Time gain;Triangular FIR;");
    const CFilterInfo* fir = list.GetInfo(1);
    // For the FIR entry (LOW:7, HIGH:9 in the file) the three properties are Enabled, Low and
    // High, in that order.
    ASSERT_EQ(fir->Properties().size(), 3u);
    EXPECT_EQ(fir->Properties()[0]->caption, "Enabled");
    const auto& low = static_cast<const CBaseProperty<int32_t>&>(*fir->Properties()[1]);
    EXPECT_EQ(low.caption, "Low");
    EXPECT_EQ(low.Get(), 7);
    // Set reports whether the value was taken: false for 700, true for 11, after which Get
    // reflects the new value.
    EXPECT_FALSE(low.Set(700)); // refused by the library's range check
    EXPECT_TRUE(low.Set(11));
    EXPECT_EQ(low.Get(), 11);
    EXPECT_EQ(list.GetInfo(5), nullptr);

    // before a measurement only FIR, Time gain and DC adjustment stay
    EXPECT_EQ(list.PruneForAcquisition(), 3);
    EXPECT_EQ(Names(list), "FIR;Time gain;");
    EXPECT_EQ(list.PruneForAcquisition(), 0);
    // Only indices 0 and 1 remain, so removing index 2 fails and changes nothing.
    EXPECT_FALSE(list.RemoveFilter(2));
    EXPECT_TRUE(list.RemoveFilter(0));
    EXPECT_EQ(Names(list), "Time gain;");
}
