// The main window as the program shows it, under a bare X server (Xvfb, no
// window manager), driven by real input through the server, from a settings
// folder the program has never seen: F3 and Return measure the simulated
// scene in metres, and the marker keys 1 to 9 mark with the focus in any pane.
// The screenshot of the first profile is kept as a test artefact.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "QtMeasurementUi.h"
#include "TempDir.h"
#include "TraceTestWiring.h"
#include "ViewWiring.h"
#include "XTestInput.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "GuiTestSupport.h"
#include "MainWindowSupport.h"

#include <gtest/gtest.h>

namespace {

using guitest::runUntil;
using guitest::pressWhenShown;
using guitest::UnexpectedDialogs;
using guitest::artefactFolder;
namespace fs = std::filesystem;

// A first session: fresh settings (the shipped distance trigger, wheel and
// time zero never set), put together as the program does, started with F3
// and Return.
class WindowKeys : public ::testing::Test {
protected:
    // Steps run in a fixed order. Each wiring is built on the application and installed into the
    // frame after the frame exists. The watcher for unexpected windows comes next, then the window
    // is shown and the link timer started. Input is sent only once the window is exposed and the
    // automatic connect has finished.
    void SetUp() override
    {
        // Keys and clicks go through the X server via xinput, so any other platform plugin skips
        // the test instead of failing it.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        std::string why;
        ASSERT_TRUE(xinput::open(why)) << why;
        // Settings live in memory and the settings folder is inside the test's temporary
        // directory, so nothing from an earlier run is read or kept.
        app = std::make_unique<CDELVA_App>(opUi, std::make_unique<MemorySettingsStore>());
        app->setSettingsFolder(dir / "settings");
        ASSERT_TRUE(app->InitInstance());
        fs::create_directories(dir / "project");
        app->settings().currentDir = (dir / "project").string();
        app->settings().defaultFileName = "Walk";
        wiring = std::make_unique<LinkWiring>(*app, true);
        view = std::make_unique<ViewWiring>(*app, *wiring);
        traceTest = std::make_unique<TraceTestWiring>(*app, *wiring);
        frame = std::make_unique<CMainFrame>(*app);
        wiring->install(*frame);
        view->install(*frame);
        traceTest->install(*frame);
        // The watcher collects the titles of windows that appear on the measurement UI without
        // being expected; TearDown turns each title into a failure.
        unexpected = std::make_unique<UnexpectedDialogs<QtMeasurementUi>>(wiring->measurementUi());
        frame->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        frame->showMaximized();
        frame->startLinkTimer();
        ASSERT_TRUE(runUntil([&] { return frame->windowHandle() && frame->windowHandle()->isExposed(); }, 5000));
        ASSERT_TRUE(runUntil([&] { return app->connected(); }, 5000)) << "the automatic connect";

        // "NEW PROFILE" runs its own event loop: Return goes in from a timer.
        bool returnPressed = false;
        // The alert runs its own event loop while F3 is handled, so this timer polls every 100 ms
        // from inside that loop. It sends Return only once, and only when the current alert is
        // visible and the active window. If `xinput::key` fails, `returnPressed` stays false and
        // the next tick tries again.
        QTimer answer;
        answer.setInterval(100);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QDialog* d = wiring->measurementUi().currentAlert();
            if (!returnPressed && d && d->isVisible() && d->isActiveWindow())
                returnPressed = xinput::key("Return");
        });
        answer.start();
        ASSERT_TRUE(xinput::key("F3"));
        ASSERT_TRUE(runUntil([&] { return doc().measuring(); }, 20000)) << "F3 and Return started nothing";
        // The timer's lambda captures locals by reference, so it is stopped before SetUp returns
        // and those locals go away.
        answer.stop();
    }
    void TearDown() override
    {
        // A running measurement is stopped through the Stop action first. Unexpected windows are
        // then reported, and the objects are destroyed in reverse order of creation, so the frame
        // goes before the wirings installed into it.
        if (frame && doc().measuring())
            frame->action(cmd::Stop)->trigger();
        if (unexpected)
            for (const auto& t : unexpected->seen)
                ADD_FAILURE() << "unexpected window: " << t;
        unexpected.reset();
        frame.reset();
        traceTest.reset();
        view.reset();
        wiring.reset();
        app.reset();
        xinput::close();
    }
    // The document belongs to the wiring and is only valid while `wiring` is alive.
    CDELVA_Doc& doc() { return wiring->doc(); }

    delva::test::TempDir dir{"window"};
    SilentOperatorUi opUi;
    std::unique_ptr<CDELVA_App> app;
    std::unique_ptr<LinkWiring> wiring;
    std::unique_ptr<ViewWiring> view;
    std::unique_ptr<TraceTestWiring> traceTest;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<UnexpectedDialogs<QtMeasurementUi>> unexpected;
};

// Plain mean of the three channels, 0 to 255; white (255,255,255) gives 255.
int grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

TEST_F(WindowKeys, FreshSettingsShowTheSceneOnAMetreAxis)
{
    constexpr int kDirectWave = 4820; // the simulator's time-base position of the direct wave
    CDELVA_View* radargram = view->view();
    ASSERT_NE(radargram, nullptr);
    const PlotGeometry g = radargram->plotGeometry();
    ASSERT_TRUE(g.valid());
    // Ten metres walked at 1 m/s, 5 cm a trace.
    ASSERT_TRUE(runUntil([&] { return radargram->state().drawnTraces >= 200; }, 60000))
        << radargram->state().drawnTraces << " " << doc().lastErrorText();

    // The Wheel field counts metres: the traces so far times 5 cm.
    const QString wheel = frame->measurementField()->text();
    ASSERT_TRUE(wheel.endsWith(QLatin1String(" m"))) << wheel.toStdString();
    const double metres = wheel.chopped(2).toDouble();
    EXPECT_GT(metres, 1.0) << wheel.toStdString();
    EXPECT_NEAR(metres, doc().traceCounter() * 0.05, 2.0) << wheel.toStdString();
    EXPECT_EQ(radargram->horizontalTitle(), QStringLiteral("Distance [m]"));
    EXPECT_TRUE(frame->statusBar()->currentMessage().contains(QLatin1String("Built-in simulator")))
        << frame->statusBar()->currentMessage().toStdString();

    // The direct wave where the searched time zero put it.
    QApplication::processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(frame->winId()).toImage();
    fs::create_directories(artefactFolder());
    shot.save(QString::fromStdString((artefactFolder() / "first-run-on-the-simulator.png").string()));
    const ParameterSet& set = app->parameters().selectedSet();
    // The direct wave's sample index is the distance from the simulator's position to the set's
    // signal position, in frequency steps. For example, signalPosition 5820 with frequencySteps 10
    // gives sample 100.
    const int directSample = (int(set.signalPosition) - kDirectWave) / set.frequencySteps;
    const auto rowMap = BuildRowMap(g.height, set.samples);
    int expectedRow = 0;
    // Stops at the last row whose mapped sample is not past the direct wave. With rowMap
    // {0,0,1,1,2} and directSample 1, expectedRow ends at 3.
    while (expectedRow + 1 < int(rowMap.size()) && rowMap[std::size_t(expectedRow + 1)] <= directSample)
        ++expectedRow;
    // The screenshot is of the whole frame, so the plot's top-left corner is mapped from view
    // coordinates into frame coordinates.
    const QPoint origin = radargram->mapTo(frame.get(), QPoint(PlotGeometry::kLeft, PlotGeometry::kTop));
    // The columns drawn so far, short of the cursor at their right end.
    const int columns = std::min(g.width, radargram->state().drawnTraces) - 12;
    ASSERT_GT(columns, 50);
    double best = -1, sum = 0;
    int bestRow = -1;
    // Each row's grey level is averaged over the drawn columns, and the brightest row is taken as
    // where the direct wave is drawn.
    for (int y = 0; y < g.height; ++y) {
        double row = 0;
        for (int x = 0; x < columns; ++x)
            row += grey(shot.pixel(origin.x() + x, origin.y() + y));
        row /= columns;
        sum += row;
        if (row > best) {
            best = row;
            bestRow = y;
        }
    }
    // The tolerance is the rows per sample plus two, and never less than 3. A 512-row plot of 256
    // samples allows 4 rows.
    EXPECT_NEAR(bestRow, expectedRow, std::max(3, g.height / set.samples + 2)) << "direct wave at " << directSample;
    // The brightest row must beat the mean of all rows by more than 15 grey levels.
    EXPECT_GT(best, sum / g.height + 15) << "the direct wave stands out";
}

TEST_F(WindowKeys, MarkerKeysMarkWhateverPaneHasTheFocus)
{
    CMainFrame& f = *frame;
    ASSERT_TRUE(runUntil([&] { return doc().profiles().positionTrace > 10; }, 10000));

    struct Pane {
        const char* name;
        QWidget* widget;
    };
    // The first entry has no widget, so no click is sent and the keys go to whatever had focus
    // after the start.
    const Pane panes[] = {{"window as the start left it", nullptr},
                          {"channel tree", f.channelTree()},
                          {"radargram", f.radargramView()},
                          {"trace view", f.traceView()}};
    // Each pane gets two consecutive marker keys: 1–2, then 3–4, 5–6 and 7–8.
    int key = 1;
    for (const Pane& pane : panes) {
        if (pane.widget) {
            const QPoint at = pane.widget->mapToGlobal(pane.widget->rect().center());
            xinput::click(at.x(), at.y());
        }
        // The predicate is never true, so this just runs the event loop for 300 ms to let the
        // click's focus change take effect.
        runUntil([] { return false; }, 300);
        for (int k = key; k < key + 2 && k <= 9; ++k) {
            // Success is judged by the marker count growing past its value before the key, not by
            // its absolute size.
            const std::size_t before = doc().profiles().markers.markers().size();
            ASSERT_TRUE(xinput::key(std::to_string(k)));
            EXPECT_TRUE(runUntil([&] { return doc().profiles().markers.markers().size() > before; }, 3000))
                << "key " << k << " with the focus on the " << pane.name << " ("
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                << ") recorded no marker; focus window "
                << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() + "/" +
                                                         QGuiApplication::focusWindow()->title().toStdString()
                                                   : std::string("none"))
                << ", active " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
            // The type is compared only when a marker was added, so a missing marker is reported
            // once, by the check above.
            if (doc().profiles().markers.markers().size() > before) {
                EXPECT_EQ(doc().profiles().markers.markers().back().type, k);
            }
        }
        key += 2;
    }
    // Stopping here checks that the action ends the measurement; TearDown then finds nothing
    // measuring and skips its own stop.
    f.action(cmd::Stop)->trigger();
    EXPECT_FALSE(doc().measuring());
}

} // namespace
