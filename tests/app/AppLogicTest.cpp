/*
 * Exercises the program's non-widget logic and its start-up. The measurement-settings,
 * parameters-dialog and information-text logic classes are driven directly: slider moves and text
 * edits, then commit or apply into a ParameterSet, ParameterFile or RunState. Main window titles
 * and command enable rules are checked as plain functions. The AppStart fixture runs
 * CDELVA_App::InitInstance in a scratch working directory against one in-memory settings store
 * shared by every app object of a test, so a later app sees what an earlier one saved. It also
 * compares the build tree's shipped default files with what the code itself writes.
 */
#include "AppFolders.h"
#include "CDELVA_App.h"
#include "MainCommands.h"
#include "MeasurementInfoLogic.h"
#include "MeasurementSettingsLogic.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "ParametersDlgLogic.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;
namespace fs = std::filesystem;

namespace {

// Builds a set with only samples, frequency steps and signal position given; every other field
// keeps its default.
ParameterSet makeSet(int samples, int steps, int signal)
{
    ParameterSet s;
    s.samples = static_cast<std::uint16_t>(samples);
    s.frequencySteps = static_cast<std::uint16_t>(steps);
    s.signalPosition = static_cast<std::uint16_t>(signal);
    return s;
}

// Collects the text of every message; ask always answers no.
struct RecordingUi : OperatorUi {
    std::vector<std::string> shown;
    void message(const std::string& t, const std::string&, Icon) override { shown.push_back(t); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// Test programs live in bin/ beside delvasoft, so the build tree's default
// files are found the same way the program finds them.
fs::path binDir()
{
    return AppFolders::programFolder();
}

} // namespace

// ---------------------------------------------------------------- measurement settings

TEST(MeasurementSettingsLogic, SliderRules)
{
    // One slider move and the samples and steps it should leave behind; None only constructs the
    // logic, which already applies the limits.
    struct Case {
        const char* name;
        ParameterSet start;
        enum { Samples, Frequency, Stacks, None } slider;
        int pos;
        int samples, steps;
    };
    // Worked numbers: 65536 / 2048 = 32 steps. With signal position 40000 the steps fall to 40000
    // / 2048 rounded down, 19, and with 100 they fall to at least 1. 128 steps allow 65536 / 128 =
    // 512 samples, and signal position 30000 allows 30000 / 128 = 234, which is even. Samples
    // below 40 are raised to 40.
    const std::vector<Case> cases = {
        {"samples 2048 limits 128 steps to 32", makeSet(512, 128, 0), Case::Samples, 2048, 2048, 32},
        {"then the signal position bounds the steps", makeSet(512, 128, 40000), Case::Samples, 2048, 2048, 19},
        {"odd samples round down to even", makeSet(512, 10, 0), Case::Samples, 513, 512, 10},
        {"samples below the range are raised", makeSet(512, 10, 0), Case::Samples, 7, 40, 10},
        {"unknown signal position leaves the steps", makeSet(512, 10, 0), Case::Samples, 2048, 2048, 10},
        {"tiny signal position keeps at least one step", makeSet(512, 10, 100), Case::Samples, 2048, 2048, 1},
        {"frequency slider is reversed", makeSet(512, 10, 0), Case::Frequency, 119, 512, 10},
        {"128 steps limit 1024 samples to 512", makeSet(1024, 10, 0), Case::Frequency, 1, 512, 128},
        {"signal position bounds the samples, even", makeSet(512, 10, 30000), Case::Frequency, 1, 234, 128},
        {"opening limits samples x steps to 65536", makeSet(2048, 100, 0), Case::None, 0, 2048, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementSettingsLogic l(c.start, 0.001, TriggerDistance, true);
        if (c.slider == Case::Samples)
            l.moveSamplesSlider(c.pos);
        else if (c.slider == Case::Frequency)
            l.moveFrequencySlider(c.pos);
        EXPECT_EQ(l.set().samples, c.samples);
        EXPECT_EQ(l.set().frequencySteps, c.steps);
        // The frequency slider runs backwards, with position = 129 - steps: position 1 is 128
        // steps, 128 is one step, and 119 gives 10.
        EXPECT_EQ(l.frequencySliderPos(), 129 - c.steps);
        // Whatever slider moved, samples times steps never passes 65536.
        EXPECT_LE(l.set().samples * l.set().frequencySteps, 65536);
    }
}

TEST(MeasurementSettingsLogic, StacksAndDerivedValues)
{
    MeasurementSettingsLogic l(makeSet(512, 10, 0), 0.00001, TriggerDistance, true);
    // The expected values follow 1 / (time base x steps): 1 / (0.00001 x 10) = 10000 MHz, and 512
    // samples at 10000 MHz span 51.2 ns.
    EXPECT_DOUBLE_EQ(l.samplingFrequencyMHz(), 10000.0);
    EXPECT_NEAR(l.timeWindowNs(), 51.2, 1e-9);
    // Stacks are two to the power of the slider position: 9 gives 512, and 0 gives 1.
    l.moveStacksSlider(9);
    EXPECT_EQ(l.set().stacks, 512);
    l.moveStacksSlider(0);
    EXPECT_EQ(l.set().stacks, 1);
    l.moveStacksSlider(3);
    EXPECT_EQ(l.stacksSliderPos(), 3);
    l.moveFrequencySlider(128); // one step
    // With one step the frequency is 1 / 0.00001 = 100000 MHz.
    EXPECT_DOUBLE_EQ(l.samplingFrequencyMHz(), 100000.0);
}

TEST(MeasurementSettingsLogic, FeetAndMetresByTrigger)
{
    struct Case {
        const char* name;
        int trigger;
        bool metric;
        double shownInterval, shownSeparation;
        const char *label, *unit, *sepUnit;
    };
    // The set holds interval 0.3048 (m or s) and separation 0.6096 m.
    const std::vector<Case> cases = {
        {"distance in metres", TriggerDistance, true, 0.3048, 0.6096, "Distance", "m", "m"},
        {"distance in feet", TriggerDistance, false, 1.0, 2.0, "Distance", "ft", "ft"},
        {"time is never converted", TriggerTime, false, 0.3048, 2.0, "Time", "s", "ft"},
        {"keyboard in feet", TriggerKeyboard, false, 1.0, 2.0, "Keyboard", "", "ft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterSet s;
        s.interval = 0.3048;
        s.antennaSeparation = 0.6096;
        // Each case starts from the same stored metres; only the trigger and the unit choice
        // change what is shown.
        MeasurementSettingsLogic l(s, 0.001, c.trigger, c.metric);
        // 0.3048 m is 1 ft and 0.6096 m is 2 ft. A time interval stays in seconds even in feet,
        // while the separation follows the unit choice alone.
        EXPECT_NEAR(l.shownInterval(), c.shownInterval, 1e-12);
        EXPECT_NEAR(l.shownSeparation(), c.shownSeparation, 1e-12);
        EXPECT_EQ(l.intervalLabel(), c.label);
        // Keyboard triggering has no interval unit at all.
        EXPECT_EQ(l.intervalUnit(), c.unit);
        EXPECT_EQ(l.separationUnit(), c.sepUnit);
        // Editing the shown values and confirming converts back.
        ASSERT_TRUE(l.setShownInterval("2"));
        ASSERT_TRUE(l.setShownSeparation("0.5"));
        ParameterSet out;
        l.commit(out);
        // Only a distance or keyboard interval in feet is multiplied back by 0.3048; seconds and
        // metres are stored as typed.
        const bool feetInterval = !c.metric && c.trigger != TriggerTime;
        EXPECT_NEAR(out.interval, feetInterval ? 2 * 0.3048 : 2.0, 1e-12);
        EXPECT_NEAR(out.antennaSeparation, c.metric ? 0.5 : 0.5 * 0.3048, 1e-12);
    }
}

TEST(MeasurementSettingsLogic, UntouchedFieldsKeepTheStoredValuesExactly)
{
    // The fields show a rounded text, and even the exact foot value does not
    // always convert back: 0.25 m / 0.3048 * 0.3048 is 0.24999999999999997,
    // which a 1000 counts/m wheel turns into 249 counts per trace.
    struct Case {
        double metres;
        std::uint32_t counts; // with a 1000 counts/m wheel
    };
    // The expected counts are interval x 1000: 0.25 m gives 250.
    const Case cases[] = {{0.25, 250}, {0.5, 500}, {0.75, 750}, {1.0, 1000}, {2.0, 2000}, {0.06, 60}};
    WheelEntry w;
    w.calibration = 1000.0;
    w.direction = 1;
    for (const bool metric : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (metric ? "metres " : "feet ") << c.metres);
            ParameterSet s;
            s.interval = c.metres;
            s.antennaSeparation = c.metres;
            MeasurementSettingsLogic l(s, 0.001, TriggerDistance, metric);
            // Confirming the very text the field shows counts as untouched, so the stored double
            // must come back bit for bit (EXPECT_EQ, not a tolerance).
            ASSERT_TRUE(l.setShownInterval(l.shownIntervalText()));
            ASSERT_TRUE(l.setShownSeparation(l.shownSeparationText()));
            ParameterSet out;
            l.commit(out);
            EXPECT_EQ(out.interval, c.metres);
            EXPECT_EQ(out.antennaSeparation, c.metres);
            EXPECT_EQ(triggerValues(out, w, TriggerDistance).countsPerTrace, c.counts);
            // An edit still takes effect, and only on its own field.
            ASSERT_TRUE(l.setShownInterval("0.5"));
            l.commit(out);
            EXPECT_NEAR(out.interval, metric ? 0.5 : 0.5 * 0.3048, 1e-12);
            // The separation text was left as shown, so it keeps the exact stored value even after
            // the interval edit.
            EXPECT_EQ(out.antennaSeparation, c.metres);
        }
    }
}

TEST(MeasurementSettingsLogic, BadFieldTextIsRefusedAndCommitCopiesEveryField)
{
    ParameterSet s = makeSet(512, 10, 0);
    MeasurementSettingsLogic l(s, 0.001, TriggerDistance, true);
    // Empty, non-numeric, negative, zero, trailing junk, nan and inf are all refused, and a
    // refusal leaves the field as it was.
    for (const char* bad : {"", "abc", "-1", "0", "1.5x", "nan", "inf"})
        EXPECT_FALSE(l.setShownInterval(bad)) << bad;
    // The default set's interval, shown unchanged in metres.
    EXPECT_DOUBLE_EQ(l.shownInterval(), 0.05);
    l.moveSamplesSlider(1024);
    l.moveStacksSlider(5);
    // A trace test result overrides the slider's 1024 samples: 1001 comes back as the even 1000,
    // and 700 becomes the signal position.
    l.applyTraceTestResult(1001, 700);
    ParameterSet out = makeSet(1, 1, 1);
    out.triggerCode = 9;
    // Commit writes every field the dialog owns over the values 1, 1, 1, but leaves triggerCode
    // alone.
    l.commit(out);
    EXPECT_EQ(out.samples, 1000);
    // Stacks slider 5 gives 2^5 = 32.
    EXPECT_EQ(out.stacks, 32);
    EXPECT_EQ(out.signalPosition, 700);
    // No frequency move was made, so the opening 10 steps are kept.
    EXPECT_EQ(out.frequencySteps, 10);
    EXPECT_EQ(out.triggerCode, 9); // not the dialog's field
    EXPECT_EQ(MeasurementSettingsLogic::testButtonMessage(false), "Control Unit is not connected!");
    // With a connected unit the test button has no message to give.
    EXPECT_EQ(MeasurementSettingsLogic::testButtonMessage(true), "");
}

// ---------------------------------------------------------------- parameters dialog

TEST(ParametersDlgLogic, ListsSelectionsAndTheWheelRule)
{
    ParameterFile pf;
    pf.triggerSource = TriggerTime;
    pf.selectedAntenna = 3;
    pf.selectedWheel = 7; // beyond the 3 wheels
    ParametersDlgLogic l(pf);
    // Five antennas and three wheels are the default file's counts, named from 1.
    EXPECT_EQ(l.antennaNames().size(), 5u);
    EXPECT_EQ(l.antennaNames()[4], "Antenna 5");
    EXPECT_EQ(l.wheelNames(), (std::vector<std::string>{"Wheel 1", "Wheel 2", "Wheel 3"}));
    EXPECT_EQ(ParametersDlgLogic::triggerNames(), (std::vector<std::string>{"Distance", "Time", "Keyboard"}));
    EXPECT_EQ(l.antenna(), 3);
    // The Time trigger set above disables the wheel list; switching to Keyboard enables it again.
    EXPECT_FALSE(l.wheelListEnabled());
    l.selectAntenna(5); // out of the list: ignored
    EXPECT_EQ(l.antenna(), 3);
    l.selectTrigger(TriggerKeyboard);
    EXPECT_TRUE(l.wheelListEnabled());
    l.selectWheel(2);

    RunState state;
    // apply writes the choices into the parameter file and copies the trigger and the wheel into
    // the run state.
    l.apply(pf, state);
    EXPECT_EQ(pf.selectedAntenna, 3);
    EXPECT_EQ(pf.triggerSource, TriggerKeyboard);
    EXPECT_EQ(pf.selectedWheel, 2);
    EXPECT_EQ(state.triggerSource, TriggerKeyboard);
    EXPECT_EQ(state.selectedWheel, 2);
}

TEST(ParametersDlgLogic, CorruptCountsStayInsideTheTables)
{
    ParameterFile pf;
    pf.antennaCount = 999;
    pf.wheelCount = 0;
    pf.triggerSource = TriggerTime;
    ParametersDlgLogic l(pf);
    // An antenna count of 999 is capped at 40 names.
    EXPECT_EQ(l.antennaNames().size(), 40u);
    // With no wheels the wheel index is -1, and it stays so when a wheel trigger is chosen.
    EXPECT_EQ(l.wheel(), -1);
    l.selectTrigger(TriggerDistance); // no wheel to select
    EXPECT_EQ(l.wheel(), -1);
}

// ---------------------------------------------------------------- information texts

TEST(MeasurementInfoLogic, TextsAreCutTo249Characters)
{
    RunState state;
    MeasurementInfoLogic l(state);
    // An untouched text reads as a single space.
    EXPECT_EQ(l.text(MeasurementInfoLogic::Operator), " ");
    l.setText(MeasurementInfoLogic::Comment, std::string(300, 'x'));
    EXPECT_EQ(l.text(MeasurementInfoLogic::Comment).size(), 249u);
    // The limit counts characters, not bytes, and keeps each one whole.
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
    auto times = [](const std::string& c, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += c;
        return r;
    };
    // Each pair is input and expected text. 248 'a' plus é make 249 characters, so é stays and b
    // goes; 249 'a' leave no room, so é is dropped whole rather than split.
    const std::pair<std::string, std::string> cases[] = {
        {times(e, 300), times(e, 249)},
        {times(euro, 249), times(euro, 249)},
        {times(clef, 250), times(clef, 249)},
        {std::string(248, 'a') + e + "b", std::string(248, 'a') + e},
        {std::string(249, 'a') + e, std::string(249, 'a')},
    };
    for (const auto& [in, out] : cases) {
        l.setText(MeasurementInfoLogic::Site, in);
        EXPECT_EQ(l.text(MeasurementInfoLogic::Site), out) << in.size() << " bytes in";
    }
    l.setText(MeasurementInfoLogic::Customer, "Municipality");
    // apply copies the texts into state.info: Customer lands at index 1 and Comment at index 3.
    l.apply(state);
    EXPECT_EQ(state.info[1], "Municipality");
    EXPECT_EQ(state.info[3].size(), 249u);
}

// ---------------------------------------------------------------- main window rules

TEST(MainCommands, TitleByRepetitionRate)
{
    // Repetition rate 192 names 1MHz and 208 names 2MHz; any other rate adds nothing, and a
    // non-empty name follows after " >>> ".
    EXPECT_EQ(mainWindowTitle(192, ""), "DELVASoft 1MHz");
    EXPECT_EQ(mainWindowTitle(208, ""), "DELVASoft 2MHz");
    EXPECT_EQ(mainWindowTitle(200, ""), "DELVASoft");
    EXPECT_EQ(mainWindowTitle(208, "Profile_003_A001"), "DELVASoft 2MHz >>> Profile_003_A001");
}

TEST(MainCommands, EnableRules)
{
    CommandContext idleDisconnected;
    CommandContext idleConnected{true, false, false, false};
    CommandContext measuring{true, true, false, true};
    CommandContext measuringKeyboard{true, true, true, true};
    // Looks up each command's rule by id and evaluates it against a context.
    auto allows = [](int id, const CommandContext& c) { return ruleAllows(findCommand(id)->rule, c); };
    EXPECT_FALSE(allows(cmd::Start, idleDisconnected));
    EXPECT_FALSE(allows(cmd::StartTb, idleDisconnected));
    EXPECT_TRUE(allows(cmd::Start, idleConnected));
    EXPECT_FALSE(allows(cmd::Start, measuring));
    EXPECT_TRUE(allows(cmd::Stop, idleDisconnected)); // F5 always
    // Toolbar twins can be stricter than their menu commands. Stop is always allowed, but its
    // button is not while idle and disconnected, and positioning parameters behave the same way
    // during a measurement.
    EXPECT_FALSE(allows(cmd::StopTb, idleDisconnected));
    EXPECT_FALSE(allows(cmd::KeyboardTrigger, measuring));
    // The keyboard trigger needs the third flag as well as a measurement; measuring alone is not
    // enough.
    EXPECT_TRUE(allows(cmd::KeyboardTrigger, measuringKeyboard));
    EXPECT_FALSE(allows(cmd::Exit, measuring));
    EXPECT_FALSE(allows(cmd::ChannelsConfiguration, measuring));
    EXPECT_FALSE(allows(cmd::Filter, idleConnected)); // needs an open profile
    EXPECT_TRUE(allows(cmd::PositioningParameters, measuring));
    EXPECT_FALSE(allows(cmd::PositioningParametersTb, measuring));
    // Every toolbar button repeats an existing command or is the contrast button.
    for (const MainCommand& c : mainCommands())
        if (c.sameAs)
            EXPECT_NE(findCommand(c.sameAs), nullptr) << c.id;
}

// ---------------------------------------------------------------- start-up

class AppStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the fixture early when the build tree lacks its share/delvasoft folder, naming the
        // folder that was searched.
        ASSERT_TRUE(fs::exists(binDir() / ".." / "share" / "delvasoft" / "eeprom.dat"))
            << "default files of the build tree not found beside " << binDir();
        m_cwd = fs::current_path();
        // Each test runs in its own scratch working directory, which TearDown leaves again.
        fs::current_path(m_work.path());
        // Every case starts as a first start, also when run in one process.
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "DELVASoft");
    }
    void TearDown() override
    {
        // m_cwd is empty when the assertion in SetUp returned before it was saved, and then there
        // is nothing to restore.
        if (!m_cwd.empty())
            fs::current_path(m_cwd);
    }
    // Every app object of a test shares one store, as restarts share the real one.
    std::unique_ptr<CDELVA_App> makeApp()
    {
        // Each app gets its own adapter, owned by the app. The data lives in m_shared, which the
        // fixture keeps alive past every app created in a test body.
        auto app = std::make_unique<CDELVA_App>(m_ui, std::make_unique<SharedStore>(m_shared));
        app->setProgramFolder(binDir());
        return app;
    }
    // Forwards every call to a store it only refers to, so several apps can each own one without
    // owning the data.
    struct SharedStore : SettingsStore {
        MemorySettingsStore& s;
        explicit SharedStore(MemorySettingsStore& st) : s(st) {}
        int getInt(const std::string& a, const std::string& b, int d) const override { return s.getInt(a, b, d); }
        void setInt(const std::string& a, const std::string& b, int v) override { s.setInt(a, b, v); }
        std::string getString(const std::string& a, const std::string& b, const std::string& d) const override
        {
            return s.getString(a, b, d);
        }
        void setString(const std::string& a, const std::string& b, const std::string& v) override
        {
            s.setString(a, b, v);
        }
        std::optional<std::vector<std::uint8_t>> getBinary(const std::string& a, const std::string& b) const override
        {
            return s.getBinary(a, b);
        }
        void setBinary(const std::string& a, const std::string& b, const std::vector<std::uint8_t>& v) override
        {
            s.setBinary(a, b, v);
        }
    };
    RecordingUi m_ui;
    MemorySettingsStore m_shared;
    TempDir m_work{"work"};
    fs::path m_cwd;
};

TEST_F(AppStart, FirstStartCreatesTheSettingsFolderWithTheEightFiles)
{
    const fs::path settings = fs::path(std::getenv("XDG_DATA_HOME")) / "DELVASoft";
    fs::remove_all(settings);
    auto app = makeApp();
    // A start with no settings folder yet copies all default files and shows no message.
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->settingsFolder(), settings);
    for (const char* f : AppFolders::kDefaultFiles)
        EXPECT_TRUE(fs::is_regular_file(settings / f)) << f;
    EXPECT_TRUE(m_ui.shown.empty());
    // The working directory at start becomes CurrentDir.
    EXPECT_EQ(fs::path(app->currentDir()), fs::current_path());
    ParameterFile expected;
    expected.applyTimeBase(std::nullopt); // not connected: 0.01
    // The loaded parameters are the default file's bytes, with the time base set for a missing
    // unit.
    EXPECT_EQ(app->parameters().toBytes(), expected.toBytes());
    EXPECT_DOUBLE_EQ(app->parameters().timeBase, 0.01);
    // The default channel tables give 16 channels, and the run state follows them.
    EXPECT_EQ(app->sequences().totalChannels(), 16);
    EXPECT_EQ(app->state().activeChannels, 16);
    EXPECT_EQ(app->ExitInstance(), 0);
    // ExitInstance stores the working directory under section "settings" and the unit choice under
    // "Settings"; the two names differ in case and are read back as written.
    EXPECT_EQ(m_shared.getString("settings", "CurrentDir", ""), fs::current_path().string());
    EXPECT_EQ(m_shared.getInt("Settings", "metric", -1), 1);
}

TEST_F(AppStart, MissingDefaultFilesAreReportedWithWhereTheyWereLookedFor)
{
    // A program folder without share/delvasoft beside it (only the program
    // built, or a broken install).
    const fs::path bare = m_work.path() / "opt" / "bin";
    fs::create_directories(bare);
    auto app = std::make_unique<CDELVA_App>(m_ui, std::make_unique<SharedStore>(m_shared));
    app->setProgramFolder(bare);
    // Missing defaults do not stop start-up: InitInstance still succeeds and reports once.
    ASSERT_TRUE(app->InitInstance());
    ASSERT_EQ(m_ui.shown.size(), 1u);
    const std::string& text = m_ui.shown[0];
    // The message lists the missing files, eeprom.dat first, then the folder they were looked for
    // in and the settings folder.
    EXPECT_NE(text.find("default files are missing: eeprom.dat, channels.cfa"), std::string::npos) << text;
    EXPECT_NE(text.find((m_work.path() / "opt" / "share" / "delvasoft").string()), std::string::npos) << text;
    EXPECT_NE(text.find(app->settingsFolder().string()), std::string::npos) << text;

    // The files in the settings folder are enough, wherever the program is.
    auto normal = makeApp();
    // A normal start fills the shared settings folder; afterwards the bare program folder gives no
    // message.
    ASSERT_TRUE(normal->InitInstance());
    m_ui.shown.clear();
    auto again = std::make_unique<CDELVA_App>(m_ui, std::make_unique<SharedStore>(m_shared));
    again->setProgramFolder(bare);
    ASSERT_TRUE(again->InitInstance());
    EXPECT_TRUE(m_ui.shown.empty()) << m_ui.shown[0];
}

TEST_F(AppStart, UserEditedChannelsFileSurvivesARestart)
{
    {
        auto app = makeApp();
        ASSERT_TRUE(app->InitInstance());
        // Table 1 is trimmed to three entries and table 2 is replaced by one sequence; saving
        // writes channels.cfa in the settings folder.
        app->sequences().table(1).resize(3);
        app->sequences().table(2) = {CSequence(9, {1, 2})};
        ASSERT_TRUE(app->SaveChannelTables());
        app->ExitInstance();
    }
    const std::string edited = readFileBytes(fs::path(std::getenv("XDG_DATA_HOME")) / "DELVASoft" / "channels.cfa");
    auto again = makeApp();
    ASSERT_TRUE(again->InitInstance());
    // A restart must read that file unchanged rather than replace it with the shipped default.
    EXPECT_EQ(readFileBytes(again->settingsFile("channels.cfa")), edited);
    // Five channels come from the edited tables, not the shipped 16.
    EXPECT_EQ(again->sequences().totalChannels(), 5);
    EXPECT_EQ(again->state().activeChannels, 5);
}

TEST_F(AppStart, VanishedCurrentDirLeavesTheWorkingDirectory)
{
    const fs::path before = fs::current_path();
    m_shared.setString("settings", "CurrentDir", (m_work.path() / "gone").string());
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    // A stored CurrentDir that no longer exists leaves the working directory alone but is still
    // reported as currentDir.
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(app->currentDir(), (m_work.path() / "gone").string());

    // An existing one becomes the working directory.
    TempDir project("project");
    m_shared.setString("settings", "CurrentDir", project.path().string());
    auto app2 = makeApp();
    ASSERT_TRUE(app2->InitInstance());
    // Canonical because the working directory is reported with symlinks resolved; TearDown moves
    // back afterwards.
    EXPECT_EQ(fs::current_path(), fs::canonical(project.path()));
}

TEST_F(AppStart, SettingsAreReadAndParameterFileRoundTrips)
{
    // Lower-case "settings" holds the sequences value, read back as transmitter spacing, and
    // "Settings" holds the repetition rate.
    m_shared.setInt("settings", "sequences", 5);
    m_shared.setInt("Settings", "reprate", 192);
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->settings().reprate, 192);
    EXPECT_EQ(app->sequences().transmitterSpacing(), 5);
    app->parameters().selectedAntenna = 2;
    app->parameters().triggerSource = TriggerKeyboard;
    ASSERT_TRUE(app->SaveParameterFile());
    // Saving and reloading eeprom.dat keeps the edits, and loading copies the trigger source into
    // the run state.
    ASSERT_TRUE(app->LoadParameterFile());
    EXPECT_EQ(app->parameters().selectedAntenna, 2);
    EXPECT_EQ(app->state().triggerSource, TriggerKeyboard);
}

// ---------------------------------------------------------------- shipped files

TEST_F(AppStart, ShippedDefaultFilesAreConsistent)
{
    const fs::path share = binDir() / ".." / "share" / "delvasoft";
    // eeprom.dat is byte for byte what a default ParameterFile serialises to, and channels.cfa is
    // the default tables' text.
    EXPECT_EQ(readFileBytes(share / "eeprom.dat"), [] {
        const auto b = ParameterFile().toBytes();
        return std::string(b.begin(), b.end());
    }());
    EXPECT_EQ(readFileBytes(share / "channels.cfa"), CSequenceTables().toCfaText());

    CSequenceTables t27;
    ASSERT_TRUE(t27.LoadTables(share / "channels_27_channels.cfa"));
    EXPECT_EQ(t27.totalChannels(), 27);
    const std::string text27 = t27.toCfaText();
    // The 27-channel file loads and writes back to the same bytes, so its text is already in the
    // form the code writes.
    EXPECT_EQ(readFileBytes(share / "channels_27_channels.cfa"), text27);
    // Ready to fire as shipped: regrouping adds nothing.
    for (int n : {1, 2}) {
        SequenceTable t = t27.table(n);
        CSequenceTables::regroup(t, 11);
        EXPECT_EQ(t, t27.table(n));
    }
    for (const char* pal : {"VidArazede.pal", "VeryGood.pal"}) {
        const std::string p = readFileBytes(share / pal);
        // Each palette is 256 bytes, and every fourth byte, at indices 3, 7 and so on up to 255,
        // must be zero.
        ASSERT_EQ(p.size(), 256u) << pal;
        for (int i = 3; i < 256; i += 4)
            EXPECT_EQ(p[i], 0) << pal;
    }
    const std::string codes = readFileBytes(share / "FCODES.TXT");
    // FCODES.TXT uses CRLF line ends and has a Points section whose first entry starts with 1,
    // followed by a Lines section.
    EXPECT_NE(codes.find("# Points\r\n1 "), std::string::npos);
    EXPECT_NE(codes.find("# Lines\r\n"), std::string::npos);
}

TEST_F(AppStart, ShippedChannelOrdersFitTheirTables)
{
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    // LoadChannelOrder returns 0 on success. The default order pairs transmitter n with receiver
    // n, and channel 15 sits in slot 15.
    EXPECT_EQ(app->LoadChannelOrder(), 0);
    EXPECT_EQ(app->channelOrder().channelName(0), "T1 - R1");
    EXPECT_EQ(app->channelOrder().channelName(15), "T16 - R16");
    EXPECT_EQ(app->channelSlotMap().at(15), 15);

    // The 27-channel array: direct pairs in table 1, cross pairs in table 2,
    // output channels ordered across the array.
    fs::copy_file(app->settingsFile("channels_27_channels.cfa"), app->settingsFile("channels.cfa"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(app->settingsFile("ch_order_27_channels.cfb"), app->settingsFile("ch_order.cfb"),
                  fs::copy_options::overwrite_existing);
    // The copies replace the active file names, so the ordinary loaders pick up the 27-channel
    // set.
    ASSERT_TRUE(app->LoadChannelTables());
    EXPECT_EQ(app->LoadChannelOrder(), 0);
    EXPECT_EQ(app->state().activeChannels, 27);
    const std::vector<int> map = app->channelSlotMap();
    EXPECT_EQ(map.at(0), 0);  // T2R2
    EXPECT_EQ(map.at(1), 2);  // T3R3
    EXPECT_EQ(map.at(14), 1); // T2R3, first slot of table 2
    EXPECT_EQ(map.at(26), 25);
    EXPECT_EQ(app->channelOrder().channelName(1), "T2 - R3");
    EXPECT_FLOAT_EQ(app->channelOrder().rows[13].xShift, 0.0f);
}
