// What the measurement settings dialog does before the trace test: the shown
// values, regrouped tables, the channel count and the upload to the unit.
#include "CDELVA_App.h"
#include "CMeasurementSettingsDlg.h"
#include "MemorySettingsStore.h"
#include "SimLink.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QLabel>

namespace {

struct RecordingOperatorUi final : OperatorUi {
    std::vector<std::string> messages;
    void message(const std::string& text, const std::string& caption, Icon) override
    {
        messages.push_back(caption + "|" + text);
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

struct PrepBench {
    RecordingOperatorUi ui;
    CDELVA_App app{ui, std::make_unique<MemorySettingsStore>()};
    SimLink sim;
    PrepBench()
    {
        // Transmitter 2 fires twice in a row: regrouping must spread it.
        auto& t = app.sequences();
        t.table(1) = {CSequence(2, {1, 3}), CSequence(2, {5}), CSequence(4, {6})};
        t.table(2) = {CSequence(7, {8})};
        app.setUnit(&sim.link);
    }
    ~PrepBench()
    {
        CMeasurementSettingsDlg::setTraceTest({});
        app.setUnit(nullptr);
    }
};

} // namespace

TEST(TraceTestPreparation, RegroupsCountsAndUploadsTheChannels)
{
    PrepBench b;
    ASSERT_EQ(b.sim.link.Connect(true), 1);
    MeasurementSettingsLogic::prepareTraceTest(b.app);
    const auto& t = b.app.sequences();
    EXPECT_FALSE(CSequenceTables::hasSpacingViolation(t.table(1), t.transmitterSpacing()));
    EXPECT_GT(t.table(1).size(), 3u); // empty slots between the two firings of transmitter 2
    EXPECT_EQ(b.app.state().activeChannels, 5);
    // The unit now fires the five channels (the order is not valid: identity map).
    auto fired = b.sim.sim().channels();
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TraceTestPreparation, TestButtonPreparesRunsTheTestAndShowsItsValues)
{
    PrepBench b;
    ParameterSet set;
    set.samples = 512;
    set.frequencySteps = 10;
    set.signalPosition = 6000;
    set.stacks = 8;
    MeasurementSettingsLogic logic(set, 0.00001, TriggerDistance, true, "Antenna 1");
    CMeasurementSettingsDlg dlg(logic, b.app);

    // Not connected: the message, no test.
    int runs = 0;
    CMeasurementSettingsDlg::setTraceTest([&](int& samples, int stacks, int& position, int steps) {
        ++runs;
        EXPECT_EQ(samples, 512);
        EXPECT_EQ(stacks, 8);
        EXPECT_EQ(position, 6000);
        EXPECT_EQ(steps, 10);
        // The channels were uploaded before the test.
        EXPECT_EQ(b.sim.sim().channels().size(), 5u);
        samples = 300;
        position = 3000;
        return true;
    });
    dlg.testButton()->click();
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(b.ui.messages.size(), 1u);
    EXPECT_EQ(b.ui.messages[0], "|Control Unit is not connected!");

    ASSERT_EQ(b.sim.link.Connect(true), 1);
    dlg.testButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(logic.set().samples, 300);
    EXPECT_EQ(logic.set().signalPosition, 3000);
    EXPECT_EQ(dlg.samplesValue()->text(), "300");
    EXPECT_EQ(dlg.samplesSlider()->value(), 300);
}
