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

namespace {

// Runs `f` once the next modal dialog is up.
void whenShown(QtMeasurementUi& ui, std::function<void(QDialog&)> f)
{
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, &ui, f] {
        if (QDialog* d = ui.currentAlert(); d && d->isVisible()) {
            t->stop();
            t->deleteLater();
            f(*d);
        }
    });
    t->start();
}

void sendKey(QWidget* w, int key, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(w, &press);
}

TEST(MeasurementAlerts, CloseAlertsEndsTheWaitingAlertWithoutResult)
{
    QtMeasurementUi ui;
    int ticks = 0;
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
    EXPECT_EQ(ui.waitingAlert("Caution!", [&] { return ++ticks == 3; }), MeasurementUi::WaitResult::Ok);
    EXPECT_EQ(ticks, 3);
}

TEST(MeasurementAlerts, HeldF2RetriesOnlyOnce)
{
    QtMeasurementUi ui;
    int retries = 0;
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
        rescue.start(5000);
        whenShown(ui, [&](QDialog& d) {
            if (duringRetry)
                sendKey(&d, Qt::Key_F2, false);
            else
                ui.closeAlerts();
        });
        const auto choice = ui.stopPositionAlert("", [&] {
            ++retries;
            whenShown(ui, [&](QDialog&) { ui.closeAlerts(); });
            return ui.waitingAlert("Caution! Stop Position is being read.", [] { return false; }) ==
                   MeasurementUi::WaitResult::Ok;
        });
        EXPECT_EQ(choice, MeasurementUi::StopChoice::ForceStop) << duringRetry;
        EXPECT_EQ(retries, duringRetry ? 1 : 0);
        EXPECT_EQ(ui.currentAlert(), nullptr);
    }
}

TEST(MeasurementAlerts, WaitingAlertShowsItsProgress)
{
    QtMeasurementUi ui;
    ui.waitingProgress("Waiting for the system to stand still. Waited 0 s.");
    QString shown;
    int ticks = 0;
    const auto r = ui.waitingAlert("Caution!", [&] {
        if (++ticks == 1) {
            ui.waitingProgress("Now 2 of 3 (last step 0.020 m). Waited 1 s.");
            return false;
        }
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
    EXPECT_EQ(ui.stopPositionAlert("", [] { return true; }), MeasurementUi::StopChoice::Continue);
}

TEST(MarkersDialog, OkStoresFlagsAndCutCommentsCancelKeepsThem)
{
    MarkerTable table;
    {
        CMarkersDlg dlg(table);
        EXPECT_EQ(dlg.windowTitle(), "Markers configuration");
        dlg.activeBox(5)->setChecked(false);
        dlg.commentField(2)->setText("A very long comment");
        dlg.accept();
    }
    EXPECT_FALSE(table.key(5).active);
    EXPECT_EQ(table.key(2).text, "A very lon");
    {
        CMarkersDlg dlg(table);
        dlg.activeBox(1)->setChecked(false);
        dlg.chooseColour = [](std::uint32_t& c) {
            c = MarkerTable::rgb(1, 2, 3);
            return true;
        };
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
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
    for (const QChar c : QStringLiteral("A|B")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    EXPECT_EQ(field->text(), "AB");
    dlg.accept();
    EXPECT_EQ(table.key(4).text, "AB");
}

} // namespace
