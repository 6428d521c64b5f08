// The start and stop of a GPS-positioned profile through the document, with
// the real GPS position source fed by hand (a fresh fix whenever the test
// says the receiver sent one) against the built-in control unit.
#include "AcqBench.h"
#include "ProfileCheck.h"

#include "GpsPositionSource.h"
#include "GpsState.h"
#include "KGPSData.h"
#include "ProfilePositions.h"
#include "SlicingExportHook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using acqtest::Bench;

// The operator's windows, scripted per test: every waiting alert runs its
// ticks through `waitTick`, which by default has the receiver send a fix
// before each tick.
struct GpsUi final : MeasurementUi {
    std::function<void()> freshFix;
    std::function<bool(bool stop, const std::function<bool()>& tick)> waitTick;
    std::function<void()> afterStopWait;
    std::vector<std::string> alerts, questions, progress;
    bool answer = false;
    int stopAlerts = 0;

    void alert(const std::string& t) override { alerts.push_back(t); }
    bool question(const std::string& t, const std::string& q) override
    {
        questions.push_back(t + " | " + q);
        return answer;
    }
    WaitResult waitingAlert(const std::string& text, const std::function<bool()>& tick) override
    {
        const bool stop = text.find("Stop Position") != std::string::npos;
        for (int i = 0; i < 50; ++i) {
            const bool done = waitTick ? waitTick(stop, tick) : (freshFix(), tick());
            if (done) {
                if (stop && afterStopWait)
                    afterStopWait();
                return WaitResult::Ok;
            }
            std::this_thread::sleep_for(5ms);
        }
        return WaitResult::Cancelled;
    }
    void waitingProgress(const std::string& text) override { progress.push_back(text); }
    StopChoice stopPositionAlert(const std::string&, const std::function<bool()>&) override
    {
        ++stopAlerts;
        return StopChoice::ForceStop;
    }
    bool newProfile(const std::string&, const std::string&, const std::function<void()>&) override { return true; }
    void errorBox(const std::string& t, const std::string&) override { alerts.push_back(t); }
    void beep(int, int) override {}
    std::string all() const
    {
        std::string s;
        for (const auto& a : alerts)
            s += a + "\n";
        return s;
    }
};

// The bench's document again, with these windows and a GPS standing still
// (RTK, 11.1 m north and 11.2 m east of the centre).
struct GpsBench {
    Bench b;
    GpsUi ui;
    GpsShared shared;
    KGPSData data{shared};
    GpsPositionSource source{shared, data};

    GpsBench()
    {
        b.doc = std::make_unique<CDELVA_Doc>(b.app, b.link, ui, b.poster);
        {
            std::lock_guard g(shared.lock);
            shared.centre = {59.9, 10.75, 100.0};
            shared.state.latitude = 59.9001;
            shared.state.longitude = 10.7502;
            shared.state.north = 11.1;
            shared.state.east = 11.2;
            shared.state.height = 1.5;
            shared.state.fixQuality = fixq::Rtk;
        }
        source.setPositionWriter(&b.doc->profiles().positions);
        source.setEnabled(true);
        b.doc->setPositionSource(&source);
        ui.freshFix = [this] {
            std::lock_guard g(shared.lock);
            shared.markFixLocked();
        };
    }
    ~GpsBench() { b.doc.reset(); }
    std::vector<std::string> filesOf(const std::string& profile) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(b.project()))
            if (e.path().filename().string().rfind(profile, 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    }
};

TEST(StopPosition, LastStoredTraceGetsTheClosingPositionEvenWithoutANewFix)
{
    GpsBench g;
    // Traces keep coming after the stop position was read, so the last trace
    // stored lies beyond every position the wait attached.
    g.ui.afterStopWait = [] { std::this_thread::sleep_for(150ms); };
    ASSERT_TRUE(g.b.doc->ConnectUnit(true));
    ASSERT_TRUE(g.b.doc->OnStart()) << g.ui.all();
    ASSERT_TRUE(g.b.pump([&] { return g.b.stored(0) >= 100; })) << g.ui.all();
    ASSERT_TRUE(g.b.doc->OnStop()) << g.ui.all();
    EXPECT_EQ(g.b.doc->endPosition(), CDELVA_Doc::EndPosition::Measured);
    EXPECT_EQ(g.ui.stopAlerts, 0);

    const int stored = g.b.stored(0);
    ProfilePositions onDisk;
    ASSERT_EQ(onDisk.ReadPositionFile((g.b.project() / "Survey_000").string()), 0);
    ASSERT_FALSE(onDisk.positions.empty());
    EXPECT_EQ(onDisk.positions.back().traceNumber, stored);
    EXPECT_DOUBLE_EQ(onDisk.positions.back().north, 11.1);
    // The wait said what it waited for while it ran.
    ASSERT_FALSE(g.ui.progress.empty());
    EXPECT_NE(g.ui.progress.back().find("3 position steps in a row shorter than"), std::string::npos)
        << g.ui.progress.back();
}

// A forced stop of a profile triggered by time: its traces measure no
// distance, so the end is the receiver's last position, never a point
// "traces x seconds" metres further along the last step.
TEST(StopPosition, ForcedStopOfATimeTriggeredProfileEndsAtTheLastFix)
{
    GpsBench g;
    ASSERT_TRUE(g.b.doc->ConnectUnit(true));
    ASSERT_TRUE(g.b.doc->OnStart()) << g.ui.all();
    // The receiver creeps north while the profile runs, then the stop finds
    // no fix and the operator forces it.
    double north = 11.1;
    ASSERT_TRUE(g.b.pump([&] {
        std::lock_guard l(g.shared.lock);
        g.shared.state.north = north += 0.01;
        g.shared.markFixLocked();
        return g.b.stored(0) >= 300 && g.b.doc->profiles().positions.positions.size() >= 2;
    })) << g.ui.all();
    g.ui.waitTick = [](bool, const std::function<bool()>& tick) { return tick(); };
    ASSERT_TRUE(g.b.doc->OnStop()) << g.ui.all();
    EXPECT_EQ(g.ui.stopAlerts, 1);
    EXPECT_EQ(g.b.doc->endPosition(), CDELVA_Doc::EndPosition::LastFix);
    EXPECT_TRUE(g.ui.alerts.empty()) << g.ui.all();

    ProfilePositions onDisk;
    ASSERT_EQ(onDisk.ReadPositionFile((g.b.project() / "Survey_000").string()), 0);
    ASSERT_FALSE(onDisk.positions.empty());
    EXPECT_EQ(onDisk.positions.back().traceNumber, g.b.stored(0));
    EXPECT_DOUBLE_EQ(onDisk.positions.back().north, north);
    EXPECT_DOUBLE_EQ(onDisk.positions.back().east, 11.2);
}

TEST(StopPosition, StartAbandonedAtThePositionWaitLeavesNoFiles)
{
    GpsBench g;
    g.ui.waitTick = [](bool, const std::function<bool()>& tick) { return tick(); }; // no fix ever comes
    g.ui.answer = false;                                                           // "NO": cancel
    ASSERT_TRUE(g.b.doc->ConnectUnit(true));
    EXPECT_FALSE(g.b.doc->OnStart());
    ASSERT_EQ(g.ui.questions.size(), 1u);
    EXPECT_EQ(g.filesOf("Survey_000"), std::vector<std::string>{});

    // The next start of that name begins its files afresh.
    g.ui.waitTick = nullptr;
    ASSERT_TRUE(g.b.doc->OnStart()) << g.ui.all();
    EXPECT_EQ(g.b.doc->profileName(), "Survey_000");
    ASSERT_TRUE(g.b.doc->OnStop()) << g.ui.all();
    EXPECT_TRUE(fs::exists(g.b.project() / "Survey_000.cor"));
}

TEST(StopPosition, MeasurementAbortedWhileTheStopWaitsIsNeitherExportedNorReopened)
{
    GpsBench g;
    InstallSlicingExportAtStop(g.b.app, *g.b.doc, g.ui, [] { return SlicingPositioning::Gps; });
    ASSERT_TRUE(g.b.doc->ConnectUnit(true));
    ASSERT_TRUE(g.b.doc->OnStart()) << g.ui.all();
    ASSERT_TRUE(g.b.pump([&] { return g.b.stored(0) >= 100; })) << g.ui.all();

    // While the stop waits for a position the window's storing timer runs on
    // and takes a module error: the measurement ends there.
    bool injected = false;
    int ticksAfterAbort = 0;
    g.ui.waitTick = [&](bool stop, const std::function<bool()>& tick) {
        if (!stop)
            return g.ui.freshFix(), tick();
        if (!injected) {
            g.b.sim.simulator().inject(SimFault::ModuleError, 1, 0, 12);
            injected = true;
        }
        if (g.b.doc->measuring())
            g.b.doc->StoringPass();
        if (!g.b.doc->measuring())
            ++ticksAfterAbort;
        std::this_thread::sleep_for(40ms);
        return tick(); // no fix: only the abort can end this wait
    };
    EXPECT_FALSE(g.b.doc->OnStop());
    g.b.sim.simulator().clearFaults();
    EXPECT_NE(g.ui.all().find("(code 05 12 1)"), std::string::npos) << g.ui.all();
    EXPECT_EQ(g.b.doc->lastError(), CDELVA_Doc::ErrModule);
    EXPECT_FALSE(g.b.doc->measuring());
    EXPECT_FALSE(g.b.doc->stopping());
    EXPECT_EQ(ticksAfterAbort, 1) << "the wait ends with the measurement";
    EXPECT_EQ(g.ui.stopAlerts, 0);
    EXPECT_TRUE(g.b.doc->profiles().profiles.empty()) << "the aborted profile was reopened";
    EXPECT_FALSE(fs::exists(g.b.project() / "Survey_Tomvex" / "Survey_000.rd3"));
    // What was stored before the error is whole on disk.
    EXPECT_TRUE(acqtest::readChannel(g.b.project(), "Survey_000", 0).consistent());
}

} // namespace
