// The start of a profile: what is refused, what a refused start leaves behind
// (nothing), and what the operator typed before it reaches the headers.
#include "AcqBench.h"
#include "ProfileCheck.h"

#include "ProjectFile.h"
#include "LinkTraceAcquirer.h"
#include "SimulatedUnitDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using acqtest::Bench;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so CRLF line ends stay intact for the header searches.
std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns the names of entries in `folder` that begin with `profile`; for "Survey_000" that
// includes "Survey_000_A000.rd3". An empty list means nothing of that profile was written.
std::vector<std::string> filesOf(const fs::path& folder, const std::string& profile)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(profile, 0) == 0)
            out.push_back(e.path().filename().string());
    return out;
}

// A receiver that is always still: its output file shows whether the start
// closed (and removed) it again.
struct FileWritingReceiver final : PositionSource {
    // Set by openOutput to the profile path with ".cor" appended.
    fs::path output;
    bool open = false;
    bool active() const override { return true; }
    std::string deviceName() const override { return "GPS"; }
    double requestPosition(int, bool) override { return 0.0; }
    std::string reasonText(bool) const override { return {}; }
    double accumulatedDistance() const override { return 0.0; }
    // Writes the file at once, so its existence shows whether the start opened the receiver's
    // output.
    void openOutput(const std::string& profilePath) override
    {
        output = profilePath + ".cor";
        std::ofstream(output) << "fix\n";
        open = true;
    }
    // Removes the file only when it was open and deletion is asked for. In every case open becomes
    // false, which the channel-order test checks.
    void closeOutput(bool deleteFile) override
    {
        if (open && deleteFile)
            fs::remove(output);
        open = false;
    }
};

// One case of the table: the trigger source, the wheel's calibration and direction, and whether
// the start must succeed. The name becomes the test's suffix.
struct WheelRow {
    const char* name;
    int trigger;
    double calibration;
    int direction;
    bool starts;
};

class UncalibratedWheel : public ::testing::TestWithParam<WheelRow> {};

TEST_P(UncalibratedWheel, DistanceStartNeedsACalibratedWheel)
{
    const WheelRow& row = GetParam();
    Bench b(row.trigger);
    // The selected wheel is changed in place, so the start reads these values.
    WheelEntry& w = b.app.parameters().wheels[b.app.parameters().selectedWheel];
    w.calibration = row.calibration;
    w.direction = std::int16_t(row.direction);
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    const bool started = b.doc->OnStart();
    EXPECT_EQ(started, row.starts) << b.ui.all();
    // A start that succeeds must raise no alert, and it is stopped again so the bench ends idle.
    if (started) {
        EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
        ASSERT_TRUE(b.doc->OnStop());
        return;
    }
    EXPECT_FALSE(b.doc->measuring());
    EXPECT_FALSE(b.doc->starting());
    ASSERT_EQ(b.ui.alerts.size(), 1u) << b.ui.all();
    const std::string& text = b.ui.alerts[0];
    // Names the wheel and both ways out.
    EXPECT_NE(text.find("\"Wheel 1\" is not calibrated"), std::string::npos) << text;
    EXPECT_NE(text.find("Wheel Calibration"), std::string::npos) << text;
    EXPECT_NE(text.find("time trigger"), std::string::npos) << text;
    // Nothing was created or sent to start the unit.
    EXPECT_TRUE(filesOf(b.project(), "Survey_000").empty());
    EXPECT_FALSE(fs::exists(b.project() / "Survey.delva"));
    EXPECT_FALSE(b.sim.simulator().state().acquiring);
}

// Under the distance trigger, a zero, negative or NaN calibration, or a direction of 0, is
// refused. A positive calibration with direction 1 or -1 starts. The time trigger starts whatever
// the wheel holds.
INSTANTIATE_TEST_SUITE_P(
    Table, UncalibratedWheel,
    ::testing::Values(WheelRow{"ShippedWheel", TriggerDistance, 0.0, 0, false},
                      WheelRow{"CalibratedWithoutDirection", TriggerDistance, 1000.0, 0, false},
                      WheelRow{"NegativeCalibration", TriggerDistance, -1000.0, 1, false},
                      WheelRow{"NotANumber", TriggerDistance, std::nan(""), 1, false},
                      WheelRow{"Calibrated", TriggerDistance, 1000.0, 1, true},
                      WheelRow{"CalibratedBackwards", TriggerDistance, 1000.0, -1, true},
                      WheelRow{"TimeTriggerNeedsNoWheel", TriggerTime, 0.0, 0, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(StartSequence, RemoteStartWithAnUncalibratedWheelIsRefused)
{
    Bench b(TriggerDistance);
    // The refusal below shows that a default-constructed WheelEntry counts as uncalibrated.
    b.app.parameters().wheels[b.app.parameters().selectedWheel] = WheelEntry{};
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    // The remote start is refused through an alert, and no remote start stays active.
    EXPECT_FALSE(b.doc->RemoteStart());
    EXPECT_FALSE(b.doc->remoteStartActive());
    ASSERT_EQ(b.ui.alerts.size(), 1u);
    EXPECT_NE(b.ui.alerts[0].find("is not calibrated"), std::string::npos) << b.ui.alerts[0];
}

TEST(StartSequence, ChannelOrderErrorUndoesTheWholeStart)
{
    Bench b;
    FileWritingReceiver gps;
    b.doc->setPositionSource(&gps);
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    // One good profile first: the project file must keep it.
    ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 20; }));
    ASSERT_TRUE(b.doc->OnStop());
    const auto firstFiles = filesOf(b.project(), "Survey_000");

    // The good row is kept so it can be restored later; "X1R1" makes the channel order fail.
    const ChannelOrderRow good = b.app.channelOrder().rows[0];
    b.app.channelOrder().rows[0].configText = "X1R1";
    // Errors are cleared so that only the refused start's error is counted.
    b.ui.errors.clear();
    EXPECT_FALSE(b.doc->OnStart());
    ASSERT_EQ(b.ui.errors.size(), 1u);
    EXPECT_EQ(b.ui.errors[0], "Channel Order Error!\nGo to Channel Order Dialog to fix the problem.");
    EXPECT_FALSE(b.doc->measuring());
    EXPECT_FALSE(b.app.state().measuring);
    // No channel, position, counter, table or GPS file of the refused profile,
    // the GPS no longer logs, and the project lists only the first profile.
    EXPECT_EQ(filesOf(b.project(), "Survey_001"), std::vector<std::string>{});
    EXPECT_FALSE(gps.open);
    EXPECT_TRUE(b.doc->profiles().profiles.empty());
    ProjectFile pf;
    ASSERT_EQ(pf.ReadProject((b.project() / "Survey.delva").string()), 0);
    EXPECT_EQ(pf.swathNames(), std::vector<std::string>{"Survey_000"});
    // The refused start leaves the first profile's files exactly as they were.
    EXPECT_EQ(filesOf(b.project(), "Survey_000"), firstFiles);

    // Fixed, the same name starts afresh.
    b.app.channelOrder().rows[0] = good;
    ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
    // The refused start did not use up the number: the fixed start gets Survey_001.
    EXPECT_EQ(b.doc->profileName(), "Survey_001");
    ASSERT_TRUE(b.doc->OnStop());
    ASSERT_EQ(pf.ReadProject((b.project() / "Survey.delva").string()), 0);
    EXPECT_EQ(pf.swathNames(), (std::vector<std::string>{"Survey_000", "Survey_001"}));
}

TEST(StartSequence, MeasurementInformationReachesTheHeadersOfTheNextProfiles)
{
    Bench b;
    b.app.state().info = {"Ann Berg", "Harbour Works", "Quay 4", "after rain"};
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    for (const char* name : {"Survey_000", "Survey_001"}) {
        ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
        ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 10; }));
        ASSERT_TRUE(b.doc->OnStop());
        const std::string header = readText(b.project() / (std::string(name) + "_A000.rad"));
        // Both profiles' headers must hold all four lines, each ending in CRLF.
        for (const char* line : {"OPERATOR:Ann Berg\r\n", "CUSTOMER:Harbour Works\r\n", "SITE:Quay 4\r\n",
                                 "COMMENT:after rain\r\n"})
            EXPECT_NE(header.find(line), std::string::npos) << name << " lacks " << line << header;
    }
    // Starting profiles does not clear the stored information.
    EXPECT_EQ(b.app.state().info[0], "Ann Berg");
}

TEST(StartSequence, NeverCalibratedSettingsOnTheSimulatorMeasureMetresAndTheDirectWave)
{
    constexpr int kDirectWave = 4820; // the simulator's time-base position of the direct wave
    Bench b(TriggerTime);
    ParameterFile& pf = b.app.parameters();
    // The shipped file: distance trigger, 5 cm, wheel and time zero never set.
    pf.triggerSource = TriggerDistance;
    pf.selectedSet().interval = 0.05;
    ASSERT_EQ(pf.selectedWheelEntry().calibration, 0.0);
    ASSERT_EQ(pf.selectedSet().signalPosition, 0);
    std::vector<std::string> shown;
    // The preparation hook runs at each start, so `shown` gets one entry per start. It builds a
    // LinkTraceAcquirer over the bench's link for the given ui and records the text
    // ApplySimulatedUnitDefaults returns.
    b.doc->setStartPreparation([&] {
        const auto unitFor = [&b](MeasurementUi& ui) {
            return std::make_unique<LinkTraceAcquirer>(
                b.link, ui, b.doc->shared().linkLock,
                LinkTraceAcquirer::Settings{[&b] { return b.app.state().activeChannels; },
                                            [&b] { return b.app.settings().beeper; },
                                            [&b] { return b.app.state().simulationMode; }});
        };
        // The simulator's counts per metre are passed in; the returned text then reports "1000.000
        // counts per metre" and where time zero was put.
        shown.push_back(ApplySimulatedUnitDefaults(b.app, unitFor, b.sim.simulator().countsPerMetre()).text);
    });
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("1000.000 counts per metre"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("time zero at"), std::string::npos) << shown[0];
    const ParameterSet set = pf.selectedSet();
    // Turns the direct wave's time-base position into a sample index relative to the new signal
    // position, divided by the frequency steps per sample. For example, a signal position of 5000
    // with 6 steps gives (5000 - 4820) / 6 = 30, which lies within the required 5 to 60.
    const int directSample = (int(set.signalPosition) - kDirectWave) / set.frequencySteps;
    EXPECT_GE(directSample, 5) << set.signalPosition;
    EXPECT_LE(directSample, 60) << set.signalPosition;
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 20; })) << b.ui.all();
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();

    // Metres in the header, the direct wave where time zero put it.
    const std::string name = "Survey_000";
    const std::string header = readText(b.project() / (name + "_A000.rad"));
    EXPECT_NE(header.find("DISTANCE INTERVAL: 0.050000\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("WHEEL CALIBRATION:1000.0000000000\r\n"), std::string::npos) << header;
    std::ifstream rd3(b.project() / (name + "_A000.rd3"), std::ios::binary);
    std::vector<std::int16_t> trace(set.samples);
    // Reads only the first trace: set.samples 16-bit values from the start of the .rd3 file.
    ASSERT_TRUE(rd3.read(reinterpret_cast<char*>(trace.data()), std::streamsize(trace.size() * 2)));
    int peak = 0;
    // Finds the sample with the largest absolute value, keeping the earliest one on ties; it must
    // lie within 4 samples of directSample.
    for (int i = 1; i < int(trace.size()); ++i)
        if (std::abs(int(trace[std::size_t(i)])) > std::abs(int(trace[std::size_t(peak)])))
            peak = i;
    EXPECT_NEAR(peak, directSample, 4);

    // Once: the next start finds the values in place.
    ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
    ASSERT_EQ(shown.size(), 2u);
    // An empty text on the second start means the defaults were not applied again.
    EXPECT_EQ(shown[1], "");
    ASSERT_TRUE(b.doc->OnStop());

    // The parameter file keeps a real unit's values ...
    ASSERT_TRUE(b.app.SaveParameterFile());
    ParameterFile disk;
    ASSERT_TRUE(disk.load(b.app.settingsFile(CDELVA_App::kParameterFileName), nullptr));
    EXPECT_EQ(disk.selectedWheelEntry().calibration, 0.0);
    EXPECT_EQ(disk.selectedWheelEntry().direction, 0);
    EXPECT_EQ(disk.selectedSet().signalPosition, 0);
    // ... but what the operator sets afterwards is saved.
    pf.selectedSet().signalPosition = 6000;
    ASSERT_TRUE(b.app.SaveParameterFile());
    ASSERT_TRUE(disk.load(b.app.settingsFile(CDELVA_App::kParameterFileName), nullptr));
    EXPECT_EQ(disk.selectedSet().signalPosition, 6000);
    EXPECT_EQ(disk.selectedWheelEntry().calibration, 0.0);
}

} // namespace
