// The Plan View in the main window: F4 (Tools > "Plan &View", the toolbar
// button) opens it over the open project's profiles, a click on a swath
// opens that profile in the radargram, and a pick changed in either window
// shows in the other at once.
#include "SliceFixture.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "GuiTestSupport.h"
#include "MainWindowSupport.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PlanCanvas.h"
#include "PlanPickLayer.h"
#include "PlanViewWindow.h"
#include "PlanViewWiring.h"
#include "ProjectWiring.h"
#include "ViewWiring.h"

#include <QAction>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "QtMeasurementUi.h"

#include <gtest/gtest.h>

using namespace slicetest;
using delva::test::TempDir;
using delva::test::writeFileBytes;
using guitest::artefactFolder;
using guitest::pressWhenShown;
using guitest::runUntil;

// F4 is checked end to end: the project file names both profiles, the Plan View opened from the
// toolbar lists them, a click on a swath opens that profile in the document, and picks pass
// between the plan and radargram layers in both directions.
TEST(PlanViewWiring, F4ShowsTheProjectAndAClickOpensTheProfile)
{
    TempDir dir("planwire");
    const fs::path project = dir / "project";
    const fs::path settings = dir / "settings";
    fs::create_directories(project);
    fs::create_directories(settings);
    TestProfile a;
    a.name = "Site_001";
    writeProfile(project, a);
    TestProfile b = a;
    b.name = "Site_002";
    b.startEast += 0.45;
    writeProfile(project, b);
    // The SWATHS list in the project file must name both profiles, or surveyFiles() below would
    // not find two.
    writeFileBytes(project / "Site.delva", "DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nSWATHS:\nSite_001: 1\nSite_002: 1\n");

    SilentOperatorUi operatorUi;
    CDELVA_App app(operatorUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(settings);
    ASSERT_TRUE(app.InitInstance());
    // currentDir and defaultFileName point the app at the "Site" project written above; they are
    // set after InitInstance.
    app.settings().currentDir = project.string();
    app.settings().defaultFileName = "Site";
    // All four wirings share the one document owned by LinkWiring, and each installs onto the same
    // frame in the order they were built.
    LinkWiring link(app, true);
    ViewWiring view(app, link);
    ProjectWiring projectWiring(app, link.doc());
    PlanViewWiring planView(app, link.doc(), projectWiring, view);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    projectWiring.install(frame);
    planView.install(frame);
    // Opening a profile from the plan view calls profileOpened, which brings up the radargram that
    // view.view() returns further down.
    projectWiring.setProfileShown([&view] { view.profileOpened(); });

    ASSERT_EQ(planView.surveyFiles().size(), 2u);
    QAction* f4 = frame.action(cmd::PlanView);
    ASSERT_NE(f4, nullptr);
    EXPECT_EQ(f4->shortcut(), QKeySequence(Qt::Key_F4));
    // Command states are refreshed before the enabled check, which reads the state they leave.
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(cmd::PlanViewTb)->isEnabled());
    frame.action(cmd::PlanViewTb)->trigger(); // the toolbar button is F4
    PlanViewWindow* w = planView.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // The worker builds the mosaic off the GUI thread, so the test polls refresh() until both
    // swaths are in the snapshot.
    ASSERT_TRUE(runUntil([&] {
        w->refresh();
        return w->canvas()->snapshot().swaths.size() == 2;
    }, 20000)) << w->canvas()->snapshot().message;

    PlanCanvas& c = *w->canvas();
    // At b's array centre, 59 trace steps north. The fixture places trace t at startNorth + (t -
    // 1) * kTraceStep, so this is trace 60, on Site_002's swath.
    const QPointF at = c.toScreen({b.startEast, b.startNorth + 59 * kTraceStep});
    QMouseEvent press(QEvent::MouseButtonPress, at, c.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, c.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&c, &press);
    QApplication::sendEvent(&c, &release);
    EXPECT_TRUE(link.doc().profiles().isOpen);
    EXPECT_EQ(link.doc().profiles().profileName, "Site_002");

    // A pick added in the plan view is in the radargram's layer at once.
    CDELVA_View* radargram = view.view();
    ASSERT_NE(radargram, nullptr);
    ASSERT_TRUE(radargram->pickLayer().picks().empty());
    PlanPickLayer& layer = *w->pickLayer();
    // channelRight(1, 4) is -0.05 m, the second channel's line. The 0.05 m tolerance lets the
    // point match that channel's target.
    const auto target = layer.picks().targetAt({b.startEast + channelRight(1, 4), b.startNorth + 59 * kTraceStep}, 0.05);
    ASSERT_TRUE(target);
    ASSERT_TRUE(layer.picks().add(*target, 40, "Pipe", "")) << layer.picks().error();
    // The signal carries the base name of the profile that changed. The radargram is expected to
    // take the new pick from it at once, with no poll.
    emit layer.picksChanged(QString::fromStdString(layer.picks().profiles()[target->profile].base));
    ASSERT_EQ(radargram->pickLayer().picks().size(), 1u);
    // The radargram reports the pick at trace 60, the same trace the point resolves to on the
    // plan.
    EXPECT_EQ(radargram->pickLayer().picks().front().trace, 60);

    // One the radargram saves shows in the plan view without waiting for its poll.
    PickFile more;
    // Site_001's pick file is edited straight on disk, as the radargram's save would leave it, and
    // then announced through the radargram's signal.
    ASSERT_TRUE(more.read(PickFile::pathOf((project / a.name).string())));
    Pick p;
    p.trace = 30;
    p.sample = 40;
    p.channel = 1;
    p.code = "Void";
    more.picks.push_back(p);
    ASSERT_TRUE(more.write(PickFile::pathOf((project / a.name).string())));
    emit radargram->picksChanged();
    // Two marks: the "Pipe" on Site_002 from the plan view and the "Void" just written for
    // Site_001.
    ASSERT_EQ(layer.picks().marks().size(), 2u);
}

// Measuring with the built-in simulator on its wheel while the Plan View is
// open: the mosaic grows pass by pass and the array moves; after the stop the
// profile is one of the survey's. The screenshot is kept as an artefact.
TEST(PlanViewWiring, MosaicGrowsWhileTheSimulatorMeasures)
{
    TempDir dir("planmeasure");
    SilentOperatorUi operatorUi;
    CDELVA_App app(operatorUi, std::make_unique<MemorySettingsStore>());
    // startFresh sets the app up with a new "Field" project in the temp folder. The parameters are
    // trimmed to 256 samples and one stack, and traces are triggered by distance, so the simulator
    // measures on its wheel.
    ASSERT_TRUE(guitest::startFresh(app, dir.path(), "Field"));
    ParameterSet& set = app.parameters().selectedSet();
    set.samples = 256;
    set.stacks = 1;
    app.parameters().triggerSource = TriggerDistance;

    LinkWiring link(app, true);
    ViewWiring view(app, link);
    ProjectWiring projectWiring(app, link.doc());
    PlanViewWiring planView(app, link.doc(), projectWiring, view);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    projectWiring.install(frame);
    planView.install(frame);
    frame.resize(1000, 700);
    frame.show();

    // Connect comes first: the Start command below asserts that the document is measuring, which
    // needs the connection.
    frame.action(cmd::Connect)->trigger();
    ASSERT_TRUE(app.connected());
    frame.action(cmd::PlanView)->trigger();
    PlanViewWindow* w = planView.window();
    ASSERT_NE(w, nullptr);
    w->setTimeWindow(2, 4);

    // The button press is armed before Start is triggered, so the "Start Measurement" button is
    // pressed once that window shows.
    pressWhenShown(link.measurementUi(), "Start Measurement");
    frame.updateCommandStates();
    frame.action(cmd::Start)->trigger();
    CDELVA_Doc& doc = link.doc();
    ASSERT_TRUE(doc.measuring());

    const auto values = [&] {
        w->refresh();
        return w->canvas()->snapshot().traceValues;
    };
    // On failure, the message adds how many traces the first profile has stored, so a timeout can
    // be told apart from a mosaic that never grew.
    ASSERT_TRUE(runUntil([&] { return values() > 0; }, 30000))
        << w->canvas()->snapshot().message << " stored " << doc.profiles().profiles.front()->tracesStored;
    const long long first = values();
    const double firstNorth = w->canvas()->snapshot().array.north;
    EXPECT_TRUE(w->canvas()->snapshot().arrayKnown);
    // The snapshot must grow by more than a thousand trace values beyond the first reading, so
    // later passes also reach the mosaic, not only the first.
    ASSERT_TRUE(runUntil([&] { return values() > first + 1000; }, 30000)) << values();
    EXPECT_TRUE(doc.measuring());
    EXPECT_GT(w->canvas()->snapshot().array.north, firstNorth);
    std::filesystem::create_directories(artefactFolder());
    const QString platform = QGuiApplication::platformName();
    // The same naming as the other screenshots: offscreen runs get the plain name, and other
    // platforms get their platform name added.
    const std::string name = platform == QLatin1String("offscreen") ? "plan-view-measuring.png"
                                                                    : "plan-view-measuring-" + platform.toStdString() + ".png";
    EXPECT_TRUE(w->grab().save(QString::fromStdString((artefactFolder() / name).string())));

    frame.action(cmd::Stop)->trigger();
    EXPECT_FALSE(doc.measuring());
    // After the stop the live array is gone (arrayKnown false), and the finished profile stays as
    // the survey's only swath.
    ASSERT_TRUE(runUntil([&] {
        w->engine().waitIdle();
        w->refresh();
        const PlanViewSnapshot& s = w->canvas()->snapshot();
        return !s.arrayKnown && s.swaths.size() == 1;
    }, 20000));
}
