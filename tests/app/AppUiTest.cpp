/*
 * Drives the Qt widgets: the main frame's title, menus, status panes, splitters, recent-file list
 * and command enabling, plus the measurement-settings, parameters and information dialogs. Each is
 * built on a CDELVA_App that AppFixture starts with an in-memory settings store and a UI that
 * records messages. Dialog results are checked through their logic objects, whose commit or apply
 * is called after the dialog accepts. A last test runs the delvasoft program with every display
 * variable removed and expects a failing exit and a "no display" message.
 */
#include "AppFolders.h"
#include "CDELVA_App.h"
#include "UnitCommander.h"
#include "CMainFrame.h"
#include "CMeasurementInfoDlg.h"
#include "CMeasurementSettingsDlg.h"
#include "CParametersDlg.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QToolBar>

#include <cstdio>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct RecordingUi : OperatorUi {
    std::vector<std::pair<std::string, std::string>> shown;
    // Keeps each message as a text and caption pair; ask always answers no.
    void message(const std::string& t, const std::string& c, Icon) override { shown.emplace_back(t, c); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

struct AppFixture : ::testing::Test {
    RecordingUi ui;
    MemorySettingsStore* store = nullptr;
    std::unique_ptr<CDELVA_App> app;
    void SetUp() override
    {
        auto s = std::make_unique<MemorySettingsStore>();
        // The raw pointer is taken before ownership moves into the app, and it stays valid as long
        // as app lives.
        store = s.get();
        app = std::make_unique<CDELVA_App>(ui, std::move(s));
        ASSERT_TRUE(app->InitInstance());
    }
};

QStringList menuTexts(QMenu* m)
{
    QStringList out;
    // Separators are skipped, so indices count only real entries.
    for (QAction* a : m->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

using MainFrameTest = AppFixture;

TEST_F(MainFrameTest, TitleMenusAndPanes)
{
    CMainFrame f(*app);
    // The default settings give the 2MHz title, as mainWindowTitle does for rate 208.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("DELVASoft 2MHz"));
    f.setTitleText("Profile_001_A003");
    EXPECT_EQ(f.windowTitle(), QStringLiteral("DELVASoft 2MHz >>> Profile_001_A003"));
    // A title text of "=" leaves the previous project name in the title.
    f.setTitleText("=");
    EXPECT_EQ(f.windowTitle(), QStringLiteral("DELVASoft 2MHz >>> Profile_001_A003"));

    QStringList top;
    for (QAction* a : f.menuBar()->actions())
        top << a->text();
    EXPECT_EQ(top, (QStringList{"&File", "&Tools", "&Help"}));
    EXPECT_EQ(menuTexts(f.fileMenu()),
              (QStringList{"&Create New Project\tAlt+C", "&Open Project\tAlt+O", "Open Swath",
                           "&Save Files for Tomvex\tAlt+S", "Export SEG-Y\u2026",
                           "Export Picks and Markers\u2026", "E&xit"}));
    EXPECT_EQ(menuTexts(f.toolsMenu()).size(), 14);
    EXPECT_EQ(menuTexts(f.toolsMenu()).at(8), QStringLiteral("&Channels Configuration"));
    EXPECT_EQ(menuTexts(f.toolsMenu()).at(13), QStringLiteral("Plan &View"));
    EXPECT_EQ(menuTexts(f.helpMenu()), (QStringList{"Help Topics", "&About"}));

    // The pane follows the project name of the settings.
    EXPECT_EQ(f.statusPane(59142)->text(), QStringLiteral("Project Name: Profile_"));
    app->settings().defaultFileName.clear();
    // The pane is refreshed by updateCommandStates; with no default file name it reads NO ACTIVE
    // PROJECT.
    f.updateCommandStates();
    EXPECT_EQ(f.statusPane(59142)->text(), QStringLiteral("NO ACTIVE PROJECT"));
    f.setProjectName("Bridge_2026");
    EXPECT_EQ(f.statusPane(59142)->text(), QStringLiteral("Project Name: Bridge_2026"));
    // Pane and field widths are fixed in pixels, and the frame offers no close button.
    EXPECT_EQ(f.statusPane(59142)->width(), 200);
    EXPECT_EQ(f.statusPane(59146)->width(), 95);
    EXPECT_EQ(f.positioningField()->width(), 224);
    EXPECT_EQ(f.workloadField()->width(), 180);
    EXPECT_TRUE(f.measurementField()->isReadOnly());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(MainFrameTest, UnbuiltCommandsStayDisabledAndRulesFollowTheState)
{
    CMainFrame f(*app);
    // Nothing registered for these yet: nothing may pretend to work.
    for (int id : {int(cmd::Connect), int(cmd::Start), int(cmd::StartTb), int(cmd::Stop), int(cmd::Palette),
                   int(cmd::Filter), int(cmd::GainUp), int(cmd::OpenSwath)})
        EXPECT_FALSE(f.action(id)->isEnabled()) << id;
    EXPECT_TRUE(f.action(cmd::Exit)->isEnabled());
    EXPECT_TRUE(f.action(cmd::HelpTopics)->isEnabled()); // the frame's own
    EXPECT_TRUE(f.action(cmd::ChannelsConfiguration)->isEnabled());
    EXPECT_TRUE(f.action(cmd::MeasurementParameters)->isEnabled());
    EXPECT_EQ(f.action(cmd::Start)->shortcut(), QKeySequence(Qt::Key_F3));

    int started = 0;
    f.setCommandHandler(cmd::Start, [&] { ++started; });
    // A handler alone does not enable Start; the unit must also report a connection.
    EXPECT_FALSE(f.action(cmd::Start)->isEnabled()); // not connected
    EXPECT_FALSE(f.action(cmd::StartTb)->isEnabled());
    struct LiveUnit final : UnitCommander {
        bool isConnected() const override { return true; }
        int command(int, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    } unit;
    // The app keeps a pointer to this local unit; it is cleared before the test ends so the
    // fixture's app never holds it once unit is gone.
    app->setUnit(&unit); // the link's own flag is the only "connected"
    // States are refreshed by calling updateCommandStates after each change.
    f.updateCommandStates();
    EXPECT_TRUE(f.action(cmd::StartTb)->isEnabled());
    f.action(cmd::StartTb)->trigger(); // the toolbar button repeats F3
    EXPECT_EQ(started, 1);

    app->state().measuring = true;
    f.updateCommandStates();
    EXPECT_FALSE(f.action(cmd::Start)->isEnabled());
    EXPECT_FALSE(f.action(cmd::Exit)->isEnabled());
    EXPECT_FALSE(f.action(cmd::ChannelsConfiguration)->isEnabled());
    // The window cannot be closed while measuring.
    f.show();
    // close is refused while measuring and accepted once measuring ends.
    EXPECT_FALSE(f.close());
    app->state().measuring = false;
    app->setUnit(nullptr);
    EXPECT_TRUE(f.close());
}

TEST_F(MainFrameTest, FixedSplitterLayoutAndReplaceablePanes)
{
    CMainFrame f(*app);
    f.resize(1200, 900);
    f.show();
    QApplication::processEvents();
    auto* outer = f.findChild<QSplitter*>(QStringLiteral("OuterSplitter"));
    auto* right = f.findChild<QSplitter*>(QStringLiteral("RightSplitter"));
    ASSERT_TRUE(outer && right);
    // The left pane keeps 150 pixels, the right splitter gives its first view two thirds within 2
    // pixels, and neither handle can be dragged.
    EXPECT_EQ(outer->sizes().at(0), 150);
    const QList<int> rs = right->sizes();
    EXPECT_NEAR(rs.at(0), (rs.at(0) + rs.at(1)) * 2 / 3, 2);
    EXPECT_FALSE(outer->handle(1)->isEnabled());
    EXPECT_FALSE(right->handle(1)->isEnabled());

    auto* tree = new QLabel(QStringLiteral("tree"));
    // Replacing the left pane puts the widget at splitter index 0, and it keeps 150 pixels across
    // a resize.
    f.setLeftPane(tree);
    EXPECT_EQ(f.leftPane(), tree);
    EXPECT_EQ(outer->widget(0), tree);
    f.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(outer->sizes().at(0), 150);

    // Views put in before the window is shown, which would like other sizes,
    // still get two thirds and one third.
    struct Wants : QLabel {
        QSize hint;
        explicit Wants(QSize h) : hint(h) {}
        QSize sizeHint() const override { return hint; }
    };
    CMainFrame g(*app);
    g.setRadargramView(new Wants({200, 100}));
    g.setTraceView(new Wants({800, 900}));
    g.setGeometry(0, 0, 1300, 1000);
    g.showMaximized();
    QApplication::processEvents();
    const QList<int> after = g.findChild<QSplitter*>(QStringLiteral("RightSplitter"))->sizes();
    EXPECT_NEAR(after.at(0), (after.at(0) + after.at(1)) * 2 / 3, 2) << after.at(0) << " " << after.at(1);
}

TEST_F(MainFrameTest, RecentFilesSitAboveExitAndOpenThroughTheHandler)
{
    CMainFrame f(*app);
    f.addRecentFile("/data/a.delva");
    f.addRecentFile("/data/b.delva");
    // After two files the newest is first and numbered &1, and both sit just above Exit: 7 fixed
    // entries plus 2 give 9.
    QStringList texts = menuTexts(f.fileMenu());
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts.at(6), QStringLiteral("&1 /data/b.delva"));
    EXPECT_EQ(texts.at(8), QStringLiteral("E&xit"));
    QAction* first = nullptr;
    for (QAction* a : f.fileMenu()->actions())
        if (a->text().startsWith(QStringLiteral("&2 ")))
            first = a;
    ASSERT_NE(first, nullptr);
    // Recent entries are disabled until a handler is set.
    EXPECT_FALSE(first->isEnabled());
    std::string opened;
    f.setRecentFileHandler([&](const std::string& p) { opened = p; });
    EXPECT_TRUE(first->isEnabled());
    first->trigger();
    // &2 is the older file, and triggering it passes its path to the handler.
    EXPECT_EQ(opened, "/data/a.delva");
    app->ExitInstance();
    // ExitInstance saves the list with the newest file as File1.
    EXPECT_EQ(store->getString("Recent File List", "File1", ""), "/data/b.delva");
}

TEST_F(MainFrameTest, SimulationModeToggleTellsTheOperator)
{
    CMainFrame f(*app);
    QAction* a = f.action(cmd::SimulationMode);
    EXPECT_EQ(a->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F12")));
    a->trigger();
    EXPECT_TRUE(app->state().simulationMode);
    a->trigger();
    EXPECT_FALSE(app->state().simulationMode);
    // Both switches report to the operator; turning the mode on carries the caption Warning.
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0], (std::pair<std::string, std::string>{"Simulation mode is on!", "Warning"}));
    EXPECT_EQ(ui.shown[1].first, "Simulation mode is off!");
}

TEST_F(MainFrameTest, ExitSavesTheSettings)
{
    app->settings().metric = 0;
    app->settings().velocity = 0.1f;
    // Nothing is in the store before exit, so the values checked next come from ExitInstance.
    EXPECT_FALSE(store->contains("settings", "metric"));
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(store->getInt("Settings", "metric", 1), 0);
    ASSERT_TRUE(store->getBinary("settings", "velocity").has_value());
    // The float velocity is stored as four raw bytes.
    EXPECT_EQ(store->getBinary("settings", "velocity")->size(), 4u);
}

using DialogTest = AppFixture;

TEST_F(DialogTest, MeasurementSettingsSlidersAndTestButton)
{
    ParameterSet s;
    s.interval = 0.3048;
    MeasurementSettingsLogic logic(s, 0.001, TriggerDistance, false, "Antenna 1");
    CMeasurementSettingsDlg dlg(logic, *app);
    EXPECT_EQ(dlg.intervalLabel()->text(), QStringLiteral("Distance"));
    EXPECT_EQ(dlg.intervalUnit()->text(), QStringLiteral("ft"));
    // 0.3048 m is shown as 1 ft.
    EXPECT_EQ(dlg.intervalEdit()->text(), QStringLiteral("1"));

    // Frequency slider 1 is 128 steps, and 512 samples already fit 65536 / 128.
    dlg.frequencySlider()->setValue(1); // 128 steps
    EXPECT_EQ(dlg.stepsValue()->text(), QStringLiteral("128"));
    EXPECT_EQ(dlg.samplesValue()->text(), QStringLiteral("512"));
    dlg.samplesSlider()->setValue(2048);
    EXPECT_EQ(dlg.stepsValue()->text(), QStringLiteral("32"));
    // 2048 samples cut the steps to 32, and the slider moves to 129 - 32 = 97. The window is 2048
    // x 0.001 x 32 = 65.536 us, shown as 65536.00 ns.
    EXPECT_EQ(dlg.frequencySlider()->value(), 97);
    EXPECT_EQ(dlg.windowValue()->text(), QStringLiteral("65536.00 ns"));
    dlg.stacksSlider()->setValue(6);
    // Stacks position 6 is 2^6 = 64.
    EXPECT_EQ(dlg.stacksValue()->text(), QStringLiteral("64"));

    // Without a unit the test button shows its message with an empty caption.
    dlg.testButton()->click();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].first, "Control Unit is not connected!");
    EXPECT_EQ(ui.shown[0].second, "");

    dlg.intervalEdit()->setText(QStringLiteral("abc"));
    // Bad text makes accept show a message and keep the dialog open, so the result stays Rejected.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected); // stays open with a message
    EXPECT_EQ(ui.shown.size(), 2u);
    dlg.intervalEdit()->setText(QStringLiteral("2"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ParameterSet out;
    logic.commit(out);
    // 2 ft back in metres is 0.6096.
    EXPECT_NEAR(out.interval, 0.6096, 1e-12);
    EXPECT_EQ(out.samples, 2048);
}

TEST_F(DialogTest, MeasurementSettingsOkWithoutEditsKeepsExactValues)
{
    // In feet the fields show a rounded text, and some values do not survive
    // even the exact conversion there and back (0.25 m would come back as
    // 0.24999999999999997).
    for (const double metres : {0.06, 0.123456789, 0.25, 0.5, 0.75, 1.0, 2.0}) {
        // Accepting with no edit must give back each value exactly, including 0.123456789, which
        // has more digits than a rounded field text.
        SCOPED_TRACE(metres);
        ParameterSet s;
        s.interval = metres;
        s.antennaSeparation = metres;
        MeasurementSettingsLogic logic(s, 0.001, TriggerDistance, false, "Antenna 1");
        CMeasurementSettingsDlg dlg(logic, *app);
        dlg.accept();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        ParameterSet out;
        logic.commit(out);
        EXPECT_EQ(out.interval, metres);
        EXPECT_EQ(out.antennaSeparation, metres);
    }
}

TEST_F(DialogTest, ParametersDialogWheelListAndSave)
{
    CParametersDlg dlg(*app);
    EXPECT_EQ(dlg.antennaList()->count(), 5);
    EXPECT_EQ(dlg.triggerList()->item(1)->text(), QStringLiteral("Time"));
    // The default trigger allows the wheel list; choosing Time disables it.
    EXPECT_TRUE(dlg.wheelList()->isEnabled());
    dlg.triggerList()->setCurrentRow(TriggerTime);
    EXPECT_FALSE(dlg.wheelList()->isEnabled());
    dlg.antennaList()->setCurrentRow(4);
    // saveAndExit writes eeprom.dat in the settings folder and copies the trigger into the run
    // state.
    ASSERT_TRUE(dlg.saveAndExit());
    EXPECT_EQ(app->state().triggerSource, TriggerTime);

    ParameterFile onDisk;
    ASSERT_TRUE(onDisk.load(app->settingsFile("eeprom.dat"), nullptr));
    EXPECT_EQ(onDisk.selectedAntenna, 4);
    EXPECT_EQ(onDisk.triggerSource, TriggerTime);

    // A settings folder that cannot be written is reported, not hidden.
    fs::remove(app->settingsFile("eeprom.dat"));
    // A directory under the file's name makes the write fail.
    fs::create_directory(app->settingsFile("eeprom.dat"));
    EXPECT_FALSE(dlg.saveAndExit());
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_NE(ui.shown.back().first.find("cannot be written"), std::string::npos);
}

TEST_F(DialogTest, InformationTextsAreCutWhenTheFieldIsLeft)
{
    MeasurementInfoLogic logic(app->state());
    CMeasurementInfoDlg dlg(logic, "Antenna 1", ParameterSet{}, 0.001, TriggerDistance, true);
    QLineEdit* comment = dlg.textEdit(MeasurementInfoLogic::Comment);
    comment->setText(QString(400, QLatin1Char('c')));
    // The cut happens when editing finishes, so the signal is emitted here by hand.
    emit comment->editingFinished();
    EXPECT_EQ(comment->text().size(), 249);
    dlg.textEdit(MeasurementInfoLogic::Operator)->setText(QStringLiteral("J. Field"));
    dlg.accept();
    // apply copies the texts into the run state: Operator at index 0 and Comment at index 3.
    logic.apply(app->state());
    EXPECT_EQ(app->state().info[0], "J. Field");
    EXPECT_EQ(app->state().info[3].size(), 249u);
}

TEST(DelvasoftProgram, WithoutADisplayItSaysSoAndFails)
{
    const fs::path exe = AppFolders::programFolder() / "delvasoft";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    // env removes every display variable so no display is set, and 2>&1 collects both output
    // streams.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + exe.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = pclose(p);
    // WIFEXITED fails if the program ended by a signal, so a crash is told apart from an ordinary
    // nonzero exit.
    ASSERT_TRUE(WIFEXITED(status)) << "delvasoft crashed";
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
}
