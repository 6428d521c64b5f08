/*
 * Tests the shared library's C interface from outside the C++ code. It opens the built library to
 * check which dynamic symbols it defines. It then drives a filter list through create, load,
 * query, copy, remove, apply and save using only handles and integer return codes. It also checks
 * that null or out-of-range arguments return 0 or null. Static asserts fix the MeasureInfo layout
 * both sides rely on, and a helper with C linkage confirms the header also serves C callers.
 */
#include "filters.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

// Helper with C linkage; HeaderWorksFromC expects it to return 48, the same size asserted for
// MeasureInfo below.
extern "C" int FilterHeaderCheckC(void);

// MeasureInfo is passed by value across the C interface, so its size and field offsets must match
// on both sides: 48 bytes, frequency at 8 and intervalKind at 40.
static_assert(sizeof(MeasureInfo) == 48);
static_assert(offsetof(MeasureInfo, frequency) == 8);
static_assert(offsetof(MeasureInfo, intervalKind) == 40);

TEST(FilterExports, ExactlyTheFourteenNamesAreVisible)
{
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here with
    // dlerror's text rather than later at a call.
    void* so = dlopen(FILTERS_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << dlerror();
    // dlsym proves only that each name is present; the nm check below also rejects any extra
    // export.
    for (const char* name :
         {"FilterListCreate", "FilterListCreateCopy", "FilterListDestroy", "FilterListLoad", "FilterListSave",
          "FilterListGetSize", "FilterListGetFilter", "FilterListRemoveFilter", "FilterListApply", "FilterListEdit",
          "FilterListEditFilter", "FilterInfoCreate", "FilterInfoDestroy", "MeasureInfoLoad"})
        EXPECT_NE(dlsym(so, name), nullptr) << name;
    dlclose(so);

    // the defined dynamic symbols are exactly those names
    const std::string cmd = std::string("nm -D --defined-only ") + FILTERS_SO_PATH;
    // nm prints one line per defined dynamic symbol, which is collected so the full export set can
    // be compared.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        char type = 0;
        char name[400] = {};
        // Each line is address, type letter, name; %*s skips the address and %399s keeps the name
        // within its 400 bytes. Lines without all three fields are dropped.
        if (std::sscanf(buf, "%*s %c %399s", &type, name) == 2)
            names.push_back(name);
    }
    pclose(p);
    // Sorting removes nm's ordering from the comparison; the expected list is written
    // alphabetically.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"FilterInfoCreate", "FilterInfoDestroy", "FilterListApply",
                                               "FilterListCreate", "FilterListCreateCopy", "FilterListDestroy",
                                               "FilterListEdit", "FilterListEditFilter", "FilterListGetFilter",
                                               "FilterListGetSize", "FilterListLoad", "FilterListRemoveFilter",
                                               "FilterListSave", "MeasureInfoLoad"}));
}

TEST(FilterExports, ListLifecycleThroughTheCInterface)
{
    TempDir dir;
    const std::string path = (dir / "list.fdf").string();
    // Three blocks with LF line ends: Threshold (12), DC adjustment (1), AGC (10). The save at the
    // end rewrites them with CR LF.
    writeFileBytes(path, "FILTER:12\nLEVEL:100\nFILTER:1\nSTART:0\nEND:0\nFILTER:10\nSCALE:5000\nWINDOW:21\n");
    HFILTERLIST list = FilterListCreate();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(FilterListGetSize(list), 0);
    // A fresh list has no remembered file name, so a save with a null path returns 0.
    EXPECT_EQ(FilterListSave(list, nullptr), 0); // no file name yet
    ASSERT_EQ(FilterListLoad(list, path.c_str()), 1);
    ASSERT_EQ(FilterListGetSize(list), 3);

    FilterInfo* info = FilterInfoCreate();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->count, 0);
    // For a three-filter list, indexes -1 and 3 fall outside 0..2 and return 0.
    EXPECT_EQ(FilterListGetFilter(list, info, -1), 0);
    EXPECT_EQ(FilterListGetFilter(list, info, 3), 0);
    ASSERT_EQ(FilterListGetFilter(list, info, 0), 1);
    EXPECT_STREQ(info->name, "Threshold");
    ASSERT_EQ(info->count, 1);
    EXPECT_FLOAT_EQ(*static_cast<float*>(info->params[0].value), 100.0f);

    // The copy is taken before the removal, so it keeps all three filters.
    HFILTERLIST copy = FilterListCreateCopy(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FilterListRemoveFilter(list, -1), 0);
    EXPECT_EQ(FilterListRemoveFilter(list, 3), 0);
    // Index 2 is the AGC block, leaving Threshold then DC adjustment.
    EXPECT_EQ(FilterListRemoveFilter(list, 2), 1);
    EXPECT_EQ(FilterListGetSize(list), 2);
    EXPECT_EQ(FilterListGetSize(copy), 3);

    // threshold 100 then DC over the last samples
    MeasureInfo mi{};
    mi.samples = 5;
    mi.traces = 2;
    mi.frequency = 1000;
    const std::vector<int16_t> in = {50, 300, -200, 0, 0, 150, 150, 150, 150, 150};
    std::vector<int16_t> out(10);
    ASSERT_EQ(FilterListApply(list, in.data(), out.data(), mi), 1);
    // Threshold 100 turns 50 into 0 and keeps 300 and -200. The second trace, all 150, ends at 0
    // after the DC step.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 300, -200, 0, 0, 0, 0, 0, 0, 0}));
    *info->enabled = 0; // disabling through the published flag
    ASSERT_EQ(FilterListApply(list, in.data(), out.data(), mi), 1);
    EXPECT_EQ(out[0], 50);

    // A null path uses the file name the copy took over from list at load, rewriting that file
    // with CR LF line ends.
    ASSERT_EQ(FilterListSave(copy, nullptr), 1); // back to the loaded file
    EXPECT_EQ(readFileBytes(path),
              "FILTER:12\r\nLEVEL:100\r\nFILTER:1\r\nSTART:0\r\nEND:0\r\nFILTER:10\r\nSCALE:5000\r\nWINDOW:21\r\n");
    EXPECT_EQ(FilterInfoDestroy(info), 1);
    EXPECT_EQ(FilterListDestroy(copy), 1);
    EXPECT_EQ(FilterListDestroy(list), 1);
    // Destroying a null handle reports success.
    EXPECT_EQ(FilterListDestroy(nullptr), 1);
}

TEST(FilterExports, NullAndBadArgumentsFailCleanly)
{
    MeasureInfo mi{};
    EXPECT_EQ(FilterListCreateCopy(nullptr), nullptr);
    EXPECT_EQ(FilterListLoad(nullptr, "x"), 0);
    EXPECT_EQ(FilterListGetSize(nullptr), 0);
    // Each call here returns 0 or null for a null handle.
    EXPECT_EQ(FilterListApply(nullptr, nullptr, nullptr, mi), 0);
    EXPECT_EQ(FilterListEditFilter(nullptr, nullptr, nullptr, mi, 0), 0);
    EXPECT_EQ(MeasureInfoLoad(nullptr, "x"), 0);
    HFILTERLIST list = FilterListCreate();
    EXPECT_EQ(FilterListLoad(list, nullptr), 0);
    EXPECT_EQ(FilterListLoad(list, "/nonexistent/list.fdf"), 0);
    // The list is empty, so index 0 names no filter.
    EXPECT_EQ(FilterListEditFilter(list, nullptr, nullptr, mi, 0), 0); // no such filter
    EXPECT_EQ(FilterInfoDestroy(nullptr), 1);
    FilterListDestroy(list);
}

TEST(FilterExports, HeaderWorksFromC)
{
    EXPECT_EQ(FilterHeaderCheckC(), 48);
}

TEST(FilterExports, MeasureInfoLoadReadsAHeader)
{
    TempDir dir;
    // DISTANCE FLAG:1 makes DISTANCE INTERVAL the interval, with intervalKind 1. LAST TRACE
    // supplies the trace count.
    writeFileBytes(dir / "p.rad", "SAMPLES:256\r\nFREQUENCY:2000\r\nDISTANCE FLAG:1\r\nTIME FLAG:0\r\n"
                                  "DISTANCE INTERVAL:0.05\r\nANTENNA SEPARATION:0.3\r\nLAST TRACE:1200\r\n");
    MeasureInfo mi{};
    ASSERT_EQ(MeasureInfoLoad(&mi, (dir / "p.rad").string().c_str()), 1);
    EXPECT_EQ(mi.samples, 256);
    EXPECT_EQ(mi.traces, 1200);
    EXPECT_DOUBLE_EQ(mi.frequency, 2000);
    EXPECT_DOUBLE_EQ(mi.interval, 0.05);
    EXPECT_EQ(mi.intervalKind, 1);
}
