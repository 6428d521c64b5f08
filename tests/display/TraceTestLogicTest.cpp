// The trace test's flow against a scripted unit: validation of the signal
// position, its question, the search's passes and the error box.
#include "TraceTestFakes.h"

#include <gtest/gtest.h>

namespace {

struct Fixture {
    ScriptedUnit unit;
    RecordingUi ui;
    TraceTestLogic logic;
    explicit Fixture(int appChannels = 8) : logic(unit, ui, appChannels) {}
};

TraceTestLogic::Controls controls(int channel, int signalPosition, bool resampling = false)
{
    TraceTestLogic::Controls c;
    c.searchChannel = channel;
    c.signalPosition = signalPosition;
    c.resampling = resampling;
    return c;
}

} // namespace

TEST(TraceTestLogic, OpeningRaisesTheSignalPositionWithoutAskingAndTests)
{
    struct Case {
        int samples, steps, position, expected;
    };
    const Case cases[] = {
        {512, 10, 3000, 5120},   // below samples × steps: raised
        {1024, 64, 0, 65535},    // 65536 does not fit
        {512, 10, 9000, 9000},   // already consistent
    };
    for (const auto& c : cases) {
        Fixture f;
        f.logic.open(c.samples, 8, c.position, c.steps);
        EXPECT_TRUE(f.ui.questions.empty());
        EXPECT_EQ(f.logic.signalPosition(), c.expected);
        EXPECT_EQ(f.logic.workingSet().signalPosition, c.expected);
        ASSERT_EQ(f.unit.calls.size(), 1u);
        EXPECT_EQ(f.unit.calls[0].channel, -1);
        EXPECT_EQ(f.unit.calls[0].set.signalPosition, c.expected);
        EXPECT_EQ(f.unit.calls[0].set.samples, c.samples);
        EXPECT_EQ(f.unit.calls[0].set.stacks, 8);
        EXPECT_EQ(f.unit.calls[0].set.frequencySteps, c.steps);
        // The rest of the set keeps the built-in defaults.
        EXPECT_EQ(f.unit.calls[0].set.interval, ParameterSet{}.interval);
    }
}

TEST(TraceTestLogic, TestSendsTheWorkingSetNotTheTypedPosition)
{
    Fixture f;
    f.logic.open(512, 4, 6000, 10);
    f.logic.test(controls(1, 7000, true));
    ASSERT_EQ(f.unit.calls.size(), 2u);
    EXPECT_EQ(f.unit.calls[1].set.signalPosition, 6000);
    EXPECT_TRUE(f.logic.resampling());
    // The slider validates and sends.
    f.logic.slider(3000);
    ASSERT_EQ(f.unit.calls.size(), 3u);
    EXPECT_EQ(f.unit.calls[2].set.signalPosition, 5120);
    EXPECT_TRUE(f.ui.questions.empty());
}

TEST(TraceTestLogic, SearchRunsEightCoarsePassesAFinePassAndAFinalTest)
{
    Fixture f;
    f.unit.render = pulseAt(20000);
    f.logic.open(512, 4, 6000, 10);
    f.logic.search(controls(3, 6000));

    ASSERT_EQ(f.unit.calls.size(), 1u + 8 + 1 + 1);
    const int positions[8] = {65535, 57343, 49151, 40959, 32767, 24575, 16383, 8192};
    for (int p = 0; p < 8; ++p) {
        const auto& c = f.unit.calls[std::size_t(1 + p)];
        EXPECT_EQ(c.channel, 2);
        EXPECT_EQ(c.set.signalPosition, positions[p]);
        EXPECT_EQ(c.set.samples, 2048);
        EXPECT_EQ(c.set.stacks, 2);
        EXPECT_EQ(c.set.frequencySteps, 4);
    }
    // The pulse at 20000 is strongest in pass 5 at the pair of samples 1143
    // and 1144 (positions 20003 and 19999): the fine pass starts 4000 units
    // above the first of them.
    const auto& fine = f.unit.calls[9];
    EXPECT_EQ(fine.channel, 2);
    EXPECT_EQ(fine.set.signalPosition, 24003);
    EXPECT_EQ(fine.set.frequencySteps, 2);
    EXPECT_EQ(fine.set.samples, 2048);
    EXPECT_EQ(fine.set.stacks, 2);
    // The pulse reaches half its height 16.6 units before its peak; the first
    // fine sample there is k = 1994 at position 20015, which lands 30 samples
    // of the operator's 10 steps into the trace.
    EXPECT_EQ(f.logic.signalPosition(), 20015 + 300);
    const auto& last = f.unit.calls[10];
    EXPECT_EQ(last.channel, -1);
    EXPECT_EQ(last.set.signalPosition, 20315);
    EXPECT_EQ(last.set.frequencySteps, 10);
    EXPECT_EQ(last.set.samples, 512);
    EXPECT_TRUE(f.ui.questions.empty());
}

TEST(TraceTestLogic, ALowResultAsksAndYesReducesTheSamples)
{
    // The fine pass fails, so the position typed into the edit box is validated.
    for (bool yes : {true, false}) {
        Fixture f;
        f.ui.answer = yes;
        f.unit.result = [](const ParameterSet& s) { return s.frequencySteps == 2 ? 1 : 0; };
        f.logic.open(512, 4, 6000, 10);
        f.logic.search(controls(1, 3000));
        ASSERT_EQ(f.ui.questions.size(), 1u);
        EXPECT_EQ(f.ui.questions[0], std::string(TraceTestLogic::kLowPositionText) + " | " +
                                          TraceTestLogic::kLowPositionQuestion);
        if (yes) {
            EXPECT_EQ(f.logic.samples(), 300);
            EXPECT_EQ(f.logic.signalPosition(), 3000);
        } else {
            EXPECT_EQ(f.logic.samples(), 512);
            EXPECT_EQ(f.logic.signalPosition(), 5120);
        }
        EXPECT_EQ(f.unit.calls.back().set.samples, f.logic.samples());
        EXPECT_EQ(f.unit.calls.back().set.signalPosition, f.logic.signalPosition());
    }
}

TEST(TraceTestLogic, YesNeverLeavesFewerSamplesThanTheUnitTakesOrAnOddCount)
{
    struct Case {
        int typed, samples, position;
    };
    const Case cases[] = {
        {3010, 300, 3010},  // 301 rounds down to even
        {200, 40, 400},     // 20 samples are too few: 40, and the position follows
        {-500, 40, 400},    // a negative position counts as 0
    };
    for (const auto& c : cases) {
        Fixture f;
        f.unit.result = [](const ParameterSet& s) { return s.frequencySteps == 2 ? 1 : 0; };
        f.logic.open(512, 4, 6000, 10);
        f.logic.search(controls(1, c.typed));
        EXPECT_EQ(f.logic.samples(), c.samples) << c.typed;
        EXPECT_EQ(f.logic.signalPosition(), c.position) << c.typed;
    }
}

TEST(TraceTestLogic, FlatTracesPutTheFinePassAtTheTopOfTheRange)
{
    Fixture f;
    f.unit.render = [](int, const ParameterSet& s, std::int16_t* x) { std::fill(x, x + s.samples, 0); };
    f.logic.open(512, 4, 6000, 10);
    f.logic.search(controls(1, 6000));
    ASSERT_EQ(f.unit.calls.size(), 11u);
    EXPECT_EQ(f.unit.calls[9].set.signalPosition, 65535);
    // k = 0: 65535 + 300 is limited to 65535.
    EXPECT_EQ(f.logic.signalPosition(), 65535);
}

TEST(TraceTestLogic, AFailedCoarsePassContributesNothing)
{
    Fixture f;
    f.unit.render = pulseAt(20000);
    // The only pass that sees the pulse fails; the rest still run.
    f.unit.result = [](const ParameterSet& s) { return s.signalPosition == 24575 ? 1 : 0; };
    f.logic.open(512, 4, 6000, 10);
    f.logic.search(controls(1, 6000));
    ASSERT_EQ(f.unit.calls.size(), 11u);
    EXPECT_EQ(f.unit.calls[9].set.signalPosition, 65535);
}

TEST(TraceTestLogic, ASearchChannelThatBroughtNoTraceIsNotAnalysed)
{
    Fixture f;
    f.unit.channels = 2; // the unit fires two channels, the search asks for the third
    f.unit.render = pulseAt(20000);
    f.logic.open(512, 4, 6000, 10);
    f.logic.search(controls(3, 7000));
    EXPECT_EQ(f.unit.calls[9].set.signalPosition, 65535);
    EXPECT_EQ(f.logic.signalPosition(), 7000); // the edit box's value, validated
}

TEST(TraceTestLogic, SearchChannelOutsideTheChannelsShowsTheBoxAndSendsNothing)
{
    struct Case {
        int appChannels, channel;
        const char* text;
    };
    const Case cases[] = {
        {16, 0, "Error: Channel number can be only between 1 - 16."},
        {16, 17, "Error: Channel number can be only between 1 - 16."},
        {40, 33, "Error: Channel number can be only between 1 - 32."},
    };
    for (const auto& c : cases) {
        Fixture f(c.appChannels);
        f.logic.open(512, 4, 6000, 10);
        f.logic.search(controls(c.channel, 6000));
        ASSERT_EQ(f.ui.errors.size(), 1u);
        EXPECT_EQ(f.ui.errors[0], c.text);
        EXPECT_EQ(f.unit.calls.size(), 1u);
    }
    Fixture ok(16);
    ok.logic.open(512, 4, 6000, 10);
    ok.logic.search(controls(16, 6000));
    EXPECT_TRUE(ok.ui.errors.empty());
    EXPECT_EQ(ok.unit.calls[1].channel, 15);
}
