// The health strip in the main window measuring against the built-in
// simulator with one channel broken: the dock shows at the start, that
// channel's cell turns red (and only it), the alarm sound plays, and the
// profile's QC record logs the alarm. A screenshot is kept as an artefact.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "ExportWiring.h"
#include "HealthStrip.h"
#include "HealthWiring.h"
#include "KaldorSimulator.h"
#include "LinkWiring.h"
#include "MeasurementSession.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "QcRecord.h"
#include "QtMeasurementUi.h"
#include "SurveyHealthFeed.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "GuiTestSupport.h"
#include "MainWindowSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using guitest::artefactFolder;
using guitest::runUntil;
using guitest::pressWhenShown;
using guitest::UnexpectedDialogs;

// Keeps every tone sequence the strip plays, so the alarm can be compared note for note without a
// sound card.
struct RecordingTones final : TonePlayer {
    std::vector<std::vector<Tone>> played;
    bool play(const std::vector<Tone>& t) override
    {
        played.push_back(t);
        return true;
    }
};

TEST(HealthStrip, FlatChannelTurnsItsCellRedWhileMeasuring)
{
    delva::test::TempDir dir("health-gui");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    ASSERT_TRUE(guitest::startFresh(app, dir.path(), "Field"));
    guitest::useQuickTimeTrigger(app);

    LinkWiring wiring(app, true);
    HealthWiring health(app, wiring);
    CMainFrame frame(app);
    wiring.install(frame);
    health.install(frame);
    ExportWiring exportWiring(app, wiring);
    exportWiring.install(frame, health.alarmSource());
    RecordingTones tones;
    ASSERT_NE(health.strip(), nullptr);
    // The recorder replaces the strip's tone player before the measurement starts, so the first
    // alarm is already recorded.
    health.strip()->setTonePlayer(&tones);
    UnexpectedDialogs unexpected(wiring.measurementUi());
    frame.resize(1280, 860);
    frame.show();
    // Before any measurement the dock is hidden.
    EXPECT_FALSE(health.dock()->isVisible());

    constexpr int kFlat = 2;
    KaldorSimulator* sim = wiring.session().unit().simulator();
    ASSERT_NE(sim, nullptr);
    // Channel kFlat is made flat in the simulator before connecting, so it is broken from the
    // first trace on.
    sim->inject(SimFault::ChannelFlat, 1, kFlat);
    frame.action(cmd::Connect)->trigger();
    ASSERT_TRUE(app.connected());
    frame.updateCommandStates();
    // This is armed before the trigger because Start opens a modal dialog, and trigger returns
    // only once that dialog is closed.
    pressWhenShown(wiring.measurementUi(), "Start Measurement");
    frame.action(cmd::Start)->trigger();
    CDELVA_Doc& doc = wiring.doc();
    ASSERT_TRUE(doc.measuring()) << (unexpected.seen.empty() ? "" : unexpected.seen.front());

    HealthStrip& strip = *health.strip();
    // Polls until the flat channel's cell is red. On failure the message shows that cell's text,
    // or "no cell" if the strip has none.
    ASSERT_TRUE(runUntil([&] { return HealthStrip::isRed(strip.cell(kFlat)); }, 20000))
        << (strip.cell(kFlat) ? strip.cell(kFlat)->text().toStdString() : "no cell");
    EXPECT_TRUE(health.dock()->isVisible()) << "shown at the start";
    const int channels = int(doc.profiles().profiles.size());
    ASSERT_GT(channels, kFlat);
    // Let the others show their rates, then only the broken one is red.
    runUntil([&] { return strip.value("rate")->text() != "0"; }, 5000);
    for (int c = 0; c < channels; ++c) {
        ASSERT_NE(strip.cell(c), nullptr) << c;
        EXPECT_EQ(HealthStrip::isRed(strip.cell(c)), c == kFlat) << c << " " << strip.cell(c)->text().toStdString();
    }
    EXPECT_TRUE(strip.cell(kFlat)->text().contains("flat"));
    ASSERT_FALSE(tones.played.empty());
    // The first played sequence must equal HealthAlarmTones note for note, in both frequency and
    // length.
    const auto want = HealthAlarmTones();
    ASSERT_EQ(tones.played.front().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(tones.played.front()[i].frequencyHz, want[i].frequencyHz) << i;
        EXPECT_EQ(tones.played.front()[i].durationMs, want[i].durationMs) << i;
    }

    fs::create_directories(artefactFolder());
    EXPECT_TRUE(frame.grab().save(QString::fromStdString((artefactFolder() / "health-strip-flat-channel.png").string())));

    frame.action(cmd::Stop)->trigger();
    EXPECT_FALSE(doc.measuring());
    QcRecord record;
    std::string error;
    // The QC record is read after Stop. An active "flat" alarm on channel kFlat must be among its
    // alarms.
    ASSERT_TRUE(readQcRecord((dir / "project" / "Field_000.qc.json").string(), record, error)) << error;
    bool logged = false;
    for (const QcAlarm& a : record.alarms)
        logged = logged || (a.kind == "flat" && a.channel == kFlat && a.active);
    EXPECT_TRUE(logged);
    for (const auto& t : unexpected.seen)
        ADD_FAILURE() << "unexpected window: " << t;
}

// The alarm is told apart from the over-speed chime (two rising notes): its
// notes fall.
TEST(HealthStrip, AlarmSoundFalls)
{
    const auto tones = HealthAlarmTones();
    int falls = 0, last = 0;
    for (const Tone& t : tones)
        if (t.frequencyHz > 0) {
            // A fall is counted whenever a sounding note is lower than the one before. Rests are
            // skipped, and the first note never counts because last starts at 0.
            falls += last > t.frequencyHz;
            last = t.frequencyHz;
        }
    EXPECT_GE(falls, 2);
}

} // namespace
