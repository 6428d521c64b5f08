/*
 * Checks where AppFolders puts things and how it fills the settings folder. The settings folder
 * comes from an absolute XDG_DATA_HOME, or else HOME/.local/share. Default files sit in
 * share/delvasoft beside the bin folder. Preparing the folder copies only the defaults that are
 * missing, and entering a folder changes the working directory only when that folder exists. Tests
 * that change the environment or the working directory set the old value back before they end.
 */
#include "AppFolders.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;
namespace fs = std::filesystem;

TEST(AppFolders, SettingsFolderFollowsXdgDataHome)
{
    // Assumes the test environment sets XDG_DATA_HOME; the value is kept so it can be restored
    // after the unset below.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(AppFolders::settingsFolder(), fs::path(saved) / "DELVASoft");
    setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(AppFolders::settingsFolder(), fs::path(std::getenv("HOME")) / ".local/share/DELVASoft");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppFolders::settingsFolder(), fs::path(std::getenv("HOME")) / ".local/share/DELVASoft");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(AppFolders, DefaultFilesAreBesideTheBinFolder)
{
    // The bin folder's parent plus share/delvasoft: /opt/delva/bin gives
    // /opt/delva/share/delvasoft.
    EXPECT_EQ(AppFolders::defaultFilesFolder("/opt/delva/bin"), fs::path("/opt/delva/share/delvasoft"));
    EXPECT_FALSE(AppFolders::programFolder().empty());
}

TEST(AppFolders, CopiesMissingDefaultsAndNeverOverwrites)
{
    TempDir dir;
    const fs::path defaults = dir / "share";
    fs::create_directories(defaults);
    for (const char* f : AppFolders::kDefaultFiles)
        if (std::string(f) != "FCODES.TXT") // a missing source is skipped
            writeFileBytes(defaults / f, std::string("shipped ") + f);
    // Neither deep nor DELVASoft exists yet, so preparing must create nested folders.
    const fs::path settings = dir / "deep" / "DELVASoft";

    auto r = AppFolders::prepareSettingsFolder(settings, defaults);
    ASSERT_TRUE(r.folderReady);
    // Every default file except the skipped FCODES.TXT.
    EXPECT_EQ(r.copied.size(), 7u);
    EXPECT_FALSE(fs::exists(settings / "FCODES.TXT"));

    writeFileBytes(settings / "channels.cfa", "edited by the operator");
    writeFileBytes(defaults / "FCODES.TXT", "codes");
    // Second run: channels.cfa now holds operator text and must be left alone, and the newly
    // shipped FCODES.TXT is the only copy made.
    r = AppFolders::prepareSettingsFolder(settings, defaults);
    EXPECT_EQ(r.copied, std::vector<std::string>{"FCODES.TXT"});
    EXPECT_EQ(readFileBytes(settings / "channels.cfa"), "edited by the operator");
}

TEST(AppFolders, SettingsFolderThatCannotBeCreatedIsReported)
{
    TempDir dir;
    writeFileBytes(dir / "file", "x");
    // The parent is a regular file, so the folder cannot be created and folderReady is false.
    EXPECT_FALSE(AppFolders::prepareSettingsFolder(dir / "file" / "DELVASoft", dir.path()).folderReady);
}

TEST(AppFolders, EnterFolderLeavesWorkingDirectoryForAVanishedFolder)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    EXPECT_FALSE(AppFolders::enterFolder(dir / "gone"));
    EXPECT_FALSE(AppFolders::enterFolder(""));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_TRUE(AppFolders::enterFolder(dir.path()));
    // Compared with the canonical path because the working directory is reported with symlinks
    // resolved.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));
    fs::current_path(before);
}
