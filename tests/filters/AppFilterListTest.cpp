/*
 * Checks that application start-up reads the saved filter list from the settings folder without
 * sending the operator any message, whether that file is missing, valid, broken or garbage.
 * CountingUi counts each message and answers every question with no, so any prompt raised during
 * InitInstance shows as a nonzero count. Each case gets its own temporary directory and an
 * in-memory settings store, so no case sees another's files.
 */
#include "AppFolders.h"
#include "CDELVA_App.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {
struct CountingUi : OperatorUi {
    void message(const std::string&, const std::string&, Icon) override { ++messages; }
    bool ask(const std::string&, const std::string&) override { return false; }
    int messages = 0;
};
} // namespace

TEST(AppFilterList, StartUpLoadsTheSavedListQuietly)
{
    struct Case {
        const char* what;
        const char* content; // null: no file
        // Expected filter count after start-up: a broken or unreadable file must leave an empty
        // list rather than make InitInstance fail.
        int size;
    };
    const Case cases[] = {
        {"no file", nullptr, 0},
        {"saved list", "FILTER:12\r\nLEVEL:3\r\nFILTER:11\r\nLOW:1\r\nHIGH:3\r\n", 2},
        {"broken file", "FILTER:10\nSCALE:1\n", 0},
        {"garbage", "\x01\x02\x03", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto settings = dir / "settings";
        std::filesystem::create_directories(settings);
        if (c.content)
            writeFileBytes(settings / "filterslist", c.content);
        CountingUi ui;
        CDELVA_App app(ui, std::make_unique<MemorySettingsStore>());
        app.setSettingsFolder(settings);
        // The build tree's default files, so only the filter list can speak up.
        app.setProgramFolder(AppFolders::programFolder());
        ASSERT_TRUE(app.InitInstance()) << c.what;
        EXPECT_EQ(app.filterList().GetSize(), c.size) << c.what;
        EXPECT_EQ(ui.messages, 0) << c.what;
        // saving writes the list back where it came from
        EXPECT_TRUE(app.SaveFilterList()) << c.what;
        EXPECT_TRUE(std::filesystem::exists(settings / "filterslist")) << c.what;
    }
}
