// The radargram's commands in the main window, offscreen: F11/F12 step the
// gain within 1..40, "&Data View Options" and "Palette" are live, the channel
// tree's choice changes the channel shown and the title, and the document's
// view calls still reach the window's own panes. A measurement stopped with
// the wheel trigger (export report in a modal alert, the view painted while it
// is up, the profile reopened) shows the stored traces afterwards; the
// operator's palette and gain are kept in the settings.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"

#include "CDELVA_View.h"
#include "CFilterList.h"
#include "CMainFrame.h"
#include "CPaletteDlg.h"
#include "CRTraceView.h"
#include "DisplayPalette.h"
#include "ExportWiring.h"
#include "LinkWiring.h"
#include "MeasurementView.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "ProjectWiring.h"
#include "QtMeasurementUi.h"
#include "RadargramScale.h"
#include "TempDir.h"
#include "TraceTestWiring.h"
#include "ViewWiring.h"

#include "CColorPalette.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using guitest::runUntil;

// Traces [first, first + count) of a channel file, read on their own.
std::vector<std::int16_t> fileTraces(const std::string& rd3, int samples, int first, int count)
{
    std::vector<std::int16_t> out(std::size_t(samples) * std::size_t(count));
    std::ifstream f(rd3, std::ios::binary);
    f.seekg(std::streamoff(first) * samples * 2);
    f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * 2));
    out.resize(std::size_t(f.gcount() / 2));
    return out;
}

// The plot as the colour rule paints those traces.
QImage expectedPlot(const std::vector<std::int16_t>& traces, int samples, QSize plot, const DisplayPalette& pal)
{
    QImage img(plot, QImage::Format_RGB32);
    img.fill(ToPixels(pal)[63]);
    const auto rowMap = BuildRowMap(plot.height(), samples);
    const int columns = std::min(plot.width(), int(traces.size()) / samples);
    for (int c = 0; c < columns; ++c)
        PaintColumn(traces.data() + std::size_t(c) * std::size_t(samples), samples, rowMap.data(), plot.height(),
                    ToPixels(pal), pal.gain, reinterpret_cast<std::uint32_t*>(img.bits()) + c,
                    img.bytesPerLine() / 4);
    return img;
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
    return n;
}

TEST(ViewWiring, CommandsChannelChoiceAndChainedViewCalls)
{
    delva::test::TempDir dir("wiring");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    LinkWiring link(app, true);
    ViewWiring view(app, link);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    frame.resize(1200, 800);
    frame.show();

    ASSERT_NE(view.view(), nullptr);
    EXPECT_EQ(frame.radargramView(), view.view());
    frame.updateCommandStates();
    for (int id : {cmd::GainUp, cmd::GainDown, cmd::DataViewOptions, cmd::Palette})
        EXPECT_TRUE(frame.action(id)->isEnabled()) << id;

    frame.action(cmd::GainUp)->trigger(); // F12
    EXPECT_EQ(view.palette().gain, 2);
    frame.action(cmd::GainDown)->trigger(); // F11
    frame.action(cmd::GainDown)->trigger();
    EXPECT_EQ(view.palette().gain, 1);
    for (int i = 0; i < 45; ++i)
        frame.action(cmd::GainUp)->trigger();
    EXPECT_EQ(view.palette().gain, 40);

    // A profile of three channels; the tree's choice shows channel 2.
    CDELVA_Doc& doc = link.doc();
    CProfile templ(0, std::string(), 32);
    templ.rd3Path = (dir / "Tree.rd3").string(); // FOLDER/PROFILE.rd3, as a start names it
    templ.channels = 3;
    ASSERT_EQ(doc.profiles().CreateChannels(templ, nullptr, nullptr), 0);
    view.redraw(2);
    ASSERT_NE(frame.channelTree(), nullptr);
    emit frame.channelTree()->showChannel(2);
    EXPECT_EQ(doc.profiles().displayedChannel, 2);
    EXPECT_TRUE(frame.windowTitle().endsWith(" >>> Tree_A002")) << frame.windowTitle().toStdString();

    // The document's calls still reach the window's own panes through the chain.
    ASSERT_NE(doc.view(), nullptr);
    doc.view()->measurementPane("12.50 m");
    EXPECT_EQ(frame.measurementField()->text(), "12.50 m");
    doc.view()->refresh(); // while idle: the view reloads from the files
    EXPECT_EQ(view.view()->state().redrawMode, ReloadFromFiles);
    view.view()->grab();
    EXPECT_TRUE(frame.statusPane(59143)->text().startsWith("Trace:"));
}

} // namespace

namespace {

TEST(ViewWiring, AfterAStopWithItsExportReportTheViewShowsTheStoredTraces)
{
    delva::test::TempDir dir("stopview");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    fs::create_directories(dir / "project");
    app.settings().currentDir = (dir / "project").string();
    app.settings().defaultFileName = "Wheel";
    ParameterSet& set = app.parameters().selectedSet();
    set.samples = 256;
    set.stacks = 4;
    set.frequencySteps = 10;
    set.signalPosition = 4820 + 10 * 40; // the simulator's direct wave at sample 40
    app.parameters().triggerSource = TriggerDistance;

    LinkWiring link(app, true);
    ViewWiring view(app, link);
    TraceTestWiring traceTest(app, link);
    ProjectWiring project(app, link.doc());
    ExportWiring exportWiring(app, link);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    traceTest.install(frame);
    project.install(frame);
    project.setDisplayedTraces([&view] { return view.displayedTraces(); });
    project.setRedraw([&view] { view.redraw(1); });
    exportWiring.install(frame);
    guitest::UnexpectedDialogs unexpected(link.measurementUi());
    frame.resize(900, 700);
    frame.show();
    CDELVA_View* radargram = view.view();
    ASSERT_NE(radargram, nullptr);
    ASSERT_TRUE(runUntil([&] { return traceTest.traceView() != nullptr; }, 1000));
    QApplication::processEvents(); // the trace view follows the radargram

    // While measuring, the alerts are answered; the export report's alert
    // first lets the view paint, as the window system would.
    std::vector<std::string> alerts;
    int paintsDuringReport = 0;
    QTimer press;
    press.setInterval(10);
    QObject::connect(&press, &QTimer::timeout, [&] {
        QDialog* d = link.measurementUi().currentAlert();
        if (!d || !d->isVisible())
            return;
        std::string text;
        for (QLabel* l : d->findChildren<QLabel*>())
            text += l->text().toStdString();
        if (text.find("Recalculated length difference") != std::string::npos) {
            radargram->repaint();
            ++paintsDuringReport;
        }
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Start Measurement" || b->text() == "OK (Enter)" || b->text() == "OK") {
                alerts.push_back(text);
                b->click();
                return;
            }
    });
    press.start();

    frame.action(cmd::Connect)->trigger();
    ASSERT_TRUE(app.connected());
    frame.updateCommandStates();
    frame.action(cmd::Start)->trigger();
    CDELVA_Doc& doc = link.doc();
    ASSERT_TRUE(doc.measuring());
    const PlotGeometry g = radargram->plotGeometry();
    ASSERT_TRUE(g.valid());
    ASSERT_TRUE(runUntil([&] { return radargram->state().drawnTraces >= g.width + 120; }, 60000))
        << radargram->state().drawnTraces << " " << doc.lastErrorText();
    frame.action(cmd::Stop)->trigger();
    ASSERT_FALSE(doc.measuring());
    press.stop();
    EXPECT_GE(paintsDuringReport, 1) << "the stop showed no export report";
    QApplication::processEvents();

    CProfileSet& profiles = doc.profiles();
    ASSERT_TRUE(profiles.isOpen);
    const CProfile& shown = *profiles.profiles[std::size_t(profiles.displayedChannel)];
    const int stored = shown.tracesStored;
    ASSERT_GT(stored, g.width);
    ASSERT_EQ(app.filterList().GetSize(), 0) << "the picture below is the unfiltered one";

    // The picture: the last traces stored, as the colour rule paints them.
    radargram->grab();
    const QSize plot(g.width, g.height);
    EXPECT_EQ(radargram->state().drawnTraces, stored);
    const int first = radargram->state().firstTrace;
    EXPECT_EQ(first, stored - g.width) << "the end of the profile stays in view";
    const std::vector<std::int16_t> window = fileTraces(shown.rd3Path, shown.samples, first, g.width);
    ASSERT_EQ(int(window.size()), g.width * shown.samples);
    const QImage want = expectedPlot(window, shown.samples, plot, view.palette());
    EXPECT_EQ(differingPixels(radargram->plotImage(), want), 0);
    // The scene tells shifted or stale columns apart.
    const std::vector<std::int16_t> earlier = fileTraces(shown.rd3Path, shown.samples, first - 40, g.width);
    EXPECT_GT(differingPixels(expectedPlot(earlier, shown.samples, plot, view.palette()), want), g.height * 10);

    // The trace view: every channel's trace under the mouse.
    CRTraceView* traces = traceTest.traceView();
    const QImage emptyCells = traces->grab().toImage();
    const int column = g.width / 3;
    QMouseEvent move(QEvent::MouseMove, QPointF(PlotGeometry::kLeft + column, PlotGeometry::kTop + 20),
                     QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(radargram, &move);
    EXPECT_NE(traces->grab().toImage(), emptyCells) << "the trace view stays empty";
    std::vector<std::int16_t> got;
    for (std::size_t ch = 0; ch < profiles.profiles.size(); ++ch) {
        const CProfile& p = *profiles.profiles[ch];
        ASSERT_TRUE(radargram->traceAt(int(ch), column, got)) << ch;
        EXPECT_EQ(got, fileTraces(p.rd3Path, p.samples, first + column, 1)) << "channel " << ch;
    }

    // A gain step repaints the same traces one step brighter.
    frame.action(cmd::GainUp)->trigger();
    radargram->grab();
    EXPECT_EQ(view.palette().gain, 2);
    EXPECT_EQ(differingPixels(radargram->plotImage(), expectedPlot(window, shown.samples, plot, view.palette())), 0);

    // Tools > Filter previews what the plot shows.
    std::vector<std::int16_t> preview;
    MeasureInfo info{};
    project.setFilterEditor([&](const std::int16_t* block, const MeasureInfo& i) {
        info = i;
        preview.assign(block, block + std::size_t(i.traces) * std::size_t(i.samples));
        return false;
    });
    frame.updateCommandStates();
    frame.action(cmd::Filter)->trigger();
    EXPECT_EQ(info.traces, g.width);
    EXPECT_EQ(preview, window);

    for (const auto& t : unexpected.seen)
        ADD_FAILURE() << "unexpected window: " << t;
}

} // namespace

namespace {

// The operator's palette and gain are read back at the next start (a second
// window over the same settings); values that cannot be right are not taken.
// The read-out panes are wide enough for their texts with the unit.
TEST(ViewWiring, PaletteAndGainOutliveTheRunAndPanesHoldTheirTexts)
{
    delva::test::TempDir dir("palstore");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    LinkWiring link(app, true);
    DisplayPalette chosen;
    {
        ViewWiring view(app, link);
        CMainFrame frame(app);
        link.install(frame);
        view.install(frame);
        EXPECT_EQ(view.palette(), DisplayPalette::Default()) << "a first start";
        for (int i = 0; i < 3; ++i)
            frame.action(cmd::GainUp)->trigger();
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<CPaletteDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->model().SetColour(5, 0x0000ff); // red, in the bar's layout
            dlg->findChild<QPushButton*>("OK")->click();
        });
        frame.action(cmd::Palette)->trigger();
        chosen = view.palette();
        EXPECT_EQ(chosen.gain, 4);
        EXPECT_EQ(chosen.colours[5], 0xff0000u);

        // "Depth:  23.94 ns" and the like keep their unit.
        frame.resize(1200, 800);
        frame.show();
        QApplication::processEvents();
        for (const auto& [id, text] : {std::pair{59143, "Trace: 1234567"}, std::pair{59144, "Sample: 2047"},
                                       std::pair{59145, "Pos: 12345.67 ft"}, std::pair{59146, "Depth:  23.94 ns"}}) {
            QLabel* pane = frame.statusPane(id);
            ASSERT_NE(pane, nullptr);
            EXPECT_LE(pane->fontMetrics().horizontalAdvance(QString::fromLatin1(text)), pane->contentsRect().width())
                << text;
        }
    }
    {
        ViewWiring again(app, link);
        CMainFrame frame(app);
        link.install(frame);
        again.install(frame);
        EXPECT_EQ(again.palette(), chosen);
    }
    app.store().setInt("settings", "display_gain", 99);
    app.store().setBinary("settings", "display_palette", std::vector<std::uint8_t>(100, 0xff));
    ViewWiring broken(app, link);
    CMainFrame frame(app);
    link.install(frame);
    broken.install(frame);
    EXPECT_EQ(broken.palette().gain, DisplayPalette::kMaxGain);
    EXPECT_EQ(broken.palette().colours, DisplayPalette::Default().colours) << "a palette of the wrong size";
}

} // namespace
