// The main window's project, swath, filter, help and about commands, offscreen,
// over real files in a temporary project folder.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CHelpWindow.h"
#include "CMainFrame.h"
#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "ProjectWiring.h"
#include "TempDir.h"
#include "ViewWiring.h"
#include "CDELVA_View.h"
#include "RadargramScale.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;

namespace {

// Records each message's text and caption in the order shown, so a test can check the last
// warning; ask always answers No, so any question raised while opening is declined.
struct RecordingUi : OperatorUi {
    std::vector<std::pair<std::string, std::string>> shown;
    void message(const std::string& t, const std::string& c, Icon) override { shown.emplace_back(t, c); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// A stored profile of `channels` channels with `traces` traces each; sample s of
// trace k of channel c is c * 1000 + k * 10 + s.
void writeProfile(const fs::path& dir, const std::string& name, int channels, int samples, int traces)
{
    // The template's .rd3 path sets the profile name and CreateChannels derives one file per
    // channel from it; for "Survey_001" with 3 channels, channel zero is Survey_001_A000.rd3. A
    // sample value encodes its place: channel 1, trace 2, sample 5 holds 1025.
    CProfile templ(0, "", samples);
    templ.rd3Path = (dir / (name + ".rd3")).string();
    templ.channels = channels;
    templ.interval = 0.1;
    templ.triggerMode = 1;
    templ.triggerCode = 128; // a time trigger
    // The order table is sized and named for exactly `channels` channels before CreateChannels is
    // handed it, together with a project file that is discarded afterwards.
    ChannelOrderTable order;
    order.setChannelCount(channels);
    order.BuildChannelNames(channels);
    ProjectFile project;
    CProfileSet set;
    // ASSERT inside a void helper returns only from the helper; the calling test goes on and fails
    // on its own later checks.
    ASSERT_EQ(set.CreateChannels(templ, &order, &project), 0);
    for (auto& p : set.profiles) {
        // One trace buffer is reused for every trace; each sample is overwritten before
        // StoreTrace, so nothing carries over. The largest value written in these tests is 11 *
        // 1000 + 29 * 10 + 7 in a 12-channel profile, well inside int16.
        CTrace t(samples);
        for (int k = 0; k < traces; ++k) {
            for (int s = 0; s < samples; ++s)
                t.data()[s] = std::int16_t(p->channelIndex * 1000 + k * 10 + s);
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        // The header is written after all traces are stored, so it records the full count for that
        // channel.
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    // Closes every channel file before the test opens the profile through the program.
    set.CloseAll(false);
}

// Closes the next modal window after recording its text.
void closeNextModal(QString* text)
{
    // Queued before the action that opens a modal window. The modal's own event loop runs the 50
    // ms timer, which closes the window and lets the action return. If no modal window is up by
    // then, nothing happens and `text` keeps its value, which the caller's check then catches.
    QTimer::singleShot(50, [text] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        // For a message box the text and informative text are joined with a newline, which is why
        // callers trim the result when the informative part is empty; any other window gives its
        // title.
        if (auto* box = qobject_cast<QMessageBox*>(w); box && text)
            *text = box->text() + QLatin1Char('\n') + box->informativeText();
        else if (text)
            *text = w->windowTitle();
        w->close();
    });
}

// Each test gets an app over an in-memory settings store and a temporary settings folder, the link
// and project wirings over one document, and a main frame carrying both. The file dialog is
// replaced by a chooser that logs every request and returns `answer`.
struct ProjectUi : ::testing::Test {
    RecordingUi ui;
    TempDir settings{"settings"};
    TempDir work{"project"};
    fs::path cwd;
    std::unique_ptr<CDELVA_App> app;
    std::unique_ptr<LinkWiring> link;
    std::unique_ptr<ProjectWiring> project;
    std::unique_ptr<CMainFrame> frame;
    // Every file dialog request, in order, so a test can check title, filter and proposed name.
    std::vector<FileDialogSpec> asked;
    // The path the chooser hands back; an empty string is taken as Cancel.
    std::string answer;

    void SetUp() override
    {
        // Project commands change the process's working directory into the temporary folder, so it
        // is saved here and put back in TearDown. Otherwise the next test would start inside a
        // folder that has already been deleted.
        cwd = fs::current_path();
        app = std::make_unique<CDELVA_App>(ui, std::make_unique<MemorySettingsStore>());
        app->setSettingsFolder(settings.path());
        // A failed InitInstance ends the test before any wiring is built.
        ASSERT_TRUE(app->InitInstance());
        link = std::make_unique<LinkWiring>(*app, true);
        project = std::make_unique<ProjectWiring>(*app, link->doc());
        frame = std::make_unique<CMainFrame>(*app);
        link->install(*frame);
        project->install(*frame);
        project->setFileChooser([this](const FileDialogSpec& s) {
            asked.push_back(s);
            return answer;
        });
    }
    // Reset in reverse order of creation, frame first, before the working directory is restored.
    void TearDown() override
    {
        frame.reset();
        project.reset();
        link.reset();
        fs::current_path(cwd);
    }
    // Command states are recalculated here before reading, so a change such as setting `measuring`
    // shows up at once.
    bool enabled(int id)
    {
        frame->updateCommandStates();
        return frame->action(id)->isEnabled();
    }
    CDELVA_Doc& doc() { return link->doc(); }
};

} // namespace

// An empty tie-in file named with group 03 sits in the folder before the project is created.
TEST_F(ProjectUi, CreateProjectSetsPaneTitleAndFiles)
{
    frame->setTitleText("Old_003");
    delva::test::writeFileBytes(work / "Tie_G03.pos.raw", "");
    answer = (work / "Line.delva").string();
    frame->action(cmd::CreateProject)->trigger();
    // Create Project asks exactly once, with a save dialog.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, "Select or create a directory and give Project Name");
    EXPECT_EQ(asked[0].filter, "Project (*.delva);;All Files (*)");
    EXPECT_EQ(asked[0].proposedName, "Profile_");
    EXPECT_TRUE(fs::exists(work / "Line.delva"));
    EXPECT_TRUE(fs::is_directory(work / "Line_Tomvex"));
    EXPECT_EQ(frame->statusPane(59142)->text(), QStringLiteral("Project Name: Line"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("DELVASoft 2MHz"));
    // The chosen file now exists, its export folder has been made beside it, and status pane 59142
    // carries the project name.
    EXPECT_EQ(app->state().tieInGroup, 3); // continues the folder's tie-in files
    // The measurement document starts its next profile in the new project.
    EXPECT_EQ(CDELVA_Doc::NextProfileName(app->currentDir().string(), app->settings().defaultFileName), "Line_000");

    // Cancel changes nothing.
    answer.clear();
    // With an empty answer the open dialog is still shown, but the project named Line stays
    // current.
    frame->action(cmd::OpenProject)->trigger();
    EXPECT_EQ(asked.back().title, "Open Project");
    EXPECT_EQ(app->settings().defaultFileName, "Line");
}

// Two profiles are stored in the project folder, and the swath chooser always picks the second. It
// receives the project's path without its extension.
TEST_F(ProjectUi, OpenSwathShowsTheProfileAndEnablesTheFilter)
{
    ProjectFile pf;
    ASSERT_EQ(pf.NewProject((work / "Survey.delva").string()), 0);
    writeProfile(work.path(), "Survey_000", 2, 16, 5);
    writeProfile(work.path(), "Survey_001", 3, 32, 40);
    // The filter needs an open profile; opening a swath does not.
    EXPECT_FALSE(enabled(cmd::Filter)); // no profile open
    EXPECT_TRUE(enabled(cmd::OpenSwathTb));

    std::string offered;
    project->setSwathChooser([&](const std::string& base) {
        offered = base;
        return std::string("Survey_001");
    });
    answer = (work / "Survey.delva").string();
    frame->action(cmd::OpenSwathTb)->trigger(); // the toolbar button is F7
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filter, "Project (*.delva);;Profiles (*.rd3);;All Files (*)");
    // The chooser was offered the folder plus project name, not the .delva path.
    EXPECT_EQ(offered, (work / "Survey").string());

    ASSERT_TRUE(doc().profiles().isOpen);
    EXPECT_EQ(doc().profiles().profileName, "Survey_001");
    EXPECT_EQ(doc().profiles().channels, 3);
    // The trigger source comes from the header writeProfile stored, not from the state before
    // opening.
    EXPECT_EQ(app->state().triggerSource, 1); // from the stored header
    const std::string channelZero = (work / "Survey_001_A000.rd3").string();
    // The title and the recent-files list both name channel zero's .rd3, whichever file was
    // picked.
    EXPECT_EQ(frame->windowTitle().toStdString(), "DELVASoft 2MHz >>> " + channelZero);
    EXPECT_EQ(frame->statusPane(59142)->text(), QStringLiteral("Project Name: Survey"));
    ASSERT_FALSE(app->recentFiles().files().empty());
    EXPECT_EQ(app->recentFiles().files().front(), channelZero);
    EXPECT_TRUE(enabled(cmd::Filter));

    // While measuring the project commands wait.
    app->state().measuring = true;
    // Setting `measuring` directly is enough. Each project command turns grey, while help stays
    // available.
    for (int id : {int(cmd::Filter), int(cmd::OpenSwath), int(cmd::OpenSwathTb), int(cmd::CreateProject),
                   int(cmd::OpenProject)})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(cmd::HelpTopics));
    app->state().measuring = false;
}

// Profile with 12 channels; the .rad of the last channel, A011, is picked.
TEST_F(ProjectUi, AnyChannelFileOpensChannelZeroAndOtherFilesAreRefused)
{
    writeProfile(work.path(), "Survey_003", 12, 8, 3);
    answer = (work / "Survey_003_A011.rad").string();
    frame->action(cmd::OpenSwath)->trigger();
    ASSERT_TRUE(doc().profiles().isOpen);
    EXPECT_EQ(doc().profiles().profileName, "Survey_003");
    // Channel zero, A000, is what was opened and remembered.
    EXPECT_EQ(app->recentFiles().files().front(), (work / "Survey_003_A000.rd3").string());

    // Closed first, so the isOpen check below reflects the refused file and not the earlier
    // profile.
    doc().profiles().CloseAll(false);
    answer = (work / "Survey_003.mrk").string();
    frame->action(cmd::OpenSwath)->trigger();
    EXPECT_FALSE(doc().profiles().isOpen);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().first, "Only files with extensions .delva, .rd3 or .rad can be opened!");
    EXPECT_EQ(ui.shown.back().second, "Warning");
}

// Both paths go into the recent list, but only Site_002 exists on disk.
TEST_F(ProjectUi, RecentFileReopensAndAVanishedOneLeavesTheList)
{
    writeProfile(work.path(), "Site_002", 1, 8, 2);
    const std::string path = (work / "Site_002_A000.rd3").string();
    frame->addRecentFile(path);
    frame->addRecentFile((work / "Gone_001_A000.rd3").string());
    ASSERT_EQ(app->recentFiles().files().size(), 2u);
    QString error;
    // The document reports the missing files in a modal box, so the closer is armed before
    // opening.
    closeNextModal(&error);
    project->openRecent((work / "Gone_001_A000.rd3").string());
    // The document reports the missing files; the entry goes.
    EXPECT_EQ(error.trimmed(), QStringLiteral("Open Files Error"));
    // Only the existing file is left; the vanished entry was removed by the failed open.
    EXPECT_EQ(app->recentFiles().files(), std::vector<std::string>{path});
    project->openRecent(path);
    EXPECT_TRUE(doc().profiles().isOpen);
    // Opening a recent profile also makes its project current; the project name is the profile
    // name with its _NNN number removed.
    EXPECT_EQ(app->settings().defaultFileName, "Site");
}

// The editor gets the traces the view shows, not the whole profile: 12 of the 30 stored. Redraw
// and the saved filter list happen only when the editor returns true.
TEST_F(ProjectUi, FilterHandsTheShownTracesAndSavesTheListAfterOk)
{
    writeProfile(work.path(), "Survey_000", 2, 16, 30);
    ASSERT_TRUE(project->openStoredProfile((work / "Survey_000_A000.rd3").string()));
    std::vector<std::int16_t> seen;
    MeasureInfo seenInfo{};
    bool accept = false;
    int redraws = 0;
    project->setDisplayedTraces([] { return 12; });
    // Loads all 30 traces into the channel's window, as the radargram would.
    doc().profiles().profiles[0]->LoadWindow(0, 30); // what the radargram shows
    project->setRedraw([&] { ++redraws; });
    project->setFilterEditor([&](const std::int16_t* data, const MeasureInfo& info) {
        seenInfo = info;
        seen.assign(data, data + std::size_t(info.samples) * std::size_t(info.traces));
        return accept;
    });
    // Removed first, so the existence checks below show what this test's Filter command wrote.
    const fs::path saved = settings / "filterslist";
    fs::remove(saved);

    frame->action(cmd::Filter)->trigger(); // Cancel
    ASSERT_EQ(seenInfo.traces, 12);
    EXPECT_EQ(seenInfo.samples, 16);
    ASSERT_EQ(seen.size(), 12u * 16u);
    // Traces come one after another, 16 samples each. Index 16 * 11 + 3 is trace 11, sample 3, and
    // channel 0 stores 0 * 1000 + 11 * 10 + 3 = 113.
    EXPECT_EQ(seen[16 * 11 + 3], 113); // trace 11, sample 3 of channel 0
    EXPECT_EQ(redraws, 0);
    EXPECT_FALSE(fs::exists(saved));

    accept = true;
    frame->action(cmd::Filter)->trigger();
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(fs::exists(saved));

    // A view that shows nothing: nothing to edit.
    seenInfo = {};
    project->setDisplayedTraces([] { return 0; });
    frame->action(cmd::Filter)->trigger();
    EXPECT_EQ(seenInfo.traces, 0);
}

// No filter editor is injected here, so the Filter command falls back to the manager window. The
// closer records that window's title and closes it. The closed window counts as Cancel, so no
// filter list is written.
TEST_F(ProjectUi, FilterOpensTheLibrarysManagerOnTheFrame)
{
    writeProfile(work.path(), "Survey_000", 1, 64, 20);
    ASSERT_TRUE(project->openStoredProfile((work / "Survey_000_A000.rd3").string()));
    fs::remove(settings / "filterslist");
    // Without a radargram the first stored traces are the preview.
    QString title = QStringLiteral("none");
    closeNextModal(&title);
    frame->action(cmd::Filter)->trigger();
    EXPECT_NE(title, QStringLiteral("none")); // the manager was shown, and closed is Cancel
    EXPECT_FALSE(fs::exists(settings / "filterslist"));
}

// Help opens the start page. A second help command shows the same window instead of creating
// another.
TEST_F(ProjectUi, HelpOpensTheStartPageInOneWindow)
{
    EXPECT_TRUE(enabled(cmd::HelpTb));
    frame->action(cmd::HelpTb)->trigger();
    CHelpWindow* w = frame->helpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->browser()->source().toLocalFile().endsWith(QStringLiteral("help/index.html")))
        << w->browser()->source().toString().toStdString();
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("DELVASoft Help")));
    frame->action(cmd::HelpTopics)->trigger(); // F1 again: the same window
    EXPECT_EQ(frame->helpWindow(), w);
    EXPECT_EQ(frame->findChildren<CHelpWindow*>().size(), 1);
    // Links between pages resolve in the installed folder.
    w->browser()->setSource(QUrl(QStringLiteral("projects.html")));
    EXPECT_TRUE(w->browser()->toPlainText().contains(QStringLiteral("Create New Project")));
}

// The About text must carry the build's version string, and every command placed on the toolbar
// must have an icon.
TEST_F(ProjectUi, AboutAndToolbarIcons)
{
    QString text;
    closeNextModal(&text);
    frame->action(cmd::About)->trigger();
    EXPECT_TRUE(text.contains(QStringLiteral("DELVASoft"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(DELVA_VERSION))) << text.toStdString();
    for (const MainCommand& c : mainCommands())
        if (c.menu == CommandMenu::Toolbar) {
            EXPECT_FALSE(frame->action(c.id)->icon().isNull()) << c.id;
        }
}

// The view is wired to the project's open and close hooks, and the frame is shown at a fixed size
// so that grab() renders real pixels.
TEST_F(ProjectUi, OpeningAnotherProjectEmptiesTheRadargram)
{
    ViewWiring view(*app, *link);
    view.install(*frame);
    project->setProfileShown([&view] { view.profileOpened(); });
    project->setProfileClosed([&view] { view.profileClosed(); });
    frame->resize(1000, 700);
    frame->show();
    writeProfile(work.path(), "Site_000", 2, 64, 300);
    ASSERT_TRUE(project->openStoredProfile((work / "Site_000_A000.rd3").string()));
    CDELVA_View* v = view.view();
    ASSERT_NE(v, nullptr);
    const QColor background = v->palette().color(QPalette::Window);
    // A point just inside the plot's top-left corner differs from the window background only while
    // traces are drawn there.
    const QPoint inPlot(PlotGeometry::kLeft + 5, PlotGeometry::kTop + 5);
    const QImage shown = v->grab().toImage();
    ASSERT_NE(shown.pixelColor(inPlot), background);
    // Three hundred traces give the scroll bar a range, or at least a page.
    EXPECT_GT(v->scrollBar()->maximum() + v->scrollBar()->pageStep(), 0);

    // Opening a second, empty project closes the profile: the plot point goes back to the
    // background, no traces are counted as drawn, and the scroll range is zero.
    TempDir other{"other"};
    ProjectFile pf;
    ASSERT_EQ(pf.NewProject((other / "Road.delva").string()), 0);
    answer = (other / "Road.delva").string();
    frame->action(cmd::OpenProject)->trigger();
    ASSERT_EQ(app->settings().defaultFileName, "Road");
    EXPECT_FALSE(doc().profiles().isOpen);
    const QImage after = v->grab().toImage();
    EXPECT_EQ(after.pixelColor(inPlot), background);
    EXPECT_EQ(v->state().drawnTraces, 0);
    EXPECT_EQ(v->scrollBar()->maximum(), 0);
}
