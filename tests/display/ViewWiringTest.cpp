// The radargram's commands in the main window, offscreen: F11/F12 step the
// gain within 1..40, "&Data View Options" and "Palette" are live, the channel
// tree's choice changes the channel shown and the title, and the document's
// view calls still reach the window's own panes.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"

#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "DisplayPalette.h"
#include "LinkWiring.h"
#include "MeasurementView.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "TempDir.h"
#include "ViewWiring.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TEST(ViewWiring, CommandsChannelChoiceAndChainedViewCalls)
{
    delva::test::TempDir dir("wiring");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    LinkWiring link(app, true);
    ViewWiring view(app, link);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    frame.resize(1200, 800);
    frame.show();

    ASSERT_NE(view.view(), nullptr);
    EXPECT_EQ(frame.radargramView(), view.view());
    frame.updateCommandStates();
    for (int id : {cmd::GainUp, cmd::GainDown, cmd::DataViewOptions, cmd::Palette})
        EXPECT_TRUE(frame.action(id)->isEnabled()) << id;

    frame.action(cmd::GainUp)->trigger(); // F12
    EXPECT_EQ(view.palette().gain, 2);
    frame.action(cmd::GainDown)->trigger(); // F11
    frame.action(cmd::GainDown)->trigger();
    EXPECT_EQ(view.palette().gain, 1);
    for (int i = 0; i < 45; ++i)
        frame.action(cmd::GainUp)->trigger();
    EXPECT_EQ(view.palette().gain, 40);

    // A profile of three channels; the tree's choice shows channel 2.
    CDELVA_Doc& doc = link.doc();
    CProfile templ(0, std::string(), 32);
    templ.rd3Path = (dir / "Tree.rd3").string(); // FOLDER/PROFILE.rd3, as a start names it
    templ.channels = 3;
    ASSERT_EQ(doc.profiles().CreateChannels(templ, nullptr, nullptr), 0);
    view.redraw(2);
    ASSERT_NE(frame.channelTree(), nullptr);
    emit frame.channelTree()->showChannel(2);
    EXPECT_EQ(doc.profiles().displayedChannel, 2);
    EXPECT_TRUE(frame.windowTitle().endsWith(" >>> Tree_A002")) << frame.windowTitle().toStdString();

    // The document's calls still reach the window's own panes through the chain.
    ASSERT_NE(doc.view(), nullptr);
    doc.view()->measurementPane("12.50 m");
    EXPECT_EQ(frame.measurementField()->text(), "12.50 m");
    doc.view()->refresh();
    EXPECT_TRUE(view.view()->state().newData);
    view.view()->grab();
    EXPECT_TRUE(frame.statusPane(59143)->text().startsWith("Trace:"));
}

} // namespace
