// The toolbar panes' colour rules, the positioning parameters rules, and the
// survey and wheel dialogs driven offscreen.
#include "ArrayPlanView.h"
#include "CFeaturesDlg.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "GuiTestSupport.h"
#include "CPositioningDlg.h"
#include "CTieInDlg.h"
#include "CWheelDlg.h"
#include "LocalCentreFile.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PositionPaneLogic.h"
#include "PositionPanes.h"
#include "PositioningParamsLogic.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <deque>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

// Records every message and question; ask returns `answer`, so a test chooses Yes or No ahead of
// time. Titles and icons are ignored.
class RecordingUi final : public OperatorUi {
public:
    void message(const std::string& text, const std::string&, Icon) override { messages.push_back(text); }
    bool ask(const std::string& text, const std::string&) override
    {
        questions.push_back(text);
        return answer;
    }
    std::vector<std::string> messages, questions;
    bool answer = true;
};

// ---------------------------------------------------------------- panes

PositionPaneLogic::Inputs gpsInputs(bool legal4Only = true)
{
    PositionPaneLogic::Inputs in;
    in.gps = true;
    // By default only fix quality 4 is legal; with false, any quality from 1 to 8 is.
    in.legal = [legal4Only](int q) { return legal4Only ? q == 4 : q >= 1 && q <= 8; };
    return in;
}

TEST(PositionPane, GpsFixRulesAndSilence)
{
    PositionPaneLogic p;
    int marked = 0;
    auto in = gpsInputs();
    // Counts calls so the test can check that silence marks "no data" exactly once.
    in.markGpsNoData = [&] { ++marked; };
    p.gpsStatusMessage(4);
    // tick returns true when what would be painted changed. The first tick after status 4 is a
    // change; the identical second tick below returns false.
    EXPECT_TRUE(p.tick(in));
    EXPECT_FALSE(p.alarm());
    EXPECT_FALSE(p.fixAlarm());
    auto paint = p.paint(true, false, true);
    EXPECT_EQ(paint.label, "GPS:");
    // The fix quality is padded to two characters, so 4 shows as " 4" and the silence code 66
    // fills the field.
    EXPECT_EQ(paint.fix, " 4");
    EXPECT_EQ(paint.labelBackground, PaneColour::Black);
    EXPECT_EQ(paint.fixBackground, PaneColour::Black);
    EXPECT_FALSE(p.tick(in)) << "nothing changed: no redraw";

    // Quality 1 is not legal under gpsInputs(), so the pane alarms and only the fix field turns
    // red.
    p.gpsStatusMessage(1); // a fix, but not a legal one
    p.tick(in);
    EXPECT_TRUE(p.alarm());
    EXPECT_EQ(p.paint(true, false, true).fixBackground, PaneColour::Red);

    // Silence: more than 10 ticks after the last status message.
    p.gpsStatusMessage(4);
    // Ten ticks after a status message still show it; the eleventh switches the status to 66 and
    // calls markGpsNoData once.
    for (int i = 0; i < 10; ++i)
        p.tick(in);
    EXPECT_EQ(p.status(), 4);
    EXPECT_EQ(marked, 0);
    p.tick(in);
    EXPECT_EQ(p.status(), 66);
    EXPECT_EQ(marked, 1);
    // One more tick before painting; in silence both the label and the fix backgrounds are red.
    p.tick(in);
    paint = p.paint(true, false, true);
    EXPECT_EQ(paint.fix, "66");
    EXPECT_EQ(paint.fixBackground, PaneColour::Red);
    EXPECT_EQ(paint.labelBackground, PaneColour::Red);
    // A fresh status message with a legal quality clears both the general and the fix alarm.
    p.gpsStatusMessage(4);
    p.tick(in);
    EXPECT_FALSE(p.alarm());
    EXPECT_FALSE(p.fixAlarm());
}

TEST(PositionPane, TotalStationNoneStillAndFeet)
{
    // Each case builds a new logic object, feeds one position message and one tick, then paints
    // with the case's source and unit flags.
    struct Case {
        const char* name;
        bool gps, ts, still, metric;
        int status;
        float distance;
        const char* label;
        const char* value;
        PaneColour bg;
    } cases[] = {
        {"ts good", false, true, false, true, 0, 12.5f, "TS:", "12.50m", PaneColour::Black},
        {"ts no byte", false, true, false, true, 1, 12.5f, "TS:", "12.50m", PaneColour::Red},
        {"ts E200", false, true, false, true, 60, 0, "TS:", " is not set!", PaneColour::Red},
        {"ts still", false, true, true, true, 0, 0, "TS:", "0.00m", PaneColour::Green},
        {"alarm beats still", false, true, true, true, 2, 0, "TS:", "0.00m", PaneColour::Red},
        {"no positioning", false, false, false, true, 0, 0, "", "NO POS.", PaneColour::Red},
        {"gps feet", true, false, false, false, 4, 30.48f, "GPS:", "100.00ft", PaneColour::Black},
    };
    // Status 0 paints black and status 1 red with the distance still shown. Status 60 replaces the
    // value with " is not set!". Standing still is green unless status 2 alarms. No source gives
    // "NO POS.". In feet, 30.48 m reads as 100.00ft.
    for (const auto& c : cases) {
        PositionPaneLogic p;
        auto in = gpsInputs();
        in.gps = c.gps;
        in.ts = c.ts;
        in.standingStill = c.still;
        in.metric = c.metric;
        p.positionMessage(c.status, c.distance);
        p.tick(in);
        const auto paint = p.paint(c.gps, c.ts, c.metric);
        EXPECT_EQ(paint.label, c.label) << c.name;
        EXPECT_EQ(paint.value, c.value) << c.name;
        EXPECT_EQ(paint.labelBackground, c.bg) << c.name;
        // The fix field is drawn only when GPS is the source.
        EXPECT_EQ(paint.drawFix, c.gps) << c.name;
    }
}

TEST(PositionPane, WorkloadSegmentsAndMeasurementText)
{
    // For one workload value, counts the segments that are not grey and those that are green.
    const auto lit = [](float v) {
        int n = 0, green = 0;
        for (int i = 0; i < kWorkloadSegments; ++i) {
            const auto c = workloadSegmentColour(v, i);
            n += c != PaneColour::Grey;
            green += c == PaneColour::Green;
        }
        return std::pair{n, green};
    };
    // 0.5 lights 6 segments, all green. 1.25 lights 15: 7 green, then yellow from segment 7, and
    // red by segment 12. 0 lights none.
    EXPECT_EQ(lit(0.5f), (std::pair{6, 6}));
    EXPECT_EQ(lit(1.25f), (std::pair{15, 7}));
    EXPECT_EQ(lit(0.0f), (std::pair{0, 0}));
    EXPECT_EQ(workloadSegmentColour(1.25f, 7), PaneColour::Yellow);
    EXPECT_EQ(workloadSegmentColour(1.25f, 12), PaneColour::Red);

    // Time is shown with one decimal, 12.34 as "12.3s". The wheel distance has two decimals and
    // "ft" when the last argument is false.
    auto t = measurementPaneText(true, 12.34f, true);
    EXPECT_EQ(t.label, "Time:");
    EXPECT_EQ(t.value, "12.3s");
    t = measurementPaneText(false, 3.5f, false);
    EXPECT_EQ(t.label, "Wheel:");
    EXPECT_EQ(t.value, "3.50ft");
}

TEST(PositionPane, WidgetFollowsItsFieldAndTicks)
{
    QLineEdit field;
    field.resize(200, 30);
    field.show();
    // The pane is a child of the field, covers its rect and follows later resizes of it.
    auto* pane = new CDPosition(&field);
    EXPECT_EQ(pane->geometry(), field.rect());
    field.resize(250, 32);
    EXPECT_EQ(pane->width(), 250);
    // Only the total station is on, so status 1 paints a red label, as in the table test above.
    pane->inputs = [] {
        PositionPaneLogic::Inputs in;
        in.ts = true;
        return in;
    };
    pane->logic().positionMessage(1, 2.0f);
    pane->tickNow();
    EXPECT_EQ(pane->lastPaint().labelBackground, PaneColour::Red);
    // showPane starts the refresh timer and hidePane stops it.
    pane->showPane();
    EXPECT_TRUE(pane->timer()->isActive());
    pane->hidePane();
    EXPECT_FALSE(pane->timer()->isActive());
    QImage img(field.size(), QImage::Format_ARGB32);
    pane->render(&img);
    // A rendered pixel inside the label area must be the red pane colour.
    EXPECT_EQ(QColor(img.pixel(5, 10)), paneColour(PaneColour::Red));
}

// ---------------------------------------------------------------- positioning parameters

class FakeEnv final : public PositioningParamsLogic::Env {
public:
    // `fix` is what legalGpsPosition hands back; the other members record what the logic pushes
    // into the environment.
    std::optional<LocalCentre> fix;
    LocalCentre centre;
    int applied = 0;
    std::vector<std::string> messages;
    std::optional<LocalCentre> legalGpsPosition() override { return fix; }
    void setCentre(const LocalCentre& c) override { centre = c; }
    void applyPositioning() override { ++applied; }
    void message(const std::string& t) override { messages.push_back(t); }
};

// Members are built in declaration order, so the folder, store, settings and env exist before
// `logic` takes them and the centre file path.
struct ParamsFixture {
    TempDir dir;
    MemorySettingsStore store;
    PositioningSettings settings;
    FakeEnv env;
    std::string centre = (dir / "gps_local.csc").string();
    PositioningParamsLogic logic{settings, store, env, centre};
};

TEST(PositioningParams, BothSourcesStoredOpensInGpsMode)
{
    ParamsFixture f;
    f.settings.gpsOnOff = 1;
    f.settings.totalStation = 1;
    // With both GPS and total station stored, open picks GPS mode and loads the GPS section's
    // serial values.
    f.logic.open();
    EXPECT_EQ(f.logic.mode, PositioningParamsLogic::Mode::Gps);
    EXPECT_EQ(f.logic.serial.baudrate, 5);
    EXPECT_TRUE(f.logic.protocolEnabled());
    EXPECT_FALSE(f.logic.stationEnabled());
    // Switching mode swaps the serial fields to the total station section, so the baud rate index
    // changes from 5 to 6.
    f.logic.chooseMode(PositioningParamsLogic::Mode::TotalStation);
    EXPECT_EQ(f.logic.serial.baudrate, 6) << "the TS section's lists";
    EXPECT_TRUE(f.logic.stationEnabled());
    EXPECT_FALSE(f.logic.outputFormatEnabled());
}

TEST(PositioningParams, ReopensOnlyWhenThePortOrSourceChanges)
{
    ParamsFixture f;
    f.settings.gpsOnOff = 1;
    // open reads the centre file and hands it to the env through setCentre.
    writeFileBytes(f.centre, std::string(localcentre::kHeader) + "55.1 12.2 30.5");
    f.logic.open();
    EXPECT_DOUBLE_EQ(f.env.centre.latitude, 55.1);
    // apply returns true and calls applyPositioning only when the port or the source changed.
    EXPECT_FALSE(f.logic.apply()) << "no change";
    EXPECT_EQ(f.env.applied, 0);
    f.logic.outputFormat = 2;
    // The output format is stored in the settings and the store, but apply still returns false.
    EXPECT_FALSE(f.logic.apply()) << "the format is taken at the next start";
    EXPECT_EQ(f.settings.gpsOutputFormat, 2);
    EXPECT_EQ(f.store.getInt("GPS Set", "Output format", -1), 2);
    // A new baud rate counts as a port change: applied once, and stored under "GPS Set".
    f.logic.serial.baudrate = 9;
    EXPECT_TRUE(f.logic.apply());
    EXPECT_EQ(f.env.applied, 1);
    EXPECT_EQ(f.store.getInt("GPS Set", "Baudrate", -1), 9);
    // Mode None clears both source flags and stores GPS_ONOFF as 0.
    f.logic.chooseMode(PositioningParamsLogic::Mode::None);
    EXPECT_TRUE(f.logic.apply());
    EXPECT_EQ(f.settings.gpsOnOff, 0);
    EXPECT_EQ(f.settings.totalStation, 0);
    EXPECT_EQ(f.store.getInt("Settings", "GPS_ONOFF", -1), 0);
}

TEST(PositioningParams, CentreButtonAndFile)
{
    {
        // With GPS off, the centre button zeroes the fields and reports kGpsOff.
        ParamsFixture f; // GPS off in the program
        f.logic.open();
        f.logic.lat = 5;
        f.logic.setCentreButton();
        EXPECT_EQ(f.logic.lat, 0);
        EXPECT_EQ(f.env.messages.back(), PositioningParamsLogic::kGpsOff);
    }
    {
        // No legal fix: the fields stay 0 with kNoCoordinates, and apply writes no file for a 0,
        // 0, 0 centre.
        ParamsFixture f; // fix quality 1 while only 4 is legal: the env has no legal position
        f.settings.gpsOnOff = 1;
        f.logic.open();
        f.logic.setCentreButton();
        EXPECT_EQ(f.logic.lat, 0);
        EXPECT_EQ(f.env.messages.back(), PositioningParamsLogic::kNoCoordinates);
        f.logic.apply();
        EXPECT_FALSE(fs::exists(f.centre)) << "0, 0, 0 is never written";
        // A legal fix fills the fields, but the file appears only at apply, which also passes the
        // centre to the env.
        f.env.fix = LocalCentre{55.5, 12.25, 31.0};
        f.logic.setCentreButton();
        EXPECT_DOUBLE_EQ(f.logic.lon, 12.25);
        EXPECT_FALSE(fs::exists(f.centre)) << "written at Apply";
        f.logic.apply();
        ASSERT_TRUE(fs::exists(f.centre));
        EXPECT_DOUBLE_EQ(f.env.centre.latitude, 55.5);
        // Present now: the button shows the file and says so.
        f.env.fix = LocalCentre{1, 2, 3};
        f.logic.setCentreButton();
        EXPECT_DOUBLE_EQ(f.logic.lat, 55.5);
        EXPECT_EQ(f.env.messages.back(), PositioningParamsLogic::kFileExists);
    }
}

TEST(PositioningDialog, ModeBoxesListsAndApply)
{
    // Only the total station is stored: baud index 12 shows as 115200, and station index 2 is
    // selected and enabled.
    ParamsFixture f;
    f.settings.totalStation = 1;
    f.settings.ts.baudrate = 12;
    f.settings.tsSelect = 2;
    GpsShared gps;
    CPositioningDlg dlg(f.logic, gps, {{"/dev/ttyS0", "ttyS0"}, {"/dev/ttyUSB0", "ttyUSB0"}});
    EXPECT_TRUE(dlg.tsBox()->isChecked());
    EXPECT_FALSE(dlg.gpsBox()->isChecked());
    EXPECT_EQ(dlg.baudList()->currentText(), "115200");
    EXPECT_EQ(dlg.stationList()->currentText(), "Topcon");
    EXPECT_TRUE(dlg.stationList()->isEnabled());
    EXPECT_FALSE(dlg.protocolList()->isEnabled());
    EXPECT_EQ(dlg.testCoordinates(), "- - -");

    // The mode boxes are exclusive. Checking GPS unchecks the total station box and loads the GPS
    // lists, so the baud rate becomes 4800.
    dlg.gpsBox()->click();
    EXPECT_TRUE(dlg.gpsBox()->isChecked());
    EXPECT_FALSE(dlg.tsBox()->isChecked());
    EXPECT_EQ(dlg.baudList()->currentText(), "4800");
    EXPECT_FALSE(dlg.stationList()->isEnabled());
    // Apply stores the second port entry's device and its index 1, and applies once.
    dlg.portList()->setCurrentIndex(1);
    dlg.applyButton()->click();
    EXPECT_EQ(f.settings.gpsOnOff, 1);
    EXPECT_EQ(f.settings.totalStation, 0);
    EXPECT_EQ(f.settings.gps.device, "/dev/ttyUSB0");
    EXPECT_EQ(f.settings.gps.port, 1);
    EXPECT_EQ(f.env.applied, 1);

    // Fix modes: the boxes are the legal flags.
    CFixModesDlg fix(gps);
    EXPECT_TRUE(fix.box(4)->isChecked());
    EXPECT_FALSE(fix.box(1)->isChecked());
    fix.box(1)->setChecked(true);
    fix.box(4)->setChecked(false);
    fix.accept();
    EXPECT_TRUE(gps.isLegal(1));
    EXPECT_FALSE(gps.isLegal(4));
}

// F10 in the middle of a profile: the values are there to read, nothing
// applies, and the dialog says why.
TEST(PositioningDialog, WhileMeasuringItShowsButAppliesNothing)
{
    ParamsFixture f;
    f.settings.gpsOnOff = 1;
    f.settings.gps.baudrate = 6;
    f.settings.gpsOutputFormat = 0;
    bool measuring = true;
    // The logic asks this callback each time, so the test can flip measuring between opening the
    // dialog and pressing OK.
    f.logic.measuring = [&measuring] { return measuring; };
    GpsShared gps;
    {
        CPositioningDlg dlg(f.logic, gps, {{"/dev/ttyS0", "ttyS0"}, {"/dev/ttyUSB0", "ttyUSB0"}});
        // While measuring, the dialog shows the kMeasuring note, fills in the stored values, and
        // disables Apply, the GPS box and the fix modes button.
        EXPECT_EQ(dlg.noteText().toStdString(), PositioningParamsLogic::kMeasuring);
        EXPECT_EQ(dlg.baudList()->currentText(), "9600") << "the values are shown";
        EXPECT_FALSE(dlg.applyButton()->isEnabled());
        EXPECT_FALSE(dlg.gpsBox()->isEnabled());
        EXPECT_FALSE(dlg.fixModesButton()->isEnabled());
        // Edits made here are discarded: OK still closes as Accepted, but no setting, store key or
        // apply follows.
        dlg.baudList()->setCurrentIndex(9);
        dlg.outputList()->setCurrentIndex(2);
        dlg.noneBox()->setChecked(true);
        dlg.okButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << "OK closes";
    }
    EXPECT_EQ(f.env.applied, 0);
    EXPECT_EQ(f.settings.gps.baudrate, 6);
    EXPECT_EQ(f.settings.gpsOutputFormat, 0);
    EXPECT_EQ(f.settings.gpsOnOff, 1);
    // The -1 default comes back because no Baudrate key was written.
    EXPECT_EQ(f.store.getInt("GPS Set", "Baudrate", -1), -1) << "nothing stored";

    // A measurement started (remote button) while the dialog was open: the
    // first OK applies nothing and says so; the dialog stays to be read.
    measuring = false;
    // Opened while idle, so there is no note. Measuring starts before OK, and OK then only shows
    // the note.
    CPositioningDlg dlg(f.logic, gps, {{"/dev/ttyS0", "ttyS0"}});
    EXPECT_TRUE(dlg.noteText().isEmpty());
    dlg.baudList()->setCurrentIndex(9);
    measuring = true;
    dlg.okButton()->click();
    EXPECT_EQ(dlg.noteText().toStdString(), PositioningParamsLogic::kMeasuring);
    EXPECT_EQ(f.settings.gps.baudrate, 6);
    EXPECT_EQ(f.env.applied, 0);
    // apply checks measuring itself, so it refuses even without the dialog.
    EXPECT_FALSE(f.logic.apply()) << "the logic refuses on its own too";
}

// ---------------------------------------------------------------- survey dialogs

class ScriptedSource final : public SurveyPositionSource {
public:
    // Readings are handed out in queue order; once the queue is empty, read returns nullopt.
    Kind k = Kind::TotalStation;
    std::deque<std::optional<Xyz>> readings;
    Kind kind() const override { return k; }
    std::optional<Xyz> read() override
    {
        if (readings.empty())
            return std::nullopt;
        auto r = readings.front();
        readings.pop_front();
        return r;
    }
};

TEST(PositioningDialog, PlanOfTheArrayFollowsTheAntennaOffset)
{
    ParamsFixture f;
    GpsShared gps;
    CPositioningDlg dlg(f.logic, gps, {{"/dev/ttyS0", "ttyS0"}});
    // The array geometry box exists only after showArrayGeometry.
    EXPECT_EQ(dlg.arrayGeometryBox(), nullptr);
    // Eight channels across 1.05 m; the antenna 0.8 m ahead, 0.2 m left, 1.5 m up.
    ChannelOrderTable order;
    order.setChannelCount(8);
    // Channel i sits at -0.525 + 0.15 i: channel 0 at -0.525 m, channel 7 at +0.525 m.
    for (int i = 0; i < 8; ++i)
        order.rows[std::size_t(i)].xShift = float(-0.525 + i * 0.15);
    ArrayGeometrySettings s;
    s.antennaForward = 0.8;
    // A negative right offset puts the antenna 0.2 m to the left.
    s.antennaRight = -0.2;
    s.antennaUp = 1.5;
    ArrayGeometryBox* box = dlg.showArrayGeometry(ArrayGeometry(CSequenceTables(), order, s));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dlg.arrayGeometryBox(), box);
    EXPECT_DOUBLE_EQ(box->forwardBox()->value(), 0.8);
    EXPECT_DOUBLE_EQ(box->upBox()->value(), 1.5);
    // changed stays false until one of the spin boxes is edited.
    EXPECT_FALSE(box->changed());
    dlg.show();
    ArrayPlanView* plan = box->plan();
    // Waits until the plan is shown and laid out wider than 100 px before any pixel is sampled.
    ASSERT_TRUE(guitest::runUntil([&] { return plan->isVisible() && plan->width() > 100; }));

    // Maps a (right, forward) point in metres to widget pixels with toWidget and samples a fresh
    // grab.
    const auto colourAt = [&](double right, double forward) {
        return plan->grab().toImage().pixelColor(plan->toWidget(right, forward).toPoint());
    };
    // The outermost midpoints in the swath colour, an inner one in the other.
    EXPECT_EQ(colourAt(-0.525, 0), QColor(200, 40, 0));
    EXPECT_EQ(colourAt(0.525, 0), QColor(200, 40, 0));
    EXPECT_EQ(colourAt(-0.375, 0), QColor(0, 90, 200));
    const QColor antenna(0, 150, 60);
    EXPECT_EQ(colourAt(-0.2, 0.8), antenna);

    // Moving the antenna moves it on the plan, and the settings follow.
    box->forwardBox()->setValue(-0.6);
    box->rightBox()->setValue(0.3);
    EXPECT_TRUE(box->changed());
    EXPECT_DOUBLE_EQ(box->settings().antennaForward, -0.6);
    EXPECT_DOUBLE_EQ(box->settings().antennaRight, 0.3);
    EXPECT_DOUBLE_EQ(box->settings().antennaUp, 1.5);
    EXPECT_EQ(colourAt(0.3, -0.6), antenna);
    EXPECT_NE(colourAt(-0.2, 0.8), antenna);

    // The map's gap width: 0 reads as one channel spacing.
    EXPECT_EQ(box->gapWidth(), 0.0);
    EXPECT_EQ(box->gapBox()->text(), "one channel spacing");
    box->setGapWidth(0.2);
    EXPECT_DOUBLE_EQ(box->gapWidth(), 0.2);

    // The grab is saved in the artefact folder, and the save itself must succeed.
    std::filesystem::create_directories(guitest::artefactFolder());
    EXPECT_TRUE(dlg.grab().toImage().save(
        QString::fromStdString((guitest::artefactFolder() / "positioning-array-plan.png").string())));
}

TEST(TieInDialog, MeasureAndSaveWriteTheGroup)
{
    TempDir cur, exp;
    // An existing group 1 file in the current folder makes 2 the next group number.
    writeFileBytes(cur / "Tie_G01.pos.raw", "UNITS:m\r\n");
    RecordingUi ui;
    ScriptedSource src;
    CTieInDlg dlg(src, ui, cur.path(), exp.path());
    // wait is replaced by a no-op, so measuring does not sleep between readings.
    dlg.wait = [](int) {};
    EXPECT_EQ(dlg.fileNumberLabel()->text(), "2");
    // One measure consumes all three readings and averages them: x = (1 + 1.02 + 1.04) / 3 = 1.02.
    // Row 3 gets id "1".
    src.readings = {Xyz{1, 2, 3}, Xyz{1.02, 2, 3}, Xyz{1.04, 2, 3}};
    dlg.measureButton(3)->click();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(dlg.idEdit(3)->text(), "1");
    EXPECT_EQ(dlg.coordEdit(3, 0)->text(), "1.020000");
    // The queue is empty, so the second measure reports kNoTsData.
    dlg.measureButton(4)->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], kNoTsData);
    int saved = 0;
    dlg.onSaved = [&](int g) { saved = g; };
    // Save passes group 2 to onSaved, accepts the dialog, and writes the units line and the row as
    // id plus six-decimal coordinates with CRLF endings.
    dlg.saveButton()->click();
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(readFileBytes(exp / "Tie_G02.pos"), "UNITS:m\r\n1 1.020000 2.000000 3.000000\r\n");
}

TEST(FeaturesDialog, CodesPointsAndSaveOnClose)
{
    TempDir cur, exp;
    RecordingUi ui;
    ScriptedSource src;
    src.k = SurveyPositionSource::Kind::Gps;
    // '#' lines split the codes into a points section (2 codes) and a lines section (Fence).
    const FeatureCodes codes = parseFeatureCodes("# points\n1 Manhole\n2 Post\n# lines\n10 Fence\n");
    {
        CFeaturesDlg dlg(src, ui, codes, cur.path(), exp.path(), 3);
        dlg.wait = [](int) {};
        EXPECT_EQ(dlg.pointCodes()->count(), 2);
        EXPECT_EQ(dlg.lineCodes()->currentText(), "Fence");
        // Index 1 selects code 2, which appears as FCODE=2 in the saved points file.
        dlg.pointCodes()->setCurrentIndex(1);
        // The first point averages all three readings: x = (1 + 4 + 8.9) / 3 = 4.633333. The
        // second click finds none and reports kNoGpsData.
        src.readings = {Xyz{1, 1, 0}, Xyz{4, 1, 0}, Xyz{8.9, 1, 0}};
        dlg.setPointButton()->click();
        EXPECT_TRUE(ui.messages.empty());
        dlg.setPointButton()->click();
        EXPECT_EQ(ui.messages.back(), kNoGpsData);
        // Starting a line starts its timer. Each timeout, fired directly here, consumes one
        // reading as a vertex, so the line gets two.
        dlg.startLineButton()->click();
        EXPECT_TRUE(dlg.lineTimer()->isActive());
        src.readings = {Xyz{0, 0, 0}, Xyz{2, 2, 0}};
        QMetaObject::invokeMethod(dlg.lineTimer(), "timeout", Qt::DirectConnection);
        QMetaObject::invokeMethod(dlg.lineTimer(), "timeout", Qt::DirectConnection);
        // Select puts "1" in the selection field.
        dlg.selectButton()->click();
        EXPECT_EQ(dlg.selectionField()->text(), "1");
        QImage img(dlg.planView()->size(), QImage::Format_ARGB32);
        dlg.planView()->render(&img);
        // Closing in any way stops the line and saves both files under group 3, the constructor's
        // last argument.
        dlg.reject(); // closing any way stops the line and saves
    }
    EXPECT_EQ(readFileBytes(exp / "Points_G03.pos"), "UNITS:m\r\nFCODE=2\r\n4.633333 1.000000 0.000000\r\n");
    EXPECT_EQ(readFileBytes(exp / "Lines_G03.pos"),
              "UNITS:m\r\nFCODE=10\r\n0.000000 0.000000 0.000000\r\n2.000000 2.000000 0.000000\r\n");
    // A new dialog on the same folders reads back the one point and the one line.
    CFeaturesDlg again(src, ui, codes, cur.path(), exp.path(), 3);
    EXPECT_EQ(again.logic().points.size(), 1u);
    EXPECT_EQ(again.logic().lines.size(), 1u);
}

// ---------------------------------------------------------------- wheels

class FakeCounter final : public WheelCounterLink {
public:
    // connect reports `contact`, and readCounter always returns `value`.
    bool contact = true;
    std::int32_t value = 0;
    bool connect() override { return contact; }
    void startCounter() override {}
    std::optional<std::int32_t> readCounter() override { return value; }
};

TEST(WheelDialogs, CalibrateAddAndDelete)
{
    RecordingUi ui;
    FakeCounter counter;
    counter.contact = false;
    // Without contact, start reports kNoContact and the timer is not started.
    CNewWheel nw(true, counter, ui);
    nw.startButton()->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], NewWheelLogic::kNoContact);
    EXPECT_FALSE(nw.timer()->isActive());
    counter.contact = true;
    // With contact the timer runs, OK is disabled, and the start button reads STOP.
    nw.startButton()->click();
    EXPECT_TRUE(nw.timer()->isActive());
    EXPECT_FALSE(nw.okButton()->isEnabled());
    EXPECT_EQ(nw.startButton()->text(), "STOP");
    // A count of -12345 over 10 gives -1234.500 per unit. The result keeps the magnitude 1234.5
    // with direction -1, and accept stops the timer.
    counter.value = -12345;
    QMetaObject::invokeMethod(nw.timer(), "timeout", Qt::DirectConnection);
    nw.distanceEdit()->setText("10");
    EXPECT_EQ(nw.calibrationLabel()->text(), "-1234.500");
    nw.nameEdit()->setText("Back wheel");
    nw.accept();
    EXPECT_FALSE(nw.timer()->isActive());
    EXPECT_DOUBLE_EQ(nw.result().calibration, 1234.5);
    EXPECT_EQ(nw.result().direction, -1);
    EXPECT_EQ(nw.result().name, "Back wheel");

    ParameterFile pf;
    CWheelDlg dlg(pf, true, counter, ui);
    // The calibration dialog is replaced by a function that fills in the result and reports
    // success.
    dlg.runCalibration = [](NewWheelLogic::Result& r) {
        r = {"Calibrated", 800, 1};
        return true;
    };
    // A default ParameterFile lists three wheels; New appends a fourth and selects it.
    EXPECT_EQ(dlg.list()->count(), 3);
    dlg.newButton()->click();
    EXPECT_EQ(dlg.list()->count(), 4);
    EXPECT_EQ(dlg.list()->currentRow(), 3);
    EXPECT_EQ(pf.wheels[3].nameString(), "Calibrated");
    // When ask returns false the wheel stays. When it returns true, the wheel is deleted and the
    // selection moves to the last remaining row, 2.
    ui.answer = false;
    dlg.deleteButton()->click();
    EXPECT_EQ(dlg.list()->count(), 4) << "No keeps it";
    ui.answer = true;
    dlg.deleteButton()->click();
    EXPECT_EQ(ui.questions.back(), WheelListLogic::kDeleteQuestion);
    EXPECT_EQ(dlg.list()->count(), 3);
    EXPECT_EQ(dlg.list()->currentRow(), 2);
}

} // namespace
