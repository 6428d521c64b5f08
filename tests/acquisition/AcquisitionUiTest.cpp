// The measurement's windows with real widgets and real key events.
#include "CMarkersDlg.h"
#include "QtMeasurementUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs `f` once the next modal dialog is up.
void whenShown(QtMeasurementUi& ui, std::function<void(QDialog&)> f)
{
    // The timer is heap-allocated and polls every 10 ms. waitingAlert and stopPositionAlert block
    // in their own modal loop, and this poll runs inside that loop, calling `f` once the current
    // alert exists and is visible.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, &ui, f] {
        if (QDialog* d = ui.currentAlert(); d && d->isVisible()) {
            // The timer is stopped before `f` runs, so a tick during `f`'s own nested dialogs
            // cannot call `f` a second time.
            t->stop();
            t->deleteLater();
            f(*d);
        }
    });
    t->start();
}

// Sends only a press, with no release, and sends it synchronously, so the handler has run when
// this returns. autoRepeat marks the press as one generated while the key is held.
void sendKey(QWidget* w, int key, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w, &press);
}

TEST(MeasurementAlerts, CloseAlertsEndsTheWaitingAlertWithoutResult)
{
    QtMeasurementUi ui;
    int ticks = 0;
    // The close is delayed by 250 ms so the alert stays up longer than one 200 ms tick. This lets
    // the tick run at least once before closeAlerts ends the alert.
    whenShown(ui, [&](QDialog&) { QTimer::singleShot(250, [&] { ui.closeAlerts(); }); });
    const auto r = ui.waitingAlert("Caution!", [&] {
        ++ticks;
        return false;
    });
    EXPECT_EQ(r, MeasurementUi::WaitResult::Closed);
    EXPECT_GE(ticks, 1); // the 200 ms tick ran while shown
}

TEST(MeasurementAlerts, WaitingAlertEndsWithOkWhenTheTickSaysStill)
{
    QtMeasurementUi ui;
    int ticks = 0;
    // The tick returns true only on its third call, so the alert ends with Ok after exactly three
    // ticks, with no key press or close needed.
    EXPECT_EQ(ui.waitingAlert("Caution!", [&] { return ++ticks == 3; }), MeasurementUi::WaitResult::Ok);
    EXPECT_EQ(ticks, 3);
}

TEST(MeasurementAlerts, HeldF2RetriesOnlyOnce)
{
    QtMeasurementUi ui;
    int retries = 0;
    // The two auto-repeat presses must not start further retries; only the first, non-repeated F2
    // counts. F4 then ends the alert, which must come back as ForceStop.
    whenShown(ui, [&](QDialog& d) {
        sendKey(&d, Qt::Key_F2, false);
        sendKey(&d, Qt::Key_F2, true); // auto-repeat while held
        sendKey(&d, Qt::Key_F2, true);
        sendKey(&d, Qt::Key_F4, false);
    });
    const auto choice = ui.stopPositionAlert("No data from GPS. Check cables, batteries.", [&] {
        ++retries;
        return false;
    });
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(choice, MeasurementUi::StopChoice::ForceStop);
}

// The remote stop button (the close-alerts message) during the stop never
// resumes the measurement: the alert ends as a forced stop, also when the
// retry's waiting alert is open over it.
TEST(MeasurementAlerts, RemoteStopEndsTheStopPositionAlertAsAForcedStop)
{
    // Both paths run in one test. Without a retry, closeAlerts reaches the stop-position alert
    // directly. With one, F2 starts the retry, and its nested waiting alert receives the close
    // instead.
    for (const bool duringRetry : {false, true}) {
        QtMeasurementUi ui;
        int retries = 0;
        // An alert left open would wait for ever: F3 ends it, and the test fails.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            if (QDialog* d = ui.currentAlert())
                sendKey(d, Qt::Key_F3, false);
        });
        // The rescue timer is a stack object, so each pass of the loop gets a fresh 5 s
        // single-shot timer, which is gone when the pass ends.
        rescue.start(5000);
        whenShown(ui, [&](QDialog& d) {
            if (duringRetry)
                sendKey(&d, Qt::Key_F2, false);
            else
                ui.closeAlerts();
        });
        const auto choice = ui.stopPositionAlert("", [&] {
            ++retries;
            // This is armed inside the retry so it catches the waiting alert opened on the next
            // line. The retry succeeds only if that alert ends with Ok, so the close makes it
            // report false.
            whenShown(ui, [&](QDialog&) { ui.closeAlerts(); });
            return ui.waitingAlert("Caution! Stop Position is being read.", [] { return false; }) ==
                   MeasurementUi::WaitResult::Ok;
        });
        EXPECT_EQ(choice, MeasurementUi::StopChoice::ForceStop) << duringRetry;
        EXPECT_EQ(retries, duringRetry ? 1 : 0);
        // After the forced stop no alert may remain current: neither the stop-position alert nor
        // the retry's waiting alert.
        EXPECT_EQ(ui.currentAlert(), nullptr);
    }
}

TEST(MeasurementAlerts, WaitingAlertShowsItsProgress)
{
    QtMeasurementUi ui;
    // This text is set before the alert opens. The text set during the first tick must have
    // replaced it in the alert's labels by the second tick.
    ui.waitingProgress("Waiting for the system to stand still. Waited 0 s.");
    QString shown;
    int ticks = 0;
    const auto r = ui.waitingAlert("Caution!", [&] {
        if (++ticks == 1) {
            ui.waitingProgress("Now 2 of 3 (last step 0.020 m). Waited 1 s.");
            return false;
        }
        // On the second tick the alert is open, so currentAlert is non-null. Every label's text is
        // gathered, one per line, for the searches below.
        for (QLabel* l : ui.currentAlert()->findChildren<QLabel*>())
            shown += l->text() + "\n";
        return true;
    });
    EXPECT_EQ(r, MeasurementUi::WaitResult::Ok);
    EXPECT_NE(shown.indexOf("Now 2 of 3 (last step 0.020 m). Waited 1 s."), -1) << shown.toStdString();
    EXPECT_NE(shown.indexOf("Caution!"), -1) << shown.toStdString();
}

TEST(MeasurementAlerts, F3ContinuesTheMeasurement)
{
    QtMeasurementUi ui;
    whenShown(ui, [&](QDialog& d) { sendKey(&d, Qt::Key_F3, false); });
    // F3 is pressed on the first visible alert, and the result must be Continue.
    EXPECT_EQ(ui.stopPositionAlert("", [] { return true; }), MeasurementUi::StopChoice::Continue);
}

TEST(MarkersDialog, OkStoresFlagsAndCutCommentsCancelKeepsThem)
{
    // Each block's dialog is destroyed at its closing brace, so the second dialog reads the table
    // as the first one left it.
    MarkerTable table;
    {
        CMarkersDlg dlg(table);
        EXPECT_EQ(dlg.windowTitle(), "Markers configuration");
        dlg.activeBox(5)->setChecked(false);
        dlg.commentField(2)->setText("A very long comment");
        dlg.accept();
    }
    EXPECT_FALSE(table.key(5).active);
    // The comment is stored cut to its first ten characters: "A very long comment" becomes "A very
    // lon".
    EXPECT_EQ(table.key(2).text, "A very lon");
    {
        CMarkersDlg dlg(table);
        dlg.activeBox(1)->setChecked(false);
        // chooseColour stands in for the colour picker: it writes rgb(1, 2, 3) and returns true,
        // so no real dialog opens.
        dlg.chooseColour = [](std::uint32_t& c) {
            c = MarkerTable::rgb(1, 2, 3);
            return true;
        };
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        // A double-click on marker 7's colour square calls chooseColour. The reject below undoes
        // the checkbox change but not this colour.
        QApplication::sendEvent(dlg.colourSquare(7), &dbl);
        dlg.reject();
    }
    EXPECT_TRUE(table.key(1).active);                        // cancelled
    EXPECT_EQ(table.key(7).colour, MarkerTable::rgb(1, 2, 3)); // colours take effect at once
}

TEST(MarkersDialog, CommentsRefuseTheBar)
{
    MarkerTable table;
    CMarkersDlg dlg(table);
    QLineEdit* field = dlg.commentField(4);
    field->clear();
    // Each character goes in as a real key press with its text set and key code 0, so the field's
    // input filtering sees it. The '|' is dropped and "AB" remains.
    for (const QChar c : QStringLiteral("A|B")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    EXPECT_EQ(field->text(), "AB");
    dlg.accept();
    EXPECT_EQ(table.key(4).text, "AB");
}

// Records every tone sequence it is asked to play and reports success, so the sounds can be
// checked without a sound card.
struct RecordingTones final : TonePlayer {
    std::vector<std::vector<Tone>> played;
    bool play(const std::vector<Tone>& t) override
    {
        played.push_back(t);
        return true;
    }
};

// Counts tones with a positive duration whose frequency is strictly above `hz`. For example,
// {{880,100},{0,40},{1320,100}} with 600 gives 2.
int pitchesAbove(const std::vector<Tone>& s, int hz)
{
    int n = 0;
    for (const Tone& t : s)
        n += t.frequencyHz > hz && t.durationMs > 0;
    return n;
}

// The over-speed sound is played (it was never implemented) and is told apart
// from every alert's beep: two rising notes, both above any alert's pitch.
TEST(MeasurementSounds, InformationSoundIsAChimeUnlikeTheAlertBeeps)
{
    RecordingTones tones;
    QtMeasurementUi ui;
    ui.setTonePlayer(&tones);
    ui.informationSound();
    ui.beep(100, 100); // measurement errors
    ui.beep(300, 200); // keyboard trace failed
    ASSERT_EQ(tones.played.size(), 3u);
    const std::vector<Tone>& chime = tones.played[0];
    EXPECT_EQ(pitchesAbove(chime, 600), 2);
    // Zero-frequency entries are rests and are skipped, so "rising" compares only the sounding
    // notes.
    int last = 0;
    for (const Tone& t : chime)
        if (t.frequencyHz > 0) {
            EXPECT_GT(t.frequencyHz, last) << "rising";
            last = t.frequencyHz;
        }
    // Each alert beep must be a single tone at or below 600 Hz, so no beep can pass for the chime.
    for (std::size_t i = 1; i < tones.played.size(); ++i) {
        ASSERT_EQ(tones.played[i].size(), 1u);
        EXPECT_EQ(pitchesAbove(tones.played[i], 600), 0);
    }
    EXPECT_EQ(tones.played[1][0].frequencyHz, 100);
    EXPECT_EQ(tones.played[2][0].durationMs, 200);
}

// What reaches the card: the asked pitch and length, a gap of silence, no
// clicks at the ends.
TEST(MeasurementSounds, SynthesisedTonesHaveTheirPitchAndLength)
{
    const int rate = 22050;
    const auto pcm = SynthesiseTones({{880, 100}, {0, 40}, {1320, 100}}, rate);
    // 100 + 40 + 100 ms at 22050 Hz gives 22050 * 240 / 1000 = 5292 samples, with no padding.
    ASSERT_EQ(pcm.size(), std::size_t(rate * 240 / 1000));
    const auto crossings = [&](std::size_t from, std::size_t to) {
        int n = 0;
        for (std::size_t i = from + 1; i < to; ++i)
            n += (pcm[i - 1] < 0) != (pcm[i] < 0);
        return n;
    };
    const std::size_t a = rate / 10, gap = rate * 40 / 1000;
    // A sine changes sign twice per period. 880 Hz over 0.1 s is 88 periods, about 176 crossings;
    // 1320 Hz over the last 0.1 s gives about 264. The tolerance of 4 allows for the faded edges.
    EXPECT_NEAR(crossings(0, a), 2 * 88, 4);
    EXPECT_NEAR(crossings(a + gap, pcm.size()), 2 * 132, 4);
    for (std::size_t i = a; i < a + gap; ++i)
        ASSERT_EQ(pcm[i], 0) << i;
    // The first sample and the last one before the gap must be near zero, which shows the tone's
    // ends are faded in and out.
    EXPECT_LT(std::abs(int(pcm.front())), 200);
    EXPECT_LT(std::abs(int(pcm[a - 1])), 800);
    int peak = 0;
    for (auto v : pcm)
        peak = std::max(peak, std::abs(int(v)));
    // A peak above 10000 shows the fading has not muted the tone itself.
    EXPECT_GT(peak, 10000);
}

// Without a sound card (as here, or on a field laptop with it muted away)
// playing fails quietly: no exception, no hang, the caller is not held up.
TEST(MeasurementSounds, NoSoundCardFailsQuietly)
{
    ::testing::internal::CaptureStderr();
    {
        // The player is destroyed at the closing brace, and that must also return. Stderr is
        // captured over the player's whole life.
        AlsaTonePlayer card;
        card.play({{440, 30}});
        card.wait();
        card.play(QtMeasurementUi::informationChime());
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Only the absence of "ALSA" in stderr is checked, so any message from the ALSA library counts
    // as a failure.
    EXPECT_EQ(said.find("ALSA"), std::string::npos) << said;
}

} // namespace
