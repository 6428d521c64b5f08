// Projects and stored profiles: names, backups, channel copies, swath choice.
#include "CDELVA_App.h"
#include "CProfileSet.h"
#include "FilterPreview.h"
#include "HelpTopics.h"
#include "MainCommands.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "ProjectWorkflow.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

// Records each message and caption in order and always answers No, like the recorder in the UI
// tests.
struct RecordingUi : OperatorUi {
    std::vector<std::pair<std::string, std::string>> shown;
    void message(const std::string& t, const std::string& c, Icon) override { shown.emplace_back(t, c); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// Writes a one-byte file; the naming and choosing tests care only that a file of that name exists.
void touch(const fs::path& p) { writeFileBytes(p, "x"); }

// Runs with the working directory restored and a fresh settings folder.
struct WorkflowFixture : ::testing::Test {
    RecordingUi ui;
    std::unique_ptr<CDELVA_App> app;
    TempDir settings{"settings"};
    TempDir work{"work"};
    fs::path cwd;
    // CreateProject and ResolveSwath move the working directory into the project folder (checked
    // in the tests below). It is saved here and restored in TearDown.
    void SetUp() override
    {
        cwd = fs::current_path();
        app = std::make_unique<CDELVA_App>(ui, std::make_unique<MemorySettingsStore>());
        app->setSettingsFolder(settings.path());
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override { fs::current_path(cwd); }
};

} // namespace

// The next number is one past the highest number found among the project's channel files, from any
// channel. Gaps are not reused: 000 and 007 give 008. Only names of the form Project_NNN with a
// .rd3 extension count; .rad, .cfa, Survey2_ and Surveyor_ are ignored. A trailing "_" in the
// project name is not doubled, and an empty name counts as "Profile".
TEST(ProjectNaming, NextProfileName)
{
    struct Case {
        const char* what;
        std::vector<const char*> files;
        const char* project;
        const char* expected;
    };
    const Case cases[] = {
        {"empty folder", {}, "Survey", "Survey_000"},
        {"five profiles", {"Survey_000_A000.rd3", "Survey_001_A000.rd3", "Survey_002_A000.rd3", "Survey_003_A001.rd3",
                           "Survey_004_A000.rd3"}, "Survey", "Survey_005"},
        {"gap is not refilled", {"Survey_000_A000.rd3", "Survey_007_A000.rd3"}, "Survey", "Survey_008"},
        {"name ending in _", {}, "Site_", "Site_000"},
        {"empty project name", {"Profile_002_A000.rd3"}, "", "Profile_003"},
        {"above 999", {"Survey_1203_A000.rd3"}, "Survey", "Survey_1204"},
        {"no digits counts as 0", {"Survey_abc.rd3"}, "Survey", "Survey_001"},
        {"other project and other extensions", {"Survey2_009_A000.rd3", "Survey_010_A000.rad", "Survey_011.cfa"},
         "Survey", "Survey_000"},
        {"prefix of a longer name", {"Surveyor_004_A000.rd3"}, "Survey", "Survey_000"},
    };
    for (const Case& c : cases) {
        // Every case gets its own empty folder, so files from one case never count in another.
        TempDir dir;
        for (const char* f : c.files)
            touch(dir / f);
        EXPECT_EQ(ProjectWorkflow::NextProfileName(dir.path().string(), c.project), c.expected) << c.what;
    }
}

TEST(ProjectNaming, FileKindsAndProfileNames)
{
    using K = ProjectWorkflow::FileKind;
    // Extensions are matched without regard to case. A bare "delva" with no dot is not a project.
    EXPECT_EQ(ProjectWorkflow::KindOf("/a/Line.delva"), K::Project);
    EXPECT_EQ(ProjectWorkflow::KindOf("/a/LINE.DELVA"), K::Project);
    EXPECT_EQ(ProjectWorkflow::KindOf("/a/Survey_003_A011.RaD"), K::Profile);
    EXPECT_EQ(ProjectWorkflow::KindOf("/a/Survey_003_A011.rd3"), K::Profile);
    EXPECT_EQ(ProjectWorkflow::KindOf("/a/Survey_003.mrk"), K::Other);
    EXPECT_EQ(ProjectWorkflow::KindOf("/a/delva"), K::Other);
    // The profile name drops the _Annn channel suffix and the extension. The project name drops
    // only the last _NNN, so inner underscores such as North_Field stay.
    EXPECT_EQ(ProjectWorkflow::ProfileNameOfChannelFile("/a/Survey_003_A011.rad"), "Survey_003");
    EXPECT_EQ(ProjectWorkflow::ProjectNameOfProfile("Survey_003"), "Survey");
    EXPECT_EQ(ProjectWorkflow::ProjectNameOfProfile("North_Field_012"), "North_Field");
}

// Backups are numbered with two digits, taking the lowest unused one. With 00 and 02 present, 01
// is chosen rather than 03.
TEST(ProjectNaming, BackupTakesTheFirstFreeNumber)
{
    TempDir dir;
    const std::string line = (dir / "Line.delva").string();
    EXPECT_EQ(ProjectWorkflow::BackupName(line), line + "_backup_00");
    touch(line + "_backup_00");
    touch(line + "_backup_02");
    EXPECT_EQ(ProjectWorkflow::BackupName(line), line + "_backup_01");
}

// The project file already exists and lists a swath, and backup 00 is taken. Creating the project
// again must move the old file to backup 01, leave backup 00 alone, and write a fresh file holding
// only the three header lines.
TEST_F(WorkflowFixture, CreateMovesTheOldProjectAsideAndStartsAnEmptyOne)
{
    // Written with CRLF line ends; ReadProject gives the lines back without them.
    writeFileBytes(work / "Line.delva", "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\nLine_000: 1\r\n");
    writeFileBytes(work / "Line.delva_backup_00", "older");
    ProjectWorkflow w(*app);
    int created = 0;
    w.setProjectCreatedHook([&] { ++created; });
    ASSERT_EQ(w.CreateProject((work / "Line.delva").string()), ProjectWorkflow::Ok);

    EXPECT_EQ(readFileBytes(work / "Line.delva_backup_00"), "older");
    EXPECT_NE(readFileBytes(work / "Line.delva_backup_01").find("Line_000: 1"), std::string::npos);
    ProjectFile pf;
    ASSERT_EQ(pf.ReadProject((work / "Line.delva").string()), 0);
    EXPECT_EQ(pf.lines, (std::vector<std::string>{"DELVA PROJECT HEADER VERSION: 1", "COMMENTS:", "SWATHS:"}));
    EXPECT_EQ(app->settings().defaultFileName, "Line");
    // currentDir keeps a trailing slash, and the process's working directory moves into the folder
    // as well.
    EXPECT_EQ(app->settings().currentDir, work.path().string() + "/");
    EXPECT_EQ(fs::current_path(), work.path());
    EXPECT_TRUE(fs::is_directory(work / "Line_Tomvex"));
    // The created hook runs once for each successful create.
    EXPECT_EQ(created, 1);
    // The next profile of the new project.
    EXPECT_EQ(ProjectWorkflow::NextProfileName(app->currentDir().string(), w.projectName()), "Line_000");
}

// When the folder does not exist, creation fails before anything changes: the settings keep their
// folder and no directory is made.
TEST_F(WorkflowFixture, CreateInAMissingFolderChangesNothing)
{
    const std::string before = app->settings().currentDir;
    ProjectWorkflow w(*app);
    EXPECT_EQ(w.CreateProject((work / "gone" / "X.delva").string()), ProjectWorkflow::FolderFailed);
    EXPECT_EQ(app->settings().currentDir, before);
    EXPECT_FALSE(fs::exists(work / "gone"));
}

// The highest-numbered profile, Survey_002, is the last one. Because both its .cfa and .cfb sit
// beside it, opening the project takes them as the current channel setup and copies them into the
// settings folder.
TEST_F(WorkflowFixture, OpenProjectNamesTheLastProfileAndAdoptsItsChannelFiles)
{
    ProjectFile pf;
    ASSERT_EQ(pf.NewProject((work / "Survey.delva").string()), 0);
    for (const char* f : {"Survey_000_A000.rd3", "Survey_001_A000.rd3", "Survey_002_A000.rd3"})
        touch(work / f);
    // The last profile was measured with two channels: T1->R1 and T2->R2.
    CSequenceTables tables;
    // Table 1 holds two sequences and table 2 is empty, so the saved pair describes two channels.
    tables.table(1) = {CSequence(1, {1}), CSequence(2, {2})};
    tables.table(2) = {};
    ASSERT_TRUE(tables.SaveTables(work / "Survey_002.cfa"));
    ChannelOrderTable order;
    order.setChannelCount(2);
    ASSERT_TRUE(order.SaveOrder(work / "Survey_002.cfb"));
    // Ensures the setup before opening differs, so adopting the files can be seen.
    ASSERT_NE(app->sequences().totalChannels(), 2);

    ProjectWorkflow w(*app);
    ASSERT_EQ(w.OpenProject((work / "Survey.delva").string()), ProjectWorkflow::Ok);
    EXPECT_EQ(w.lastProfileName(), "Survey_002");
    EXPECT_EQ(w.projectName(), "Survey");
    EXPECT_EQ(w.lastReadResult(), 0);
    EXPECT_EQ(app->sequences().totalChannels(), 2);
    EXPECT_EQ(app->state().activeChannels, 2);
    // Saved as the current files of the settings folder.
    CSequenceTables saved;
    ASSERT_TRUE(saved.LoadTables(settings / "channels.cfa"));
    EXPECT_EQ(saved.totalChannels(), 2);
    EXPECT_TRUE(fs::exists(settings / "ch_order.cfb"));
    EXPECT_TRUE(fs::is_directory(work / "Survey_Tomvex"));
}

TEST_F(WorkflowFixture, ChannelCopiesAreTakenOnlyInPairs)
{
    const int channels = app->sequences().totalChannels();
    const std::string cfaBefore = readFileBytes(settings / "channels.cfa");
    CSequenceTables tables;
    tables.table(1) = {CSequence(1, {1})};
    tables.table(2) = {};
    ASSERT_TRUE(tables.SaveTables(work / "Survey_000.cfa")); // no .cfb beside it
    touch(work / "Survey_000_A000.rd3");
    ProjectWorkflow w(*app);
    // No .delva file exists, so reading fails. The last profile is still named from the channel
    // files in the folder.
    ASSERT_EQ(w.OpenProject((work / "Survey.delva").string()), ProjectWorkflow::ReadFailed); // no project file
    EXPECT_EQ(w.lastProfileName(), "Survey_000");
    EXPECT_EQ(app->sequences().totalChannels(), channels);
    EXPECT_EQ(readFileBytes(settings / "channels.cfa"), cfaBefore);
}

// A name left over from an earlier project is cleared when the new folder holds no profile.
TEST_F(WorkflowFixture, OpenProjectInAnEmptyFolderHasNoLastProfile)
{
    ProjectFile pf;
    ASSERT_EQ(pf.NewProject((work / "Empty.delva").string()), 0);
    ProjectWorkflow w(*app);
    w.setLastProfileName("Old_004");
    ASSERT_EQ(w.OpenProject((work / "Empty.delva").string()), ProjectWorkflow::Ok);
    EXPECT_EQ(w.lastProfileName(), "");
}

// One workflow is used for four choices in a row. Each choice leaves the last profile name that
// the next one may rely on.
TEST_F(WorkflowFixture, SwathChoice)
{
    ProjectWorkflow w(*app);
    std::string path;
    int asked = 0;
    // The inner chooser copies `answer`, because the outer lambda's parameter is gone by the time
    // the chooser runs. `asked` and `work` live for the whole test and are safe to capture by
    // reference. Every call checks the offered base name and that the working directory is the
    // project folder during the choice.
    auto pick = [&](const std::string& answer) {
        return [&, answer](const std::string& base) {
            ++asked;
            EXPECT_EQ(base, (work / "Survey").string());
            EXPECT_EQ(fs::current_path(), work.path()); // the project's folder while choosing
            return answer;
        };
    };

    // Anything but a project or a channel file is refused with the warning.
    EXPECT_EQ(w.ResolveSwath((work / "notes.txt").string(), pick("x"), path), ProjectWorkflow::Unsupported);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], (std::pair<std::string, std::string>{
                               "Only files with extensions .delva, .rd3 or .rad can be opened!", "Warning"}));

    // Any channel file opens its profile at channel 0.
    ASSERT_EQ(w.ResolveSwath((work / "Survey_003_A011.rad").string(), pick("x"), path), ProjectWorkflow::Ok);
    EXPECT_EQ(path, (work / "Survey_003_A000.rd3").string());
    EXPECT_EQ(w.lastProfileName(), "Survey_003");
    EXPECT_EQ(asked, 0);

    // A project file asks for one of its swaths.
    ASSERT_EQ(w.ResolveSwath((work / "Survey.DELVA").string(), pick("Survey_001"), path), ProjectWorkflow::Ok);
    EXPECT_EQ(path, (work / "Survey_001_A000.rd3").string());
    EXPECT_EQ(asked, 1);

    // Cancel goes back to the project folder.
    TempDir other{"other"};
    // currentDir is pointed at another folder so the test can tell where Cancel returns to.
    app->settings().currentDir = other.path().string() + "/";
    // An empty choice cancels. The working directory goes back to currentDir, and the last profile
    // name from the previous choice is kept.
    EXPECT_EQ(w.ResolveSwath((work / "Survey.delva").string(), pick(""), path), ProjectWorkflow::Cancelled);
    EXPECT_EQ(fs::current_path(), other.path());
    EXPECT_EQ(w.lastProfileName(), "Survey_001");
}

// Given only channel zero's path, the project is found by dropping _004 from North_Field_004. Its
// project file is read, and the settings take its name and folder.
TEST_F(WorkflowFixture, StoredProfileBringsItsProjectAlong)
{
    ProjectFile pf;
    ASSERT_EQ(pf.NewProject((work / "North_Field.delva").string()), 0);
    ASSERT_EQ(pf.AddSwath((work / "North_Field_004").string()), 0);
    ProjectWorkflow w(*app);
    ASSERT_EQ(w.PrepareStoredProfile((work / "North_Field_004_A000.rd3").string()), ProjectWorkflow::Ok);
    EXPECT_EQ(app->settings().defaultFileName, "North_Field");
    EXPECT_EQ(app->settings().currentDir, work.path().string() + "/");
    EXPECT_EQ(w.lastProfileName(), "North_Field_004");
    EXPECT_EQ(w.project().swathNames(), std::vector<std::string>{"North_Field_004"});
}

// The preview block is taken from the displayed channel's most recent traces. It is limited to
// what the view shows and to what the channel holds.
TEST(FilterPreview, FirstShownTracesOfTheDisplayedChannel)
{
    CProfileSet set;
    // A fresh MeasureInfo lives until the end of this statement, which is enough for the output
    // reference; with nothing open the block is empty.
    EXPECT_TRUE(FilterPreviewBlock(set, 10, *std::make_unique<MeasureInfo>()).empty()); // nothing open
    for (int ch = 0; ch < 2; ++ch) {
        auto p = std::make_unique<CProfile>(ch, "", 4);
        p->frequency = 5.0f;
        p->interval = 0.05;
        p->triggerMode = 1;
        for (int k = 0; k < 6; ++k) {
            CTrace t(4);
            for (int s = 0; s < 4; ++s)
                t.data()[s] = std::int16_t(ch * 1000 + k * 10 + s);
            p->AppendRecent(t);
        }
        set.profiles.push_back(std::move(p));
    }
    set.isOpen = true;
    set.displayedChannel = 1;
    MeasureInfo info{};
    // Channel 1, three traces of four samples give 12 values. The first is 1 * 1000 + 0 + 0 = 1000
    // and the last is trace 2, sample 3: 1000 + 20 + 3 = 1023.
    std::vector<std::int16_t> block = FilterPreviewBlock(set, 3, info);
    ASSERT_EQ(block.size(), 12u);
    EXPECT_EQ(block[0], 1000);
    EXPECT_EQ(block[11], 1023);
    EXPECT_EQ(info.traces, 3);
    EXPECT_EQ(info.samples, 4);
    EXPECT_DOUBLE_EQ(info.frequency, 5.0);
    EXPECT_DOUBLE_EQ(info.interval, 0.05);
    EXPECT_EQ(info.intervalKind, 1);
    // More asked than held: what is there.
    EXPECT_EQ(FilterPreviewBlock(set, 50, info).size(), 24u);
    EXPECT_EQ(info.traces, 6);
    // The view shows nothing: nothing to edit.
    EXPECT_TRUE(FilterPreviewBlock(set, 0, info).empty());
}

// An unknown topic id falls back to the start page, as id 101 does. Each listed topic's page must
// exist in the help folder, be non-empty and contain a <title> tag.
TEST(HelpTopics, StartPageAndEveryPageShipped)
{
    EXPECT_EQ(help::pageOf(101), "index.html");
    EXPECT_EQ(help::pageOf(4242), "index.html");
    const fs::path folder = help::folder(fs::path(DELVA_SOURCE_DIR) / "resources");
    for (const help::Topic& t : help::topics()) {
        const std::string html = readFileBytes(folder / t.page);
        ASSERT_FALSE(html.empty()) << t.page;
        EXPECT_NE(html.find(std::string("<title>") ), std::string::npos) << t.page;
    }
    // Every link between the pages leads to a page that exists.
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string html = readFileBytes(e.path());
        // Each href value is read as a file name inside the help folder, so every link in every
        // page must name a file there.
        for (std::size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1)) {
            // at + 6 skips the six characters of `href="`; the length runs up to the closing
            // quote.
            const std::string target = html.substr(at + 6, html.find('"', at + 6) - at - 6);
            EXPECT_TRUE(fs::exists(folder / target)) << e.path().filename() << " -> " << target;
        }
    }
}

// Each row gives a command id, its expected shortcut and its enable rule; an empty key means the
// command has no shortcut.
TEST(MainCommands, KeysAndRulesOfTheCommandTable)
{
    using R = EnableRule;
    struct Row {
        int id;
        const char* key;
        R rule;
    };
    // The table the operator's keys and greyed buttons follow.
    const Row rows[] = {
        {32782, "F2", R::Idle},          {32847, "", R::Idle},          {57600, "F3", R::ConnectedIdle},
        {32848, "", R::ConnectedIdle},   {32780, "F5", R::Always},      {32850, "", R::Measuring},
        {32820, "F6", R::Measuring},     {32851, "", R::Measuring},     {32784, "Return", R::MeasuringKeyboard},
        {32799, "1", R::Always},         {32807, "9", R::Always},       {32845, "F12", R::Always},
        {32846, "F11", R::Always},       {32814, "F10", R::Always},     {32838, "", R::Idle},
        {32815, "F8", R::Idle},          {32839, "", R::Idle},          {32818, "F9", R::Idle},
        {32842, "", R::Idle},            {57601, "F7", R::Idle},        {32852, "", R::Idle},
        {32817, "", R::Always},          {32863, "", R::Always},        {32822, "", R::ProfileOpen},
        {32809, "", R::Always},          {32857, "", R::Idle},          {32859, "Ctrl+Alt+Shift+F2", R::Always},
        {32793, "Ctrl+Alt+Shift+F12", R::Always}, {32862, "", R::Idle}, {32773, "", R::Always},
        {32794, "", R::Always},          {32796, "", R::ProfileOpenIdle}, {32798, "", R::Idle},
        {32774, "", R::ConnectedIdle},   {32808, "", R::Idle},          {32812, "", R::Idle},
        {32864, "Ctrl+F4", R::Always},   {32854, "F1", R::Always},      {32855, "", R::Always},
        {57664, "", R::Always},          {57665, "", R::Idle},          {32900, "Ctrl+F5", R::Always},
    };
    // Every id must exist in the command table. Shortcuts are compared as C strings, so "" must
    // match an empty shortcut exactly.
    for (const Row& r : rows) {
        const MainCommand* c = findCommand(r.id);
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_STREQ(c->shortcut, r.key) << r.id;
        EXPECT_EQ(c->rule, r.rule) << r.id;
    }
}
