// The GUI's link wiring against the built-in simulator: the adapter entry,
// connect with the follow-up commands, and the upload through the application.
#include "CDELVA_App.h"
#include "CMainFrame.h"
#include "KV_Ethernet.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkWiring, BuiltInSimulatorConnectsAndTakesUploads)
{
    SilentOperatorUi ui;
    CDELVA_App app(ui, std::make_unique<MemorySettingsStore>());
    LinkWiring wiring(app, true);
    ASSERT_TRUE(wiring.connectUnit(true));
    EXPECT_TRUE(app.connected());
    ASSERT_FALSE(wiring.link().adapterList().empty());
    EXPECT_EQ(wiring.link().adapterList().front(), "Built-in control unit simulator");
    EXPECT_EQ(app.unit(), &wiring.link());
    EXPECT_EQ(app.timeBaseSource().queryTimeBase(), std::optional<double>(1e-5));
    // The configuration goes to the unit through the application's tables.
    EXPECT_EQ(app.sequences().SendToControlUnit(*app.unit(), app.channelSlotMap()), 0);
}

} // namespace

namespace {

TEST(LinkWiring, FirstSupervisionTickConnectsOnItsOwn)
{
    SilentOperatorUi ui;
    CDELVA_App app(ui, std::make_unique<MemorySettingsStore>());
    LinkWiring wiring(app, true);
    CMainFrame frame(app);
    wiring.install(frame);
    EXPECT_FALSE(app.connected());
    emit frame.linkTick();
    EXPECT_TRUE(app.connected());
    // Ten ticks later the link check runs against the live unit.
    const std::uint16_t before = wiring.link().sequence();
    for (int i = 0; i < 10; ++i)
        emit frame.linkTick();
    EXPECT_TRUE(app.connected());
    EXPECT_EQ(wiring.link().sequence(), std::uint16_t(before + 2)); // link check and keep-alive
}

} // namespace
