// A real session under an X server (Xvfb): the main window with the built-in
// simulator, F2, F3, the storing timer drawing the radargram, F5. The
// screenshot of the window, taken from the X server, must show the simulated
// scene: not blank, not one colour, and the direct wave on the row where its
// sample lies. The screenshots are kept as test artefacts, with those of the
// axes' titles and the palette manager, whose labels must not be cut.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"
#include "KV_Ethernet.h"

#include "CColorPaletteBar.h"
#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "CPaletteDlg.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "QtMeasurementUi.h"
#include "TempDir.h"
#include "ViewWiring.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "GuiTestSupport.h"
#include "MainWindowSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

using guitest::UnexpectedDialogs;
using guitest::runUntil;
using guitest::pressWhenShown;
using guitest::artefactFolder;

namespace fs = std::filesystem;

constexpr int kDirectWave = 4820; // the simulator's time-base position of the direct wave

// The window as the X server shows it.
QImage screenshot(QWidget& w, const std::string& name)
{
    QApplication::processEvents();
    QImage img = QGuiApplication::primaryScreen()->grabWindow(w.winId()).toImage();
    fs::create_directories(artefactFolder());
    img.save(QString::fromStdString((artefactFolder() / name).string()));
    return img;
}

int grey(QRgb c)
{
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

// What the plot of the radargram shows in a screenshot of the window.
struct PlotCheck {
    int colours = 0;
    int brightestRow = -1; // row with the highest mean grey
    double brightestMean = 0;
    double overallMean = 0;
};

PlotCheck inspectPlot(const QImage& shot, const QRect& plot)
{
    PlotCheck c;
    std::set<QRgb> seen;
    double sum = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        double row = 0;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (seen.size() < 4096)
                seen.insert(p);
            row += grey(p);
        }
        row /= plot.width();
        sum += row;
        if (row > c.brightestMean) {
            c.brightestMean = row;
            c.brightestRow = y - plot.top();
        }
    }
    c.colours = int(seen.size());
    c.overallMean = sum / plot.height();
    return c;
}

TEST(RadargramSession, MeasureAgainstTheSimulatorShowsTheScene)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";

    delva::test::TempDir dir("session");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    ASSERT_TRUE(guitest::startFresh(app, dir.path(), "Scene"));
    ParameterSet& set = app.parameters().selectedSet();
    set.samples = 256;
    set.stacks = 4;
    set.frequencySteps = 10;
    set.signalPosition = kDirectWave + 10 * 40; // the direct wave at sample 40
    set.interval = 0.002;
    app.parameters().triggerSource = TriggerTime;
    const int directSample = (set.signalPosition - kDirectWave) / set.frequencySteps;

    LinkWiring wiring(app, true);
    ViewWiring view(app, wiring);
    CMainFrame frame(app);
    wiring.install(frame);
    view.install(frame);
    UnexpectedDialogs unexpected(wiring.measurementUi());
    frame.resize(1280, 860);
    frame.show();
    ASSERT_TRUE(runUntil([&] { return frame.isVisible() && frame.windowHandle() && frame.windowHandle()->isExposed(); }, 5000));
    CDELVA_View* radargram = view.view();
    ASSERT_NE(radargram, nullptr);
    EXPECT_EQ(frame.radargramView(), radargram);

    frame.action(cmd::Connect)->trigger(); // F2
    ASSERT_TRUE(app.connected());
    frame.updateCommandStates();
    pressWhenShown(wiring.measurementUi(), "Start Measurement");
    frame.action(cmd::Start)->trigger(); // F3
    CDELVA_Doc& doc = wiring.doc();
    ASSERT_TRUE(doc.measuring());
    const auto drawn = [&] { return radargram->state().drawnTraces; };
    const PlotGeometry g = radargram->plotGeometry();
    ASSERT_TRUE(g.valid()) << g.width << "x" << g.height;
    // Enough traces to fill the plot and scroll.
    ASSERT_TRUE(runUntil([&] { return drawn() >= g.width + 200; }, 60000)) << drawn() << " " << doc.lastErrorText();
    EXPECT_GT(radargram->state().firstTrace, 0) << "the plot scrolled";
    const QString paneWhileMeasuring = frame.statusPane(59143)->text();

    const QImage live = screenshot(frame, "radargram-measuring.png");
    frame.action(cmd::Stop)->trigger(); // F5
    ASSERT_FALSE(doc.measuring());
    ASSERT_TRUE(runUntil([&] { return radargram->state().redrawMode == AppendOnly; }, 5000));
    const QImage stored = screenshot(frame, "radargram-after-stop.png");

    EXPECT_TRUE(paneWhileMeasuring.startsWith("Trace: ")) << paneWhileMeasuring.toStdString();
    EXPECT_NE(paneWhileMeasuring, "Trace: 0");

    const QPoint origin = radargram->mapTo(&frame, QPoint(PlotGeometry::kLeft, PlotGeometry::kTop));
    const QRect plot(origin, QSize(g.width, g.height));
    // The direct wave: its sample's row, as the row map places it.
    const auto rowMap = BuildRowMap(g.height, set.samples);
    int expectedRow = 0;
    while (expectedRow + 1 < int(rowMap.size()) && rowMap[std::size_t(expectedRow + 1)] <= directSample)
        ++expectedRow;
    for (const auto* shot : {&live, &stored}) {
        ASSERT_GE(shot->width(), plot.right() + 1);
        ASSERT_GE(shot->height(), plot.bottom() + 1);
        const PlotCheck c = inspectPlot(*shot, plot.adjusted(0, 0, -12, 0)); // the cursor may stand at the right edge
        EXPECT_GT(c.colours, 8) << "not one colour";
        EXPECT_GT(c.overallMean, 40) << "not black";
        EXPECT_LT(c.overallMean, 230) << "not blank";
        EXPECT_NEAR(c.brightestRow, expectedRow, std::max(3, g.height / set.samples + 2))
            << "the direct wave at sample " << directSample;
        EXPECT_GT(c.brightestMean, c.overallMean + 15) << "the direct wave stands out";
    }

    // The stored profile opened for viewing: from its first trace, then a page on.
    const std::string path = (dir / "project" / (doc.profileName() + "_A000.rd3")).string();
    ASSERT_EQ(doc.OpenStoredProfile(path), 0);
    view.profileOpened();
    ASSERT_TRUE(runUntil([&] { return radargram->state().redrawMode == AppendOnly; }, 5000));
    EXPECT_EQ(radargram->state().firstTrace, 0);
    const QImage opened = screenshot(frame, "radargram-stored-profile.png");
    const PlotCheck c = inspectPlot(opened, plot);
    EXPECT_GT(c.colours, 8);
    EXPECT_NEAR(c.brightestRow, expectedRow, std::max(3, g.height / set.samples + 2));
    radargram->scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(radargram->state().firstTrace, std::min(g.width / 20, radargram->scrollBar()->maximum()) * 10);
    EXPECT_GT(radargram->state().firstTrace, 0);

    // The axes as the X server shows them: the vertical title clear of the
    // tick labels and inside the window, the read-out panes holding their units.
    QMouseEvent move(QEvent::MouseMove, QPointF(PlotGeometry::kLeft + 40, PlotGeometry::kTop + g.height - 3),
                     QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(radargram, &move);
    const QImage axes = screenshot(frame, "radargram-axes-and-panes.png");
    const QRect title = radargram->verticalTitleBox();
    EXPECT_GE(title.left(), 0);
    for (const QRect& label : radargram->verticalLabelBoxes())
        EXPECT_FALSE(label.intersects(title)) << "tick label at " << label.y();
    // The title's ink is really there, left of the labels.
    const QRect titleOnScreen(radargram->mapTo(&frame, title.topLeft()), title.size());
    int ink = 0;
    for (int y = titleOnScreen.top(); y <= titleOnScreen.bottom(); ++y)
        for (int x = titleOnScreen.left(); x <= titleOnScreen.right(); ++x)
            ink += grey(axes.pixel(x, y)) < 100;
    EXPECT_GT(ink, 20) << "the vertical title is drawn where its box says";
    for (int id : {59143, 59144, 59145, 59146}) {
        QLabel* pane = frame.statusPane(id);
        EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
            << pane->text().toStdString();
    }

    // The palette manager: no label runs past the colour bar's right edge.
    CPaletteDlg palette(view.palette(), QString::fromStdString((dir / "settings").string()), &frame);
    palette.show();
    ASSERT_TRUE(runUntil([&] { return palette.windowHandle() && palette.windowHandle()->isExposed(); }, 5000));
    QApplication::processEvents();
    const QImage dlgShot = QGuiApplication::primaryScreen()->grabWindow(palette.winId()).toImage();
    dlgShot.save(QString::fromStdString((artefactFolder() / "palette-manager.png").string()));
    const QRect bar = palette.bar()->geometry();
    int textAtEdge = 0, text = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        textAtEdge += grey(dlgShot.pixel(bar.right(), y)) < 100;
        for (int x = bar.left() + CColorPaletteBar::kCellWidth + 1; x < bar.right(); ++x)
            text += grey(dlgShot.pixel(x, y)) < 100;
    }
    EXPECT_GT(text, 50) << "labels are drawn";
    EXPECT_EQ(textAtEdge, 0) << "a label reaches the bar's edge";
    palette.close();

    for (const auto& t : unexpected.seen)
        ADD_FAILURE() << "unexpected window: " << t;
}

} // namespace
