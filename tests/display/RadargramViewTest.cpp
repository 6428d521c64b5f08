// The radargram view, palette manager and Data View Options offscreen, over
// real profile files in a temporary folder: what the plot shows after a load,
// a scroll, a gain step, a channel change and while traces arrive.
#include "CProfileSet.h"
#include "CFilterList.h"

#include "CDELVA_View.h"
#include "CColorPaletteBar.h"
#include "CDataViewOptionsDlg.h"
#include "CPaletteDlg.h"
#include "TempDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <mutex>

namespace {

namespace fs = std::filesystem;

constexpr int kSamples = 64;
// Client 1094 × 697: a plot of 1000 × 600.
constexpr int kClientW = 1094, kClientH = 697;

// Channel 0: the upper half of every trace is +8192 or −8192 by blocks of ten
// traces, the lower half 0. Channel 1: every sample +16384.
std::int16_t sampleOf(int channel, int trace, int s)
{
    if (channel == 1)
        return 16384;
    if (s >= kSamples / 2)
        return 0;
    return (trace / 10) % 2 ? 8192 : -8192;
}

void storeTraces(CProfileSet& set, int from, int to)
{
    for (auto& p : set.profiles)
        for (int t = from; t < to; ++t) {
            CTrace tr(kSamples);
            for (int s = 0; s < kSamples; ++s)
                tr.data()[s] = sampleOf(p->channelIndex, t, s);
            ASSERT_EQ(p->StoreTrace(tr), 0);
        }
}

struct Fixture {
    delva::test::TempDir dir{"view"};
    CProfileSet set;
    std::mutex lock;
    DisplayPalette palette = DisplayPalette::Default();
    bool measuring = false;
    DisplayOptions options;
    CDELVA_View view{palette};

    Fixture()
    {
        CProfile templ(0, (dir / "Scene_A000.rd3").string(), kSamples);
        templ.channels = 2;
        templ.interval = 0.05;
        EXPECT_EQ(set.CreateChannels(templ, nullptr, nullptr), 0);
        CDELVA_View::Sources src;
        src.profiles = &set;
        src.windowLock = &lock;
        src.measuring = [this] { return measuring; };
        src.options = [this] { return options; };
        src.markerColour = [](int type) { return type == 2 ? 0x0000ffu : 0x00ff00u; }; // red, green
        view.setSources(src);
        view.resize(kClientW, kClientH);
        view.show();
    }

    // A stored profile of n traces, opened again from its files.
    void storedProfile(int n)
    {
        storeTraces(set, 0, n);
        ASSERT_EQ(set.WriteHeaders(), 0);
        const std::string path = set.profiles[0]->rd3Path;
        set.CloseAll(false);
        ASSERT_EQ(set.OpenExisting(path), 0);
        ASSERT_EQ(set.profiles[0]->tracesStored, n);
        view.loadProfile(set);
    }

    QImage plot()
    {
        view.grab(); // runs the paint
        return view.plotImage();
    }
    std::uint32_t colour(int index) const { return ToPixels(palette)[std::size_t(index)]; }
};

// Column x of the plot shows channel 0's trace `trace`.
void expectTraceAt(const Fixture& f, const QImage& img, int x, int trace, int gain = 1)
{
    const int upper = ColourIndex(sampleOf(0, trace, 0), gain);
    EXPECT_EQ(img.pixel(x, 0), f.colour(upper)) << "column " << x << " trace " << trace;
    EXPECT_EQ(img.pixel(x, 299), f.colour(upper)) << "column " << x;
    EXPECT_EQ(img.pixel(x, 300), f.colour(32)) << "column " << x;
    EXPECT_EQ(img.pixel(x, 599), f.colour(32)) << "column " << x;
}

TEST(RadargramView, StoredProfileFromItsFilesThenScrolled)
{
    Fixture f;
    f.storedProfile(3000);
    QImage img = f.plot();
    ASSERT_EQ(img.size(), QSize(1000, 600));
    for (int x : {0, 9, 10, 19, 20, 555, 999})
        expectTraceAt(f, img, x, x);
    EXPECT_EQ(f.view.state().paintedWidth, 1000);

    // Scroll bar: 3000 traces in 1000 columns, positions 0..200 (tens of traces).
    QScrollBar* sb = f.view.scrollBar();
    EXPECT_TRUE(sb->isVisibleTo(&f.view));
    EXPECT_EQ(sb->maximum(), 200);
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(sb->value(), 5);
    EXPECT_EQ(f.view.state().firstTrace, 50);
    img = f.plot();
    for (int x : {0, 5, 949, 999})
        expectTraceAt(f, img, x, 50 + x);
    sb->triggerAction(QAbstractSlider::SliderPageStepAdd); // half a plot
    EXPECT_EQ(f.view.state().firstTrace, 550);
    sb->triggerAction(QAbstractSlider::SliderSingleStepSub);
    sb->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(f.view.state().firstTrace, 0);
    sb->triggerAction(QAbstractSlider::SliderToMaximum);
    img = f.plot();
    EXPECT_EQ(f.view.state().firstTrace, 2000);
    expectTraceAt(f, img, 0, 2000);
    expectTraceAt(f, img, 999, 2999);
    sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.view.state().firstTrace, 2000) << "the last position stays";
}

TEST(RadargramView, GainChannelAndPalette)
{
    Fixture f;
    f.storedProfile(300);
    QImage img = f.plot();
    // Fewer traces than columns: the rest shows colour 63.
    expectTraceAt(f, img, 299, 299);
    EXPECT_EQ(img.pixel(300, 10), f.colour(63));
    EXPECT_EQ(img.pixel(999, 500), f.colour(63));

    f.view.gainUp(); // F12
    EXPECT_EQ(f.palette.gain, 2);
    img = f.plot();
    expectTraceAt(f, img, 10, 10, 2);
    EXPECT_EQ(img.pixel(10, 0), f.colour(40));
    for (int i = 0; i < 50; ++i)
        f.view.gainUp();
    EXPECT_EQ(f.palette.gain, 40);
    f.view.gainDown(); // F11
    EXPECT_EQ(f.palette.gain, 39);
    f.palette.gain = 1;

    // Channel 1 in the channel tree: +16384 everywhere, index 40.
    f.view.showChannel(1);
    EXPECT_EQ(f.set.displayedChannel, 1);
    img = f.plot();
    EXPECT_EQ(img.pixel(0, 0), f.colour(40));
    EXPECT_EQ(img.pixel(299, 599), f.colour(40));
    f.view.showChannel(7); // no such channel: nothing changes
    EXPECT_EQ(f.set.displayedChannel, 1);

    // A new palette takes effect on the next draw.
    f.palette.colours[40] = 0x00ff8000;
    f.view.paletteChanged();
    img = f.plot();
    EXPECT_EQ(img.pixel(0, 0), 0xffff8000u);
}

TEST(RadargramView, LiveTracesAppendThenScroll)
{
    Fixture f;
    f.measuring = true;
    f.view.redraw(2); // at the start of acquisition
    storeTraces(f.set, 0, 600);
    f.view.newTraces();
    QImage img = f.plot();
    EXPECT_EQ(f.view.state().firstTrace, 0);
    EXPECT_EQ(f.view.state().drawnTraces, 600);
    expectTraceAt(f, img, 0, 0);
    expectTraceAt(f, img, 599, 599);
    EXPECT_EQ(img.pixel(600, 0), f.colour(63));

    // 450 more overflow the plot by 50: the image moves left by 50 columns.
    storeTraces(f.set, 600, 1050);
    f.view.newTraces();
    img = f.plot();
    EXPECT_EQ(f.view.state().firstTrace, 50);
    for (int x : {0, 1, 549, 550, 999})
        expectTraceAt(f, img, x, 50 + x);
    // And by single traces, as many times as the plot is wide and more.
    for (int k = 0; k < 1013; ++k) {
        storeTraces(f.set, 1050 + k, 1051 + k);
        f.view.newTraces();
        ASSERT_TRUE(f.view.updatePlot());
    }
    img = f.plot();
    EXPECT_EQ(f.view.state().firstTrace, 1063);
    for (int x : {0, 7, 500, 999})
        expectTraceAt(f, img, x, 1063 + x);
    // Scrolling is ignored while measuring.
    f.view.scrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    f.view.grab();
    EXPECT_EQ(f.view.state().firstTrace, 1063);
    EXPECT_EQ(f.view.readout().trace, "Trace: 2063");

    // The stop reopens the profile: the view reloads the same window from the files.
    f.measuring = false;
    ASSERT_EQ(f.set.WriteHeaders(), 0);
    const std::string path = f.set.profiles[0]->rd3Path;
    f.set.CloseAll(false);
    ASSERT_EQ(f.set.OpenExisting(path), 0);
    f.view.newTraces();
    EXPECT_EQ(f.view.state().redrawMode, ReloadFromFiles);
    img = f.plot();
    for (int x : {0, 999})
        expectTraceAt(f, img, x, f.view.state().firstTrace + x);
}

TEST(RadargramView, FilterListRunsBeforeDrawingAndDeleteMeanRedrawsAll)
{
    Fixture f;
    CFilterList filters;
    delva::test::writeFileBytes(f.dir / "list.fdf", "FILTER:8\nFIRST:0\nLAST:0\nFILE:1\n");
    ASSERT_TRUE(filters.Load((f.dir / "list.fdf").string()));
    ASSERT_TRUE(filters.Contains("Delete mean trace"));
    CDELVA_View::Sources src = f.view.sources();
    src.filters = &filters;
    f.view.setSources(src);

    // Channel 1 is +16384 everywhere: without its mean trace it is all zero.
    f.storedProfile(300);
    f.view.showChannel(1);
    QImage img = f.plot();
    EXPECT_EQ(img.pixel(0, 0), f.colour(32));
    EXPECT_EQ(img.pixel(299, 599), f.colour(32));

    // Live: 20 traces (one block −8192, one +8192: mean 0), then 10 more at
    // −8192 move the mean to −8192 / 3, which changes the old columns too.
    Fixture g;
    g.view.setSources([&] {
        CDELVA_View::Sources s = g.view.sources();
        s.filters = &filters;
        return s;
    }());
    g.measuring = true;
    g.view.redraw(2);
    storeTraces(g.set, 0, 20);
    g.view.newTraces();
    img = g.plot();
    EXPECT_EQ(img.pixel(10, 0), g.colour(36));
    storeTraces(g.set, 20, 30);
    g.view.newTraces();
    img = g.plot();
    EXPECT_EQ(img.pixel(10, 0), g.colour(ColourIndex(8192 + 8192 / 3, 1))) << "an old column repainted";
    EXPECT_EQ(img.pixel(25, 0), g.colour(ColourIndex(-8192 + 8192 / 3, 1)));
}

TEST(RadargramView, MarkersCursorAxesAndReadout)
{
    Fixture f;
    f.options.zeroLevel = 100;
    f.storedProfile(800);
    f.set.AddMarker(2, 200);  // red
    f.set.AddMarker(9, 300);  // always black
    f.set.AddMarker(2, 3);    // too close to the left edge: not drawn
    const QImage shot = f.view.grab().toImage();
    // Triangle apex at (50 + t, 45), base at y = 60.
    EXPECT_EQ(QColor(shot.pixel(50 + 200, 55)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(50 + 300, 55)), QColor(Qt::black));
    EXPECT_NE(QColor(shot.pixel(50 + 3, 55)), QColor(Qt::red));
    // Zero-level triangles 30 px outside the frame on the zero row.
    EXPECT_EQ(QColor(shot.pixel(45 - 35, 150)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(45 + 1010 + 35 - 1, 150)), QColor(Qt::red));
    // Frame and titles.
    EXPECT_EQ(QColor(shot.pixel(45, 300)), QColor(Qt::black));
    EXPECT_EQ(f.view.verticalTitle(), "Time [ns]");
    EXPECT_EQ(f.view.horizontalTitle(), "Distance [m]");
    f.options.triggerSource = DisplayTriggerKeyboard;
    f.view.optionsChanged();
    EXPECT_TRUE(f.view.horizontalTitle().endsWith("Press Enter to get a trace."));

    // The mouse over the plot sets the read-out.
    int moved = 0;
    QObject::connect(&f.view, &CDELVA_View::plotMouseMoved, [&](int c, int r) {
        ++moved;
        EXPECT_EQ(c, 123);
        EXPECT_EQ(r, 300);
    });
    QMouseEvent move(QEvent::MouseMove, QPointF(50 + 123, 50 + 300), QPointF(50 + 123, 50 + 300), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&f.view, &move);
    EXPECT_EQ(moved, 1);
    const ReadoutTexts r = f.view.readout();
    EXPECT_EQ(r.trace, "Trace: 123");
    EXPECT_EQ(r.sample, "Sample: 32");
    EXPECT_EQ(r.pos, "Pos:   6.15 m");
    // Outside the plot: nothing changes.
    QMouseEvent out(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&f.view, &out);
    EXPECT_EQ(moved, 1);
}

TEST(RadargramView, NothingToDrawWithoutProfileOrRoom)
{
    Fixture f;
    f.set.CloseAll(false);
    f.view.redraw(2);
    const QImage bg = f.view.grab().toImage();
    EXPECT_TRUE(f.view.plotImage().isNull());
    EXPECT_EQ(QColor(bg.pixel(2, 2)), f.view.palette().color(QPalette::Window));

    Fixture g;
    g.storedProfile(100);
    g.view.resize(94 + 9, 600);
    g.view.grab();
    EXPECT_TRUE(g.view.plotImage().isNull()) << "a plot 9 pixels wide shows no image";
    g.view.resize(94 + 10, 97 + 10);
    g.view.grab();
    EXPECT_EQ(g.view.plotImage().size(), QSize(10, 10));
}

TEST(PaletteDlg, LoadInterpolateAndOk)
{
    delva::test::TempDir dir("pal");
    DisplayPalette current = DisplayPalette::Default();
    current.gain = 4;
    CPaletteDlg dlg(current, QString::fromStdString(dir.path().string()));
    EXPECT_EQ(dlg.windowTitle(), "Palette Manager");
    EXPECT_EQ(dlg.bar()->geometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(dlg.bar()->height(), 440);
    EXPECT_EQ(dlg.model().Label(0), "-32768");
    // Every label the bar can show fits beside the cells, in the bar's font.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    const QFontMetrics fm(font);
    for (const char* widest : {"-32768", "+32767", "-26623", "-14847"})
        EXPECT_LE(CColorPaletteBar::kCellWidth + CColorPaletteBar::kLabelGap + fm.horizontalAdvance(widest),
                  dlg.bar()->width())
            << widest;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        EXPECT_FALSE(b->geometry().intersects(dlg.bar()->geometry())) << b->text().toStdString();

    // Save, change, load back.
    const QString path = QString::fromStdString((dir / "Mine.pal").string());
    dlg.model().SetColour(5, 0x0000ff);
    dlg.chooseSaveFile = [&] { return path; };
    dlg.findChild<QPushButton*>("SavePalette")->click();
    dlg.findChild<QPushButton*>("Default")->click();
    EXPECT_EQ(dlg.model().colour(5), 5u * 0x040404u);
    dlg.chooseLoadFile = [&] { return path; };
    dlg.findChild<QPushButton*>("LoadPalette")->click();
    EXPECT_EQ(dlg.model().colour(5), 0x0000ffu);
    dlg.chooseLoadFile = [&] { return QString::fromStdString((dir / "missing.pal").string()); };
    dlg.findChild<QPushButton*>("LoadPalette")->click();
    EXPECT_EQ(dlg.model().colour(5), 0x0000ffu);

    // Right click on cell 0 and 63 (cell height 6, one strip above), then interpolate.
    auto click = [&](int y, Qt::MouseButton b) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(20, y), QPointF(20, y), b, b, Qt::NoModifier);
        QApplication::sendEvent(dlg.bar(), &e);
    };
    dlg.model().SetColour(0, 0);
    dlg.model().SetColour(63, 0x0000ff);
    click(6 + 2, Qt::RightButton);
    click(6 * 64 + 2, Qt::RightButton);
    EXPECT_TRUE(dlg.model().node(0));
    EXPECT_TRUE(dlg.model().node(63));
    dlg.findChild<QPushButton*>("Interpolate")->click();
    EXPECT_EQ(dlg.model().colour(32), 128u);

    // Double click picks a colour for the cell and toggles its node.
    dlg.chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(1, 2, 3)); };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 6 * 11 + 1), QPointF(20, 6 * 11 + 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.bar(), &dbl);
    EXPECT_EQ(dlg.model().colour(10), 0x030201u);
    EXPECT_TRUE(dlg.model().node(10));

    const DisplayPalette out = dlg.chosenPalette();
    EXPECT_EQ(out.gain, 4);
    EXPECT_EQ(out.colours[32], 0x800000u) << "red 128 in the display layout";
    EXPECT_EQ(out.colours[10], 0x010203u);
}

TEST(DataViewOptionsDlg, OkRefusesBadFieldsAndReturnsTheRest)
{
    DisplayOptions cur;
    CDataViewOptionsDlg dlg(cur);
    EXPECT_EQ(dlg.windowTitle(), "OPTIONS");
    dlg.findChild<QRadioButton*>("Feet")->setChecked(true);
    dlg.findChild<QRadioButton*>("Depth")->setChecked(true);
    dlg.findChild<QLineEdit*>("ZeroLevel")->setText("40");
    dlg.findChild<QLineEdit*>("GroundVelocity")->setText("0");
    dlg.accept();
    EXPECT_NE(dlg.QDialog::result(), int(QDialog::Accepted));
    EXPECT_FALSE(dlg.findChild<QWidget*>("Problem")->isHidden());
    dlg.findChild<QLineEdit*>("GroundVelocity")->setText("120.5");
    dlg.accept();
    EXPECT_EQ(dlg.QDialog::result(), int(QDialog::Accepted));
    const DisplayOptions o = dlg.chosen();
    EXPECT_EQ(o.metricUnits, 0);
    EXPECT_EQ(o.depthScale, 1);
    EXPECT_EQ(o.zeroLevel, 40);
    EXPECT_FLOAT_EQ(o.groundVelocity, 120.5f);
}

} // namespace

namespace {

// Idle scrolling reads only the traces that come into view, and only from the
// channel shown; the picture is the same as a reload of the whole window.
TEST(RadargramView, ScrollReadsOnlyWhatComesIntoViewOfTheChannelShown)
{
    Fixture f;
    f.storedProfile(3000);
    QImage img = f.plot();
    const long long loaded = f.view.tracesRead();
    EXPECT_EQ(loaded, 1000);
    EXPECT_TRUE(f.set.profiles[1]->recentTraces.empty()) << "a channel not shown is not read";

    struct Step {
        QAbstractSlider::SliderAction action;
        int firstTrace;
        int read;
    };
    const Step steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 50, 50},
        {QAbstractSlider::SliderPageStepAdd, 550, 500},
        {QAbstractSlider::SliderSingleStepSub, 500, 50},
        {QAbstractSlider::SliderToMaximum, 2000, 1000}, // nothing in common: the whole window
        {QAbstractSlider::SliderPageStepSub, 1500, 500},
    };
    for (const Step& s : steps) {
        const long long before = f.view.tracesRead();
        f.view.scrollBar()->triggerAction(s.action);
        img = f.plot();
        ASSERT_EQ(f.view.state().firstTrace, s.firstTrace);
        EXPECT_EQ(f.view.tracesRead() - before, s.read) << "to " << s.firstTrace;
        for (int x : {0, 9, 10, 499, 500, 949, 950, 999})
            expectTraceAt(f, img, x, s.firstTrace + x);
        const auto& recent = f.set.profiles[0]->recentTraces;
        ASSERT_EQ(recent.size(), 1000u);
        for (int x : {0, 49, 50, 999})
            EXPECT_EQ(recent[std::size_t(x)].data()[0], sampleOf(0, s.firstTrace + x, 0)) << x;
    }
    EXPECT_TRUE(f.set.profiles[1]->recentTraces.empty());
    const long long before = f.view.tracesRead();
    f.plot();
    EXPECT_EQ(f.view.tracesRead(), before) << "a repaint of the same window reads nothing";

    // The trace view's other channel comes from its file at the column.
    std::vector<std::int16_t> trace;
    ASSERT_TRUE(f.view.traceAt(1, 7, trace));
    EXPECT_EQ(trace, std::vector<std::int16_t>(kSamples, 16384));
    ASSERT_TRUE(f.view.traceAt(0, 7, trace));
    EXPECT_EQ(trace[0], sampleOf(0, 1507, 0));
    EXPECT_FALSE(f.view.traceAt(0, 1000, trace)) << "beyond the painted columns";
    EXPECT_FALSE(f.view.traceAt(2, 7, trace)) << "no such channel";

    // The other channel shown: its own window, read whole.
    f.view.showChannel(1);
    img = f.plot();
    EXPECT_EQ(img.pixel(0, 0), f.colour(ColourIndex(16384, 1)));
    EXPECT_EQ(f.set.profiles[1]->recentTraces.size(), 1000u);
}

// The idle refresh (the stop's storing pass, the reopen after it) reloads the
// window from the profile objects as they are now.
TEST(RadargramView, IdleRefreshAfterAReopenShowsTheFiles)
{
    Fixture f;
    f.measuring = true;
    f.view.redraw(2);
    storeTraces(f.set, 0, 1200);
    f.view.newTraces();
    f.plot();
    EXPECT_EQ(f.view.state().firstTrace, 200);
    // The stop: storing pass while no longer measuring, a paint, the reopen.
    f.measuring = false;
    f.view.newTraces();
    f.plot();
    ASSERT_EQ(f.set.WriteHeaders(), 0);
    const std::string path = f.set.profiles[0]->rd3Path;
    f.set.CloseAll(false);
    ASSERT_EQ(f.set.OpenExisting(path), 0);
    f.view.newTraces();
    QImage img = f.plot();
    EXPECT_EQ(f.view.state().firstTrace, 200);
    for (int x : {0, 500, 999})
        expectTraceAt(f, img, x, 200 + x);
    f.view.gainUp();
    img = f.plot();
    for (int x : {0, 999})
        expectTraceAt(f, img, x, 200 + x, 2);
}

// While measuring, the array position's red line stays inside the plot.
TEST(RadargramView, PositionCursorNeverLeavesThePlot)
{
    Fixture f;
    f.measuring = true;
    f.view.redraw(2);
    storeTraces(f.set, 0, 1200);
    f.view.newTraces();
    f.view.grab();
    const int first = f.view.state().firstTrace;
    const int y = PlotGeometry::kTop + 10;
    f.set.positionTrace = first + 999;
    QImage shot = f.view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(PlotGeometry::kLeft + 999, y)), QColor(Qt::red));
    f.set.positionTrace = first + 1000; // one past the last column
    shot = f.view.grab().toImage();
    EXPECT_NE(QColor(shot.pixel(PlotGeometry::kLeft + 1000, y)), QColor(Qt::red));
}

// The vertical title sits inside the view, centred on the line 44 pixels left
// of the frame as far as the view allows, and no tick label runs into it; the
// gain in use is shown.
TEST(RadargramView, VerticalTitleClearOfTickLabelsAndGainShown)
{
    struct Case {
        int frequencySteps;
        double calibration; // sample time = steps × calibration × 1000 ns
        int height;         // client height
    };
    // Labels of three to six characters ("%3.0f" up to five-digit values, "%4.1f", "%6.3f").
    const Case cases[] = {{1, 0.0001, 697}, {1, 0.000001, 697}, {40, 0.0005, 697}, {50, 0.01, 697}, {50, 0.01, 300}};
    for (const Case& c : cases) {
        Fixture f;
        f.options.triggerSource = DisplayTriggerTime;
        f.storedProfile(300);
        f.set.profiles[0]->frequencySteps = c.frequencySteps;
        f.set.profiles[0]->systemCalibration = c.calibration;
        f.view.resize(kClientW, c.height);
        f.view.grab();
        const QRect title = f.view.verticalTitleBox();
        ASSERT_FALSE(title.isEmpty());
        EXPECT_GE(title.left(), 0) << "inside the view";
        const int centreY = PlotGeometry::kTop - PlotGeometry::kFrameMargin +
                            (f.view.plotGeometry().height + 2 * PlotGeometry::kFrameMargin) / 2;
        EXPECT_NEAR(title.center().y(), centreY, 1) << "centred at half the frame's height";
        EXPECT_LE(title.center().x(), title.width() / 2 + 2) << "as close to its point as the view allows";
        EXPECT_FALSE(f.view.verticalLabelBoxes().empty());
        for (const QRect& label : f.view.verticalLabelBoxes())
            EXPECT_FALSE(label.intersects(title)) << c.frequencySteps << "/" << c.calibration << ": label at " << label.y();
    }
    Fixture f;
    f.storedProfile(300);
    f.view.grab();
    EXPECT_EQ(f.view.gainText(), "Gain: 1");
    f.view.gainUp();
    f.view.grab();
    EXPECT_EQ(f.view.gainText(), "Gain: 2");
}

} // namespace
