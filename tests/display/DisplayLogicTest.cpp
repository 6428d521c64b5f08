// Rules of the radargram and the palette without a window: colour mapping,
// row map, geometry, scales, tick spacing and label formats, titles, status
// texts, the draw and scroll arithmetic, the colour bar and .pal files.
#include "CColorPalette.h"
#include "DataViewOptions.h"
#include "DisplayPalette.h"
#include "RadargramScale.h"
#include "RadargramState.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <optional>
#include <cmath>
#include <fstream>

namespace {

// ---------------------------------------------------------------- colours

struct ColourCase {
    // Printed by EXPECT_EQ when a row fails, so the failing case names itself.
    const char* name;
    int sample;
    int gain;
    // The expected palette index, from 0 to 63.
    int index;
};

TEST(SampleToColour, IndexTable)
{
    // The rows fit index = 32 + sample × gain / 2048, truncated toward zero and held to 0..63. At
    // gain 40, 1588 × 40 = 63520 and 63520 / 2048 = 31.02 gives 63, while 1587 × 40 / 2048 = 30.99
    // truncates to 30, giving 62. On the negative side, −1638 × 40 / 2048 = −31.99 truncates to
    // −31, giving 1.
    const ColourCase cases[] = {
        {"zero is mid-scale", 0, 1, 32},
        {"just below one step stays", 2047, 1, 32},
        {"one step up", 2048, 1, 33},
        {"one step down truncates toward zero", -2048, 1, 31},
        {"just above minus one step stays", -2047, 1, 32},
        {"full positive at gain 1", 32767, 1, 47},
        {"full negative at gain 1", -32768, 1, 16},
        {"gain 40 saturates at 1588", 1588, 40, 63},
        {"gain 40 one below saturation", 1587, 40, 62},
        {"gain 40 negative saturates", -1639, 40, 0},
        {"gain 40 negative one short", -1638, 40, 1},
        {"gain 40 extreme negative held at 0", -32768, 40, 0},
        {"gain 40 extreme positive held at 63", 32767, 40, 63},
        {"gain 2 doubles the step", 2048, 2, 34},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourIndex(std::int16_t(c.sample), c.gain), c.index) << c.name;
}

TEST(SampleToColour, DefaultPaletteIsGreyRampAndZeroIsMidGrey)
{
    const DisplayPalette p = DisplayPalette::Default();
    EXPECT_EQ(p.gain, 1);
    EXPECT_EQ(p.colours[0], 0u);
    // The ramp steps by 4 in each channel: cell 63 is 63 × 4 = 252 = 0xfc, and cell 32 is 128 =
    // 0x80.
    EXPECT_EQ(p.colours[63], 0xfcfcfcu);
    EXPECT_EQ(p.colours[std::size_t(ColourIndex(0, p.gain))], 0x808080u); // 128/128/128
    const PixelPalette px = ToPixels(p);
    // ToPixels puts an opaque alpha byte 0xff above the colour.
    EXPECT_EQ(px[32], 0xff808080u);
}

TEST(SampleToColour, GainStepsStopAtTheirEnds)
{
    DisplayPalette p = DisplayPalette::Default();
    EXPECT_FALSE(p.GainDown());
    EXPECT_EQ(p.gain, 1);
    // 45 steps are more than the 39 from 1 to 40, so this checks that GainUp stops at 40 and then
    // reports false.
    for (int i = 0; i < 45; ++i)
        p.GainUp();
    EXPECT_EQ(p.gain, 40);
    EXPECT_FALSE(p.GainUp());
    EXPECT_TRUE(p.GainDown());
    EXPECT_EQ(p.gain, 39);
}

TEST(SampleToColour, PaintColumnFollowsRowMapAndMarksMissingSamples)
{
    DisplayPalette pal = DisplayPalette::Default();
    // Colour 63 is made distinct so that row 4, whose sample index 4 lies past the four-sample
    // trace, shows which colour a missing sample gets.
    pal.colours[63] = 0x123456;
    const PixelPalette px = ToPixels(pal);
    const std::int16_t trace[4] = {0, 2048, -32768, 32767};
    const std::uint16_t map[6] = {0, 1, 2, 3, 4, 1}; // row 4 asks for a sample the trace lacks
    // Six rows at a stride of 3 pixels: row r lands at column[r × 3], and the gaps between must
    // stay zero.
    std::uint32_t column[6 * 3] = {};
    PaintColumn(trace, 4, map, 6, px, 1, column, 3);
    EXPECT_EQ(column[0], px[32]);
    EXPECT_EQ(column[3], px[33]);
    // Row 2 holds −32768, index 16 at gain 1; row 3 holds 32767, index 47.
    EXPECT_EQ(column[6], px[16]);
    EXPECT_EQ(column[9], px[47]);
    EXPECT_EQ(column[12], 0xff123456u);
    EXPECT_EQ(column[15], px[33]);
    EXPECT_EQ(column[1], 0u) << "writes only its own column";
}

// ---------------------------------------------------------------- geometry

TEST(PlotGeometry, ValidOnlyAboveNinePixelsEachWay)
{
    struct {
        int w, h;
        bool valid;
    } cases[] = {{94 + 10, 97 + 10, true}, {94 + 9, 500, false}, {500, 97 + 9, false},
                 {94, 97, false},          {50, 50, false},      {1294, 697, true}};
    // The cases fit a plot of client width − 94 by client height − 97 that is valid only when both
    // reach 10; 1294 × 697 leaves 1200 × 600.
    for (const auto& c : cases)
        EXPECT_EQ(PlotGeometry::ForClient(c.w, c.h).valid(), c.valid) << c.w << "x" << c.h;
    const PlotGeometry g = PlotGeometry::ForClient(1294, 697);
    EXPECT_EQ(g.width, 1200);
    EXPECT_EQ(g.height, 600);
}

TEST(RowMap, StretchesAndCompressesToThePlotHeight)
{
    // Row r takes sample r × 512 / 300, truncated: row 150 gives 256, and row 299 gives 510.29, so
    // 510.
    const auto m = BuildRowMap(300, 512);
    ASSERT_EQ(m.size(), 300u);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[299], 510);
    EXPECT_EQ(m[150], 256);

    // 200 samples over 300 rows: every sample on one or two rows, none skipped.
    const auto s = BuildRowMap(300, 200);
    std::vector<int> rows(200, 0);
    for (auto v : s)
        ++rows[v];
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(rows[std::size_t(i)] == 1 || rows[std::size_t(i)] == 2) << i;

    // Exact multiples land on their sample (a floating 3/10 × 10 can miss it).
    const auto e = BuildRowMap(10, 3);
    // Row 7 of 10 over 3 samples: 7 × 3 / 10 = 2.1, so sample 2.
    EXPECT_EQ(e[7], 2);
    // Each map entry must stay below the sample count, for heights and sample counts both small
    // and large.
    for (int h : {1, 7, 599, 2048})
        for (int smp : {1, 255, 512, 4096})
            for (auto v : BuildRowMap(h, smp))
                ASSERT_LT(v, smp);
    // The map is capped at 2048 rows, and zero height gives an empty map.
    EXPECT_EQ(BuildRowMap(5000, 512).size(), 2048u);
    EXPECT_TRUE(BuildRowMap(0, 512).empty());
}

// ---------------------------------------------------------------- scales and axes

TEST(Scales, UnitsPerTraceAndRow)
{
    ProfileScale s;
    s.interval = 0.05;
    s.frequencySteps = 2;
    s.systemCalibration = 0.05; // 100 ns per sample
    s.samples = 512;
    DisplayOptions o;
    // In metres with a distance trigger, the trace spacing is the interval itself.
    EXPECT_DOUBLE_EQ(UnitsPerTrace(s, o), 0.05);
    o.metricUnits = 0;
    // In feet it is the metre value divided by 0.3048.
    EXPECT_NEAR(UnitsPerTrace(s, o), 0.05 / 0.3048, 1e-12);
    o.triggerSource = DisplayTriggerTime; // seconds are not converted
    EXPECT_DOUBLE_EQ(UnitsPerTrace(s, o), 0.05);
    s.interval = 0;
    EXPECT_DOUBLE_EQ(UnitsPerTrace(s, o), 0.0001);

    o = DisplayOptions{};
    EXPECT_NEAR(ValuePerSample(s, o), 100.0, 1e-9);
    // Units per row scale the sample value by samples over rows: 100 × 512 / 256 = 200. Zero rows
    // give 0.
    EXPECT_NEAR(UnitsPerRow(s, o, 256), 200.0, 1e-9);
    EXPECT_EQ(UnitsPerRow(s, o, 0), 0.0);
    o.depthScale = 1;
    o.groundVelocity = 100; // 100 ns two-way at 100 m/µs is 5 m
    // The depth halves the two-way time: 0.1 µs × 100 m/µs = 10 m, and half of that is 5 m.
    EXPECT_NEAR(ValuePerSample(s, o), 5.0, 1e-9);
    o.metricUnits = 0;
    EXPECT_NEAR(ValuePerSample(s, o), 5.0 / 0.3048, 1e-9);
}

TEST(AxisTicks, SpacingAndLabelFormats)
{
    struct {
        const char* name;
        double unitsPerPixel;
        double step;
        double pixels;
        const char* format;
    } cases[] = {
        {"0.05 m per trace: 1 m ticks, 5 m labels", 0.05, 1, 20, "%4.1f"},
        {"0.01 m per trace: 0.2 m ticks, 1 m labels", 0.01, 0.2, 20, "%4.1f"},
        {"0.5 m per trace: 5 m ticks, 25 m labels", 0.5, 5, 10, "%3.0f"},
        {"exactly 30 px stays", 1.0 / 30, 1, 30, "%4.1f"},
        {"exactly 6 px stays", 1.0 / 6, 1, 6, "%4.1f"},
        {"fine time axis: 0.008 s steps", 0.001, 0.008, 8, "%5.2f"},
        {"finer still", 0.0001, 0.0016, 16, "%6.3f"},
        {"coarse: 0.04 step labels 0.2", 0.002, 0.04, 20, "%4.1f"},
    };
    // Pixels per tick is step / unitsPerPixel (1 / 0.05 = 20, 0.008 / 0.001 = 8). The cases keep
    // it between 6 and 30, and finer steps get more decimals in the label format.
    for (const auto& c : cases) {
        const AxisTicks t = AxisTicks::For(c.unitsPerPixel);
        EXPECT_NEAR(t.step, c.step, c.step * 1e-9) << c.name;
        EXPECT_NEAR(t.pixels, c.pixels, 1e-9) << c.name;
        EXPECT_STREQ(t.labelFormat(), c.format) << c.name;
    }
    // Zero, negative, non-finite and denormal scales all give an empty tick set.
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY), 1e-320})
        EXPECT_TRUE(AxisTicks::For(bad).empty()) << bad;
}

TEST(AxisTicks, HorizontalLabelsFollowTheirTicks)
{
    const AxisTicks t = AxisTicks::For(0.05);
    // The plot is 201 px wide and starts at trace 300 at 0.05 m per trace. Ticks every 20 px at
    // offsets 0..200 make 11, and the first is labelled 300 × 0.05 = 15. Every fifth tick is
    // major, so tick 5 reads 15 + 5 × 1 = 20.
    const auto ticks = HorizontalTicks(t, 201, 300, 0.05); // trace 300 at 15 m
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(ticks[0].offset, 0);
    EXPECT_TRUE(ticks[0].major);
    EXPECT_EQ(ticks[0].label, "15.0");
    EXPECT_FALSE(ticks[1].major);
    EXPECT_EQ(ticks[1].offset, 20);
    EXPECT_EQ(ticks[5].label, "20.0");
    EXPECT_EQ(ticks[10].offset, 200);

    // A step far below 0.1 units still gives distinct, true labels.
    const AxisTicks f = AxisTicks::For(0.001);
    // Ticks fall every 8 px from trace 0, and labels use the %5.2f format with its leading space.
    const auto ft = HorizontalTicks(f, 100, 0, 0.001);
    EXPECT_EQ(ft[0].label, " 0.00");
    EXPECT_EQ(ft[5].label, " 0.04"); // 5 ticks of 8 px = trace 40 = 0.04 s
    EXPECT_EQ(ft[10].label, " 0.08");
}

TEST(AxisTicks, VerticalTicksStartAtTheZeroLevel)
{
    const AxisTicks t = AxisTicks::For(2.0); // 2 ns per row: 10 ns per 5 px → 50 ns per 25 px
    ASSERT_FALSE(t.empty());
    // The plot is 100 rows high with the zero level at row 30: the first tick sits at 30 labelled
    // 0, and none reaches 100. A zero level of 200, below the plot, gives no ticks.
    const auto ticks = VerticalTicks(t, 100, 30);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0].offset, 30);
    EXPECT_EQ(ticks[0].label, "  0");
    for (const auto& k : ticks)
        EXPECT_LT(k.offset, 100);
    EXPECT_TRUE(VerticalTicks(t, 100, 200).empty());
}

TEST(Titles, AxisTitleTable)
{
    struct {
        int metric, depth, trigger;
        const char* vertical;
        const char* horizontal;
    } cases[] = {
        {1, 0, DisplayTriggerDistance, "Time [ns]", "Distance [m]"},
        {0, 0, DisplayTriggerDistance, "Time [ns]", "Distance [ft]"},
        {1, 1, DisplayTriggerDistance, "Depth [m]", "Distance [m]"},
        {0, 1, DisplayTriggerTime, "Depth [ft]", "Time [s]"},
        {1, 0, DisplayTriggerKeyboard, "Time [ns]", "Distance [m]   Press Enter to get a trace."},
        {0, 1, DisplayTriggerKeyboard, "Depth [ft]", "Distance [ft]   Press Enter to get a trace."},
    };
    // The keyboard trigger adds the Enter hint to the horizontal title in every unit system.
    for (const auto& c : cases) {
        DisplayOptions o;
        o.metricUnits = c.metric;
        o.depthScale = c.depth;
        o.triggerSource = c.trigger;
        EXPECT_EQ(VerticalTitle(o), c.vertical);
        EXPECT_EQ(HorizontalTitle(o), c.horizontal);
    }
}

TEST(Readout, StatusPaneTexts)
{
    ReadoutInput in;
    in.firstTrace = 100;
    in.drawnTraces = 2500;
    in.mouseColumn = 23;
    in.mouseRow = 150;
    in.samples = 512;
    in.plotHeight = 300;
    in.unitsPerTrace = 0.05;
    in.unitsPerRow = 2.0;
    DisplayOptions o;
    o.zeroLevel = 50;
    // Trace = firstTrace + mouseColumn = 123. Sample = row 150 × 512 / 300 = 256. Position = 123 ×
    // 0.05 = 6.15. Depth = (150 − zero level 50) × 2.0 = 200.
    ReadoutTexts r = Readout(in, o);
    EXPECT_EQ(r.trace, "Trace: 123");
    EXPECT_EQ(r.sample, "Sample: 256");
    EXPECT_EQ(r.pos, "Pos:   6.15 m");
    EXPECT_EQ(r.depth, "Depth: 200.00 ns");

    in.measuring = true;
    o.triggerSource = DisplayTriggerTime;
    o.depthScale = 1;
    o.metricUnits = 0;
    // While measuring, the trace field shows drawnTraces instead. The position and depth numbers
    // stay the same; only their units follow the trigger and depth options.
    r = Readout(in, o);
    EXPECT_EQ(r.trace, "Trace: 2500");
    EXPECT_EQ(r.pos, "Pos:   6.15 s");
    EXPECT_EQ(r.depth, "Depth: 200.00 ft");
    in.plotHeight = 0;
    // With no plot height no sample can be found, so the field carries only its label.
    EXPECT_EQ(Readout(in, o).sample, "Sample:");
}

// ---------------------------------------------------------------- drawing and scrolling

TEST(DrawPlan, AppendsUntilFullThenScrollsByTheOverflow)
{
    RadargramState s;
    s.redrawMode = AppendOnly;
    // 480 traces into a 500-column plot: no scroll, 480 painted at columns 0..479.
    AdvanceResult a = AdvanceDraw(s, true, 480, 500);
    EXPECT_EQ(a.newTraces, 480);
    EXPECT_EQ(a.scrolled, 0);
    PaintPlan p = PlanPaint(s, a.newTraces, 500, 480, false);
    EXPECT_EQ(p.columns, 480);
    EXPECT_EQ(p.paint, 480);
    EXPECT_EQ(p.firstColumn, 0);

    // 21 more: the 501st trace scrolls by one column and firstTrace becomes 1.
    a = AdvanceDraw(s, true, 501, 500);
    EXPECT_EQ(a.newTraces, 21);
    EXPECT_EQ(a.scrolled, 1);
    EXPECT_EQ(s.firstTrace, 1);
    // The 21 new traces are painted into the last columns, starting at 500 − 21 = 479.
    p = PlanPaint(s, a.newTraces, 500, 501, false);
    EXPECT_EQ(p.columns, 500);
    EXPECT_EQ(p.paint, 21);
    EXPECT_EQ(p.firstColumn, 479);
    EXPECT_FALSE(p.full);

    // Then every new trace scrolls by one.
    a = AdvanceDraw(s, true, 731, 500);
    // 731 − 501 = 230 columns scrolled, and firstTrace = 731 − 500 = 231.
    EXPECT_EQ(a.scrolled, 230);
    EXPECT_EQ(s.firstTrace, 231);
    // Nothing new: nothing to paint.
    a = AdvanceDraw(s, true, 731, 500);
    p = PlanPaint(s, a.newTraces, 500, 731, false);
    EXPECT_EQ(p.paint, 0);
}

TEST(DrawPlan, FullRedrawsAndReloads)
{
    RadargramState s; // starts in reload mode
    s.drawnTraces = 1000;
    // Stopped (false) in reload mode, the whole plot is repainted once. The mode then falls back
    // to AppendOnly, so the next call does not reload.
    AdvanceResult a = AdvanceDraw(s, false, 1000, 400);
    EXPECT_TRUE(a.reload);
    PaintPlan p = PlanPaint(s, a.newTraces, 400, 400, false);
    EXPECT_TRUE(p.full);
    EXPECT_EQ(p.columns, 400);
    EXPECT_EQ(p.paint, 400);
    EXPECT_EQ(s.redrawMode, AppendOnly);
    EXPECT_FALSE(AdvanceDraw(s, false, 1000, 400).reload);

    // Traces handed over after the stop do not cancel a pending reload.
    RadargramState idle;
    idle.newData = true;
    idle.drawnTraces = 900;
    // With 900 of 1000 drawn after the stop, it is still a reload, and drawnTraces catches up to
    // 1000.
    a = AdvanceDraw(idle, false, 1000, 400);
    EXPECT_TRUE(a.reload);
    EXPECT_EQ(idle.drawnTraces, 1000);

    // "Delete mean trace" in the list: new traces repaint every visible column.
    RadargramState m;
    m.redrawMode = AppendOnly;
    a = AdvanceDraw(m, true, 100, 400);
    // The last argument forces a full paint even though only new traces came.
    p = PlanPaint(m, a.newTraces, 400, 100, true);
    EXPECT_TRUE(p.full);
    a = AdvanceDraw(m, true, 130, 400);
    p = PlanPaint(m, a.newTraces, 400, 130, true);
    EXPECT_TRUE(p.full);
    EXPECT_EQ(p.paint, 130);

    // Fewer recent traces than the plot wants: only those are painted.
    RadargramState r;
    r.drawnTraces = 5000;
    r.firstTrace = 0;
    AdvanceDraw(r, false, 5000, 4000);
    // Only 3000 recent traces exist for a 4000-column plot, so the columns shrink to 3000.
    p = PlanPaint(r, 0, 4000, 3000, false);
    EXPECT_EQ(p.columns, 3000);

    // A channel with fewer traces than firstTrace paints nothing, never negative.
    RadargramState n;
    n.firstTrace = 500;
    n.drawnTraces = 200;
    p = PlanPaint(n, 0, 400, 200, false);
    EXPECT_EQ(p.columns, 0);
    EXPECT_EQ(p.paint, 0);
}

TEST(Scrolling, RangeAndStepsInTensOfTraces)
{
    // 2000 traces in a 500-column plot: positions 0..150, page 50.
    ScrollRange r = ScrollRangeFor(2000, 500, 30);
    EXPECT_EQ(r.page, 50);
    EXPECT_EQ(r.maximum, 150);
    EXPECT_EQ(r.position, 3);
    // With these numbers a line moves 5 positions and a page 25 (3 + 5 = 8, 3 + 25 = 28). Moves
    // below 0 or past the maximum are held at the ends, and thumb positions are held the same way.
    EXPECT_EQ(ScrollTo(r, ScrollAction::LineLeft, 500), 0) << "position 3, line left: 0";
    EXPECT_EQ(FirstTraceFor(0, 2000, 500), 0);
    EXPECT_EQ(ScrollTo(r, ScrollAction::LineRight, 500), 8);
    EXPECT_EQ(ScrollTo(r, ScrollAction::PageRight, 500), 28);
    EXPECT_EQ(ScrollTo(r, ScrollAction::PageLeft, 500), 0);
    EXPECT_EQ(ScrollTo(r, ScrollAction::Thumb, 500, 77), 77);
    EXPECT_EQ(ScrollTo(r, ScrollAction::Thumb, 500, 9999), 150);
    EXPECT_EQ(ScrollTo(r, ScrollAction::Thumb, 500, -4), 0);

    r = ScrollRangeFor(2000, 500, 1500);
    EXPECT_EQ(r.position, 150);
    EXPECT_EQ(ScrollTo(r, ScrollAction::LineRight, 500), 150) << "last position stays";
    // The last position still fills the plot.
    EXPECT_EQ(FirstTraceFor(150, 2000, 500) + 500, 2000);
    r = ScrollRangeFor(2005, 500, 0);
    // 1505 traces beyond one page make 150.5 positions, rounded up to 151. The last position
    // therefore starts at most at trace 1510 and still shows at least 495 traces.
    EXPECT_EQ(r.maximum, 151);
    EXPECT_GE(2005 - FirstTraceFor(r.maximum, 2005, 500), 495);

    // A profile shorter than the plot: one page, position 0, firstTrace 0.
    r = ScrollRangeFor(300, 500, 120);
    // 300 traces in 500 columns give maximum 0, and every position maps to firstTrace 0.
    EXPECT_EQ(r.maximum, 0);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(ScrollTo(r, ScrollAction::LineRight, 300), 0);
    EXPECT_EQ(FirstTraceFor(7, 300, 500), 0);
}

// ---------------------------------------------------------------- colour bar and files

TEST(ColorPalette, InterpolationBetweenNodes)
{
    CColorPalette bar;
    // Every cell starts at a colour that the interpolation must overwrite.
    for (int i = 0; i < 64; ++i)
        bar.SetColour(i, 0x00123456);
    bar.SetColour(0, 0);
    bar.SetColour(63, 0x0000ff); // red 255 in the colour-reference layout
    bar.ToggleNode(0);
    bar.ToggleNode(63);
    // Red goes from 0 to 255 over 63 cells, and the step 255 / 63 = 4.05 truncates to 4. Cell i
    // becomes 4 × i (cell 62 is 248), node 63 keeps 255, and the nodes are cleared afterwards.
    bar.Interpolate();
    EXPECT_EQ(bar.colour(32), 128u) << "4 × 32";
    EXPECT_EQ(bar.colour(62), 248u);
    EXPECT_EQ(bar.colour(1), 4u);
    EXPECT_EQ(bar.colour(63), 255u);
    EXPECT_FALSE(bar.anyNode());

    // Falling channels truncate toward zero too; cells outside the nodes keep theirs.
    CColorPalette b2;
    b2.SetColour(10, 0x00ff0000); // blue 255
    b2.SetColour(14, 0x00000000);
    b2.SetColour(5, 0x00abcdef);
    b2.ToggleNode(10);
    b2.ToggleNode(14);
    // Each interior cell adds the step to the one before it: 255 − 63 = 192, 192 − 63 = 129, 129 −
    // 63 = 66.
    b2.Interpolate();
    // Step −255 / 4 = −63 (toward zero; flooring would give −64).
    EXPECT_EQ(b2.colour(11), 0x00c00000u); // 192
    EXPECT_EQ(b2.colour(12), 0x00810000u); // 129
    EXPECT_EQ(b2.colour(13), 0x00420000u); // 66
    EXPECT_EQ(b2.colour(5), 0x00abcdefu);

    // A single node only loses its flag.
    CColorPalette one;
    const auto before = one.colours();
    one.ToggleNode(20);
    one.Interpolate();
    EXPECT_EQ(one.colours(), before);
    EXPECT_FALSE(one.node(20));
}

TEST(ColorPalette, CellsLabelsSelectionAndDefault)
{
    CColorPalette bar;
    bar.SetControlHeight(440);
    // At a control height of 440, each cell is 6 px tall and a 6 px label strip sits above cell 0.
    // So y 6 is cell 0, y 6 × 64 + 5 = 389 is cell 63, and y 390 is past the bar.
    EXPECT_EQ(bar.cellHeight(), 6);
    EXPECT_EQ(bar.CellAt(5), -1) << "the label strip above the first cell";
    EXPECT_EQ(bar.CellAt(6), 0);
    EXPECT_EQ(bar.CellAt(6 * 64 + 5), 63);
    EXPECT_EQ(bar.CellAt(6 * 65), -1);
    // y 66 lies in cell 10 (66 / 6 − 1). A right click selects that cell and turns its node on,
    // and AddNode then toggles the selected node back off.
    bar.RightClick(6 * 11);
    EXPECT_EQ(bar.selected(), 10);
    EXPECT_TRUE(bar.node(10));
    bar.AddNode();
    EXPECT_FALSE(bar.node(10));
    // A click in the label strip leaves no cell selected.
    bar.LeftClick(1);
    bar.AddNode(); // nothing selected: nothing toggled
    EXPECT_FALSE(bar.anyNode());

    DisplayPalette p = DisplayPalette::Default();
    struct Row {
        int gain, cell;
        const char* label;
    };
    // At gain 1 a cell spans 2048 amplitude units (cell 32 twice that, the
    // division truncating toward zero) and only cells 16 to 47 are reached.
    const Row rows[] = {{1, 0, ""},       {1, 12, ""},      {1, 16, "-32768"}, {1, 20, "-26623"},
                        {1, 32, "-2047"}, {1, 36, "+8192"}, {1, 44, "+24576"}, {1, 48, ""},
                        {1, 64, ""},      {4, 0, "-32768"}, {4, 4, "-14847"},  {4, 36, "+2048"},
                        {4, 64, "+32767"}, {40, 60, "+1434"}};
    // At gain 1, cell 20 needs sample / 2048 to truncate to −12, which first happens at −26623. At
    // gain 4, cell 4 needs sample × 4 / 2048 = −28, first reached at −14847. At gain 40, cell 60
    // needs sample × 40 ≥ 28 × 2048 = 57344, first reached at 1434. Cell 64 names the highest
    // sample of cell 63.
    for (const Row& r : rows) {
        p.gain = std::int16_t(r.gain);
        bar.SetFrom(p);
        EXPECT_EQ(bar.Label(r.cell), r.label) << "gain " << r.gain << " cell " << r.cell;
    }
}

// Each label names the sample where its cell's colour begins, by the very rule
// the radargram paints with; a cell no sample reaches has no label.
TEST(ColorPalette, LabelsFollowTheColourRuleAtEveryGain)
{
    CColorPalette bar;
    DisplayPalette p = DisplayPalette::Default();
    for (int gain = DisplayPalette::kMinGain; gain <= DisplayPalette::kMaxGain; ++gain) {
        p.gain = std::int16_t(gain);
        bar.SetFrom(p);
        // Tries every 16-bit sample to find the lowest one mapped to each cell, and separately the
        // highest one mapped to cell 63 for the label at the bar's last edge.
        std::array<int, 64> lowest;
        lowest.fill(INT_MAX);
        int highest63 = INT_MIN;
        for (int v = -32768; v <= 32767; ++v) {
            const int c = ColourIndex(std::int16_t(v), gain);
            lowest[std::size_t(c)] = std::min(lowest[std::size_t(c)], v);
            if (c == 63)
                highest63 = v;
        }
        // Labels are checked at every fourth cell boundary from 0 to 64. A cell still at INT_MAX
        // is never reached and must have no label.
        for (int i = 0; i <= 64; i += 4) {
            const std::optional<int> v = bar.LabelValue(i);
            const int want = i < 64 ? lowest[std::size_t(i)] : highest63;
            if (want == INT_MAX || want == INT_MIN) {
                EXPECT_FALSE(v) << "gain " << gain << " cell " << i;
                EXPECT_EQ(bar.Label(i), "");
                continue;
            }
            ASSERT_TRUE(v) << "gain " << gain << " cell " << i;
            EXPECT_EQ(*v, want) << "gain " << gain << " cell " << i;
            char text[16];
            std::snprintf(text, sizeof text, "%+d", want);
            // Zero prints without a sign, and other values carry + or −.
            EXPECT_EQ(bar.Label(i), want == 0 ? "0" : text);
        }
    }
}

TEST(ColorPalette, SelectionNodesAndDefault)
{
    CColorPalette bar;

    bar.SetColour(7, 0xffffff);
    bar.ToggleNode(3);
    bar.SetDefault();
    // SetDefault restores the grey ramp, cell i = i × 0x040404, so cell 7 is 0x1c1c1c.
    EXPECT_EQ(bar.colour(7), 7u * 0x040404u);
    EXPECT_TRUE(bar.node(3)) << "Default keeps the nodes";
}

TEST(ColorPalette, DisplayLayoutIsSwappedBothWays)
{
    DisplayPalette p = DisplayPalette::Default();
    p.colours[5] = 0x00112233; // red 0x11, blue 0x33
    p.gain = 7;
    CColorPalette bar;
    bar.SetFrom(p);
    // The bar keeps red in the low byte and the display palette keeps it in the high byte, so
    // 0x112233 becomes 0x332211. ToDisplay swaps the bytes back and attaches the gain it is given.
    EXPECT_EQ(bar.colour(5), 0x00332211u);
    const DisplayPalette back = bar.ToDisplay(p.gain);
    EXPECT_EQ(back, p);
}

TEST(PalFile, RoundTripAndByteLayout)
{
    delva::test::TempDir dir("pal");
    CColorPalette bar;
    for (int i = 0; i < 64; ++i)
        bar.SetColour(i, std::uint32_t(i * 3) | (std::uint32_t(255 - i) << 8) | (std::uint32_t(i * 2 + 1) << 16));
    const std::string path = (dir / "Mine.pal").string();
    ASSERT_TRUE(bar.Save(path));
    const std::string bytes = delva::test::readFileBytes(path);
    // 64 entries of 4 bytes each: entry 9 starts at byte 36 with red 27, green 246, blue 19 and a
    // zero fourth byte.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[4 * 9 + 0]), 27); // red
    EXPECT_EQ(static_cast<unsigned char>(bytes[4 * 9 + 1]), 246); // green
    EXPECT_EQ(static_cast<unsigned char>(bytes[4 * 9 + 2]), 19);  // blue
    EXPECT_EQ(static_cast<unsigned char>(bytes[4 * 9 + 3]), 0);

    CColorPalette other;
    ASSERT_TRUE(other.Load(path));
    EXPECT_EQ(other.colours(), bar.colours());
    // Loading leaves the gain alone: it is not in the file.
    DisplayPalette shown = DisplayPalette::Default();
    shown.gain = 12;
    CColorPalette viaDialog;
    viaDialog.SetFrom(shown);
    viaDialog.Load(path);
    EXPECT_EQ(viaDialog.ToDisplay(shown.gain).gain, 12);
}

TEST(PalFile, ShortMissingAndOddFiles)
{
    delva::test::TempDir dir("pal");
    CColorPalette bar;
    const auto grey = bar.colours();

    EXPECT_FALSE(bar.Load((dir / "missing.pal").string()));
    EXPECT_EQ(bar.colours(), grey);

    // Two whole entries and half of a third: only those bytes change.
    delva::test::writeFileBytes(dir / "short.pal", std::string("\x10\x20\x30\x00\x40\x50\x60\x00\xaa\xbb", 10));
    ASSERT_TRUE(bar.Load((dir / "short.pal").string()));
    EXPECT_EQ(bar.colour(0), 0x302010u);
    EXPECT_EQ(bar.colour(1), 0x605040u);
    // Entry 2 took red 0xaa and green 0xbb from the file, and its blue stays grey.
    EXPECT_EQ(bar.colour(2), (grey[2] & 0xff0000u) | 0xbbaau);
    EXPECT_EQ(bar.colour(3), grey[3]);

    // Empty file: nothing changes.
    CColorPalette e;
    delva::test::writeFileBytes(dir / "empty.pal", "");
    // An empty but readable file counts as loaded.
    EXPECT_TRUE(e.Load((dir / "empty.pal").string()));
    EXPECT_EQ(e.colours(), grey);

    // A longer file: only the first 256 bytes count; a set fourth byte is dropped.
    std::string big(300, '\xff');
    delva::test::writeFileBytes(dir / "big.pal", big);
    CColorPalette b;
    ASSERT_TRUE(b.Load((dir / "big.pal").string()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(b.colour(i), 0x00ffffffu);
    // The fourth byte of each entry is ignored, so colours read as 0x00ffffff, and ToPixels then
    // sets alpha to 0xff.
    EXPECT_EQ(ToPixels(b.ToDisplay(1))[0], 0xffffffffu);

    // A folder where the file should be.
    CColorPalette d;
    // A folder does not load and leaves the colours as they were. Save reports false when the
    // folders on its path do not exist.
    d.Load(dir.path().string());
    EXPECT_EQ(d.colours(), grey);
    EXPECT_FALSE(d.Save((dir / "no" / "such" / "x.pal").string()));
}

TEST(PalFile, ShippedPalettesLoad)
{
    for (const char* name : {"VidArazede.pal", "VeryGood.pal"}) {
        // Each shipped palette must be exactly one 256-byte table and must differ from the default
        // grey ramp.
        const auto path = std::filesystem::path(DELVA_SOURCE_DIR) / "resources" / "defaults" / name;
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        EXPECT_EQ(std::filesystem::file_size(path), 256u) << name;
        CColorPalette bar;
        ASSERT_TRUE(bar.Load(path.string()));
        EXPECT_NE(bar.colours(), CColorPalette().colours()) << name;
    }
}

// ---------------------------------------------------------------- data view options

TEST(DataViewOptions, FieldsAcceptedAndRefused)
{
    DisplayOptions cur;
    cur.triggerSource = DisplayTriggerTime;
    // From turns the numeric options into edit texts, giving zero level "0" and ground velocity
    // "100" for the defaults.
    DataViewOptions f = DataViewOptions::From(cur);
    EXPECT_EQ(f.zeroLevel, "0");
    EXPECT_EQ(f.groundVelocity, "100");
    f.metricUnits = 0;
    f.depthScale = 1;
    f.zeroLevel = " 25 ";
    f.groundVelocity = "0.1";
    // Apply parses the texts, trims surrounding spaces (" 25 " becomes 25) and returns no value on
    // any refusal.
    auto o = f.Apply(cur);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->metricUnits, 0);
    EXPECT_EQ(o->depthScale, 1);
    EXPECT_EQ(o->zeroLevel, 25);
    EXPECT_FLOAT_EQ(o->groundVelocity, 0.1f);
    EXPECT_EQ(o->triggerSource, DisplayTriggerTime) << "not the dialog's to change";

    struct {
        const char* zero;
        const char* velocity;
    } bad[] = {{"", "100"}, {"-1", "100"}, {"2048", "100"}, {"1.5", "100"}, {"12abc", "100"},
               {"0", "0"},  {"0", "-3"},   {"0", "301"},    {"0", "nan"},   {"0", ""},
               {"0", "1e999"}};
    // Refused zero levels are empty, negative, 2048, fractional or followed by letters. Refused
    // velocities are zero, negative, 301, nan, empty or overflowing. Each refusal also leaves a
    // Problem text.
    for (const auto& b : bad) {
        DataViewOptions x = f;
        x.zeroLevel = b.zero;
        x.groundVelocity = b.velocity;
        EXPECT_FALSE(x.Apply(cur)) << b.zero << " / " << b.velocity;
        EXPECT_FALSE(x.Problem().empty());
    }
}

} // namespace
