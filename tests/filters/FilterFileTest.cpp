/*
 * Tests the C++ side of the filter library: the factory registry, FilterList's keyword text
 * format, header reading into MeasureInfo, and applying loaded filters. Registry tests check
 * order, ids, names, reverse lookup and cloning. File tests write text through LoadText, which
 * puts it in a temporary file and loads it into a fresh FilterList. They then check the success
 * flag, the resulting filter ids and parameter values, and the bytes a later Save writes. The
 * final test loads extreme parameter values, runs each filter over two block shapes and saves
 * again.
 */
#include "FilterTestUtil.h"

#include "CAGCFilter.h"
#include "CCustomGainFilter.h"
#include "CFIRFilter.h"
#include "CFilterFactory.h"
#include "CGridFilter.h"
#include "CMeanFilter.h"
#include "CThresholdFilter.h"
#include "CTimeGainFilter.h"
#include "FilterList.h"
#include "FilterRegistry.h"
#include "MeasureInfoReader.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <typeinfo>

using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {
// Returns the list even when Load fails, with Load's result in ok. Every call overwrites the same
// in.fdf inside dir.
std::unique_ptr<FilterList> LoadText(const TempDir& dir, const std::string& text, bool& ok)
{
    auto list = std::make_unique<FilterList>();
    const auto path = (dir / "in.fdf").string();
    writeFileBytes(path, text);
    ok = list->Load(path);
    return list;
}
} // namespace

TEST(FilterRegistry, OrderIdsNamesAndTypes)
{
    struct Row {
        int id;
        const char* name;
    };
    // Registry order is not id order: id 8 is third and id 3 is eighth.
    // EveryFilterSurvivesSaveAndLoad relies on this order when it casts filters[7] to custom gain
    // and filters[3] to the grid type.
    const Row rows[] = {{1, "DC adjustment"}, {2, "Time gain"}, {8, "Delete mean trace"}, {4, "Average"},
                        {5, "Median"},        {6, "Moving average"}, {7, "Moving median"}, {3, "Custom gain"},
                        {10, "AGC"},          {12, "Threshold"}, {11, "FIR"},          {14, "Triangular FIR"},
                        {13, "HFIR"}};
    const auto& reg = FilterRegistry();
    ASSERT_EQ(reg.size(), std::size(rows));
    for (std::size_t i = 0; i < reg.size(); ++i) {
        EXPECT_EQ(reg[i]->id, rows[i].id);
        EXPECT_EQ(reg[i]->displayName, rows[i].name);
        auto f = reg[i]->Create();
        EXPECT_EQ(f->GetId(), rows[i].id);
        EXPECT_STREQ(f->GetName(), rows[i].name);
        // FindFactoryOf goes from an instance back to its factory, and FindFactoryById from an id.
        // Both must give the same registry entry.
        EXPECT_EQ(FindFactoryOf(*f), reg[i]) << rows[i].name;
        EXPECT_EQ(FindFactoryById(rows[i].id), reg[i]);
        EXPECT_EQ(f->enabled, 1);
    }
    // Id 9 is a gap in the numbering and has no factory.
    EXPECT_EQ(FindFactoryById(9), nullptr);
}

TEST(FilterRegistry, CloneCopiesParametersAndEnabled)
{
    CAGCFilter agc;
    agc.scale = 77;
    agc.window = 9;
    agc.enabled = 0;
    // The factory is found from the object itself. The clone keeps the derived type and also the
    // disabled flag, while Create yields enabled filters.
    auto copy = FindFactoryOf(agc)->Clone(agc);
    auto& c = static_cast<CAGCFilter&>(*copy);
    EXPECT_EQ(typeid(*copy), typeid(CAGCFilter));
    EXPECT_EQ(c.scale, 77);
    EXPECT_EQ(c.window, 9);
    EXPECT_EQ(c.enabled, 0);
}

TEST(FilterFile, SaveWritesKeywordLinesWithCrLf)
{
    TempDir dir;
    FilterList list;
    list.filters.push_back(FindFactoryById(10)->Create());
    list.filters.push_back(FindFactoryById(11)->Create());
    auto tg = FindFactoryById(2)->Create();
    static_cast<CTimeGainFilter&>(*tg).linear = 13.45f;
    static_cast<CTimeGainFilter&>(*tg).exponent = 0.5f;
    list.filters.push_back(std::move(tg));
    auto th = std::make_unique<CThresholdFilter>();
    // Saved as LEVEL:10, so the level is written as an integer, while time gain's 13.45 and 0.5
    // keep their decimals.
    th->level = 10.7f;
    list.filters.push_back(std::move(th));
    const auto path = (dir / "out.fdf").string();
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(readFileBytes(path), "FILTER:10\r\nSCALE:5000\r\nWINDOW:21\r\nFILTER:11\r\nLOW:5\r\nHIGH:15\r\n"
                                   "FILTER:2\r\nSTART:0\r\nLINEAR:13.45\r\nEXPONENT:0.5\r\n"
                                   "FILTER:12\r\nLEVEL:10\r\n");
    // Saving to an explicit path also makes it the remembered file name.
    EXPECT_EQ(list.fileName, path);
}

TEST(FilterFile, EveryFilterSurvivesSaveAndLoad)
{
    TempDir dir;
    FilterList list;
    for (const CFilterFactory* f : FilterRegistry())
        list.filters.push_back(f->Create());
    auto& cg = static_cast<CCustomGainFilter&>(*list.filters[7]);
    cg.lower = 2;
    cg.upper = 12;
    cg.curve[3] = 0.25f;
    // curve holds at least 32 entries, the same count as the GAIN lines in
    // AbsurdValuesApplyWithoutHarm. Entries left unset load back as 0.
    cg.curve[31] = 1.0f;
    static_cast<CGridFilter&>(*list.filters[3]).index = 3;
    const auto path = (dir / "all.fdf").string();
    ASSERT_TRUE(list.Save(path));
    FilterList back;
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.filters.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i)
        EXPECT_EQ(back.filters[i]->GetId(), list.filters[i]->GetId());
    const auto& cg2 = static_cast<CCustomGainFilter&>(*back.filters[7]);
    EXPECT_FLOAT_EQ(cg2.lower, 2);
    EXPECT_FLOAT_EQ(cg2.upper, 12);
    EXPECT_FLOAT_EQ(cg2.curve[3], 0.25f);
    EXPECT_FLOAT_EQ(cg2.curve[31], 1.0f);
    EXPECT_FLOAT_EQ(cg2.curve[0], 0.0f);
    EXPECT_EQ(static_cast<CGridFilter&>(*back.filters[3]).index, 3);
    // saving the loaded list again gives the same bytes
    const auto again = (dir / "again.fdf").string();
    ASSERT_TRUE(back.Save(again));
    EXPECT_EQ(readFileBytes(again), readFileBytes(path));
}

TEST(FilterFile, ReaderCases)
{
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::vector<int> ids;
    };
    // A known block fails the whole load if a keyword is missing, out of order, too long or
    // truncated. A block whose id is unknown, overflows or does not parse is skipped with its
    // lines, and the load still succeeds.
    const Case cases[] = {
        {"unknown id skipped", "FILTER:99\nSCALE:5\n", true, {}},
        {"keyword never found", "FILTER:10\nSCALE:700\n", false, {}},
        {"LF and CR LF mixed", "FILTER:10\r\nSCALE:1\nWINDOW:3\r\nFILTER:11\nLOW:1\r\nHIGH:2\n", true, {10, 11}},
        {"no final line end", "FILTER:12\nLEVEL:4", true, {12}},
        {"other lines ignored", "# list\nFILTER:12\nnoise\nLEVEL:4\nmore\n", true, {12}},
        {"empty file", "", true, {}},
        {"keywords out of order", "FILTER:10\nWINDOW:3\nSCALE:1\n", false, {}},
        {"block line too long", std::string(200, 'x') + "\nFILTER:12\nLEVEL:1\n", false, {}},
        {"keyword line too long", "FILTER:12\nLEVEL:1" + std::string(300, '0') + "\n", false, {}},
        {"huge line", std::string(10'000'000, 'A'), false, {}},
        {"binary garbage", std::string("\x00\xff\x13\x89PNG\r\n\x1a\n\x00\x00FILTER:\x01", 21), true, {}},
        {"truncated block", "FILTER:13\nLOW:5\nHIGH:", false, {}},
        {"id overflow", "FILTER:99999999999999999999\nLEVEL:3\n", true, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        bool ok = false;
        auto list = LoadText(dir, c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        // Ids are compared only for successful loads.
        if (!ok)
            continue;
        std::vector<int> ids;
        for (const auto& f : list->filters)
            ids.push_back(f->GetId());
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST(FilterFile, ValueCases)
{
    TempDir dir;
    bool ok = false;
    // A value that does not parse keeps the default 5000, and the block still loads.
    auto agc = LoadText(dir, "FILTER:10\nSCALE:abc\nWINDOW:9\n", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(static_cast<CAGCFilter&>(*agc->filters[0]).scale, 5000);
    EXPECT_EQ(static_cast<CAGCFilter&>(*agc->filters[0]).window, 9);

    auto fir = LoadText(dir, "FILTER:11\nLOWER:3\nHIGH:  40\n", ok); // prefix match, blanks skipped
    ASSERT_TRUE(ok);
    EXPECT_EQ(static_cast<CFIRFilter&>(*fir->filters[0]).low, 3);
    EXPECT_EQ(static_cast<CFIRFilter&>(*fir->filters[0]).high, 40);

    struct Grid {
        const char* line;
        int index;
    };
    // GRID values map to an index: 7 and 8 give 2, 13 gives 5, 1000000 clamps to 49, and 1 or any
    // negative value gives 0.
    for (const Grid& g : {Grid{"GRID:7", 2}, Grid{"GRID:8", 2}, Grid{"GRID:13", 5}, Grid{"GRID:1000000", 49},
                          Grid{"GRID:-5", 0}, Grid{"GRID:-2147483648", 0}, Grid{"GRID:1", 0}}) {
        auto l = LoadText(dir, std::string("FILTER:4\n") + g.line + "\n", ok);
        ASSERT_TRUE(ok) << g.line;
        EXPECT_EQ(static_cast<CGridFilter&>(*l->filters[0]).index, g.index) << g.line;
    }
    auto grid = LoadText(dir, "FILTER:4\nGRID:8\n", ok);
    const auto path = (dir / "grid.fdf").string();
    ASSERT_TRUE(grid->Save(path));
    // Index 2 writes back as GRID:7, so GRID:8 does not survive the round trip.
    EXPECT_EQ(readFileBytes(path), "FILTER:4\r\nGRID:7\r\n");

    // Integers past the int range clamp to 2147483647 instead of wrapping.
    auto big = LoadText(dir, "FILTER:11\nLOW:2147483647\nHIGH:99999999999\n", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(static_cast<CFIRFilter&>(*big->filters[0]).low, 2147483647);
    EXPECT_EQ(static_cast<CFIRFilter&>(*big->filters[0]).high, 2147483647);

    // Both NaN and an overflowing exponent read as 1.0.
    auto nan = LoadText(dir, "FILTER:2\nSTART:1\nLINEAR:nan\nEXPONENT:1e999\n", ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(static_cast<CTimeGainFilter&>(*nan->filters[0]).linear, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<CTimeGainFilter&>(*nan->filters[0]).exponent, 1.0f);
}

TEST(FilterFile, FailedLoadLeavesListUnchanged)
{
    TempDir dir;
    bool ok = false;
    auto list = LoadText(dir, "FILTER:12\nLEVEL:4\n", ok);
    ASSERT_TRUE(ok);
    const auto firstName = list->fileName;
    writeFileBytes(dir / "bad.fdf", "FILTER:10\nSCALE:700\n");
    EXPECT_FALSE(list->Load((dir / "bad.fdf").string()));
    EXPECT_FALSE(list->Load((dir / "missing.fdf").string()));
    EXPECT_FALSE(list->Load(dir.path().string())); // a folder reads as an error, not as an empty file
    // After three failed loads the list keeps its single Threshold filter and its earlier file
    // name.
    ASSERT_EQ(list->filters.size(), 1u);
    EXPECT_EQ(list->filters[0]->GetId(), 12);
    EXPECT_EQ(list->fileName, firstName);
}

TEST(FilterFile, SaveCases)
{
    TempDir dir;
    FilterList list;
    // With no remembered name, nullopt fails. An empty list then saves an empty file.
    EXPECT_FALSE(list.Save(std::nullopt)); // never loaded or saved
    const auto path = (dir / "empty.fdf").string();
    ASSERT_TRUE(list.Save(path));
    EXPECT_EQ(readFileBytes(path), "");
    list.filters.push_back(FindFactoryById(12)->Create());
    ASSERT_TRUE(list.Save(std::nullopt)); // the remembered name
    EXPECT_EQ(readFileBytes(path), "FILTER:12\r\nLEVEL:10\r\n");
    // A save that cannot open its path leaves the remembered name unchanged.
    EXPECT_FALSE(list.Save((dir / "no-such-folder" / "x.fdf").string()));
    EXPECT_EQ(list.fileName, path);
}

TEST(MeasureInfoReader, HeaderCases)
{
    // FREQUENCY STEPS follows FREQUENCY, so the frequency key must not pick up the later line.
    const std::string head = "SAMPLES:512\r\nFREQUENCY:1000.5\r\nFREQUENCY STEPS:20\r\n";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        int kind;
        double interval;
        int traces;
    };
    // The caller's sentinels -7, -3.0 and -1 show which fields the reader leaves alone. With
    // neither flag set, kind and interval keep the caller's values. A missing LAST TRACE returns
    // false after kind and interval are already set.
    const Case cases[] = {
        {"distance flag wins", head + "DISTANCE FLAG:1\nTIME FLAG:1\nTIME INTERVAL:0.5\nDISTANCE INTERVAL:0.02\n"
                                      "ANTENNA SEPARATION:0.1\nLAST TRACE:321\n",
         true, 1, 0.02, 321},
        {"time interval", head + "DISTANCE FLAG:0\nTIME FLAG:1\nTIME INTERVAL:0.5\nANTENNA SEPARATION:0.1\n"
                                 "LAST TRACE:7\n",
         true, 0, 0.5, 7},
        {"neither flag keeps caller values", head + "DISTANCE FLAG:0\nTIME FLAG:0\nANTENNA SEPARATION:0.1\n"
                                                    "LAST TRACE:9\n",
         true, -7, -3.0, 9},
        {"no last trace", head + "DISTANCE FLAG:1\nTIME FLAG:0\nDISTANCE INTERVAL:0.25\nANTENNA SEPARATION:0.1\n",
         false, 1, 0.25, -1},
        {"keywords out of order", "FREQUENCY:100\nSAMPLES:512\n", false, -7, -3.0, -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeFileBytes(dir / "p.rad", c.text);
        MeasureInfo mi{};
        mi.intervalKind = -7;
        mi.interval = -3.0;
        mi.traces = -1;
        // On success reserved is expected to read 0.0, so the reader clears it.
        mi.reserved = 5.0;
        EXPECT_EQ(ReadMeasureInfo(mi, (dir / "p.rad").string()), c.ok) << c.what;
        EXPECT_EQ(mi.intervalKind, c.kind) << c.what;
        EXPECT_DOUBLE_EQ(mi.interval, c.interval) << c.what;
        EXPECT_EQ(mi.traces, c.traces) << c.what;
        if (c.ok) {
            EXPECT_EQ(mi.samples, 512);
            EXPECT_DOUBLE_EQ(mi.frequency, 1000.5); // not the FREQUENCY STEPS line
            EXPECT_DOUBLE_EQ(mi.antennaSeparation, 0.1);
            EXPECT_EQ(mi.reserved, 0.0);
        }
    }
    MeasureInfo untouched{};
    untouched.samples = 42;
    // A missing file returns false and leaves samples at 42.
    EXPECT_FALSE(ReadMeasureInfo(untouched, (dir / "none.rad").string()));
    EXPECT_EQ(untouched.samples, 42);
}

TEST(FilterFile, AbsurdValuesApplyWithoutHarm)
{
    // each file is loaded and run over a small block; results must be finite
    // 16-bit values and every call must come back
    const char* files[] = {
        "FILTER:4\nGRID:1000000\n",
        "FILTER:5\nGRID:1000000\n",
        "FILTER:7\nGRID:2147483647\n",
        "FILTER:10\nSCALE:2147483647\nWINDOW:-5\n",
        "FILTER:10\nSCALE:5000\nWINDOW:2147483647\n",
        "FILTER:11\nLOW:2147483647\nHIGH:-2147483648\n",
        "FILTER:14\nLOW:2147483647\nHIGH:2147483647\n",
        "FILTER:13\nLOW:2147483647\nHIGH:2147483647\nSTART:-7\n",
        "FILTER:1\nSTART:-100\nEND:2147483647\n",
        "FILTER:8\nFIRST:-5\nLAST:2147483647\nFILE:0\n",
        "FILTER:2\nSTART:-2147483648\nLINEAR:3e38\nEXPONENT:3e38\n",
        "FILTER:3\n", // expanded below to 32 GAIN lines of +/-1e30 and limits of +/-3e38
        "FILTER:12\nLEVEL:-2147483648\n",
    };
    TempDir dir;
    // The 280 samples step by 7919 modulo 65536 and then shift down by 32768. Index 0 gives -32768
    // and index 1 gives 7919-32768 = -24849, so the values spread across the 16-bit range.
    std::vector<int16_t> in(40 * 7), out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    for (const char* text : files) {
        bool ok = false;
        std::string t = text;
        // rfind at position 0 tests for the prefix. The custom gain entry is rebuilt with 32 GAIN
        // lines alternating +1e30 and -1e30.
        if (t.rfind("FILTER:3", 0) == 0) {
            t = "FILTER:3\n";
            for (int k = 0; k < 32; ++k)
                t += k % 2 ? "GAIN:-1e30\n" : "GAIN:1e30\n";
            t += "UPPER:3e38\nLOWER:-3e38\n";
        }
        auto list = LoadText(dir, t, ok);
        ASSERT_TRUE(ok) << text;
        ASSERT_EQ(list->filters.size(), 1u) << text;
        // Both shapes cover the same 280 samples.
        ASSERT_TRUE(list->Apply(in.data(), out.data(), filtertest::Info(40, 7))) << text;
        // a second shape reuses the list's buffers
        ASSERT_TRUE(list->Apply(in.data(), out.data(), filtertest::Info(7, 40))) << text;
        // and the list saves again
        EXPECT_TRUE(list->Save((dir / "again.fdf").string())) << text;
    }
}
