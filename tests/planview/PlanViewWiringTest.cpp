// The Plan View in the main window: F4 (Tools > "Plan &View", the toolbar
// button) opens it over the open project's profiles, and a click on a swath
// opens that profile in the radargram.
#include "SliceFixture.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "GuiTestSupport.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PlanCanvas.h"
#include "PlanViewWindow.h"
#include "PlanViewWiring.h"
#include "ProjectWiring.h"
#include "ViewWiring.h"

#include <QAction>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace slicetest;
using delva::test::TempDir;
using delva::test::writeFileBytes;
using guitest::runUntil;

TEST(PlanViewWiring, F4ShowsTheProjectAndAClickOpensTheProfile)
{
    TempDir dir("planwire");
    const fs::path project = dir / "project";
    const fs::path settings = dir / "settings";
    fs::create_directories(project);
    fs::create_directories(settings);
    ProfileSpec a;
    a.name = "Site_001";
    writeProfile(project, a);
    ProfileSpec b = a;
    b.name = "Site_002";
    b.startEast += 0.45;
    writeProfile(project, b);
    writeFileBytes(project / "Site.delva", "DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nSWATHS:\nSite_001: 1\nSite_002: 1\n");

    SilentOperatorUi operatorUi;
    CDELVA_App app(operatorUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(settings);
    ASSERT_TRUE(app.InitInstance());
    app.settings().currentDir = project.string();
    app.settings().defaultFileName = "Site";
    LinkWiring link(app, true);
    ViewWiring view(app, link);
    ProjectWiring projectWiring(app, link.doc());
    PlanViewWiring planView(app, link.doc(), projectWiring, view);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    projectWiring.install(frame);
    planView.install(frame);
    projectWiring.setProfileShown([&view] { view.profileOpened(); });

    ASSERT_EQ(planView.surveyFiles().size(), 2u);
    QAction* f4 = frame.action(cmd::PlanView);
    ASSERT_NE(f4, nullptr);
    EXPECT_EQ(f4->shortcut(), QKeySequence(Qt::Key_F4));
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(cmd::PlanViewTb)->isEnabled());
    frame.action(cmd::PlanViewTb)->trigger(); // the toolbar button is F4
    PlanViewWindow* w = planView.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    ASSERT_TRUE(runUntil([&] {
        w->refresh();
        return w->canvas()->snapshot().swaths.size() == 2;
    }, 20000)) << w->canvas()->snapshot().message;

    PlanCanvas& c = *w->canvas();
    const QPointF at = c.toScreen({b.startEast, b.startNorth + 59 * kTraceStep});
    QMouseEvent press(QEvent::MouseButtonPress, at, c.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, c.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&c, &press);
    QApplication::sendEvent(&c, &release);
    EXPECT_TRUE(link.doc().profiles().isOpen);
    EXPECT_EQ(link.doc().profiles().profileName, "Site_002");
}
