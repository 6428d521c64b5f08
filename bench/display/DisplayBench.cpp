// Radargram drawing: appending one trace column while measuring (the view's
// own path: new-trace count, scroll, copy from the recent traces, colours into
// the column ring) beside the bare sample-to-colour conversion of that column;
// a full redraw of a 2000 × 600 plot beside a plain fill of an image that size.
#include "CProfileSet.h"

#include "CDELVA_View.h"
#include "DisplayPalette.h"
#include "RadargramScale.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr int kSamples = 512;
constexpr int kPlotW = 2000, kPlotH = 600;

CTrace sceneTrace(int t)
{
    CTrace tr(kSamples);
    std::mt19937 rng{unsigned(t)};
    std::normal_distribution<double> noise(0, 600);
    for (int s = 0; s < kSamples; ++s) {
        double v = noise(rng);
        if (s > 40 && s < 60)
            v += 20000 * std::sin((s - 40) * 0.3);
        tr.data()[s] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return tr;
}

// A view of a 2000 × 600 plot over one channel whose recent traces are full;
// no files: the storing pass is not what is measured.
struct LiveView {
    CProfileSet set;
    DisplayPalette palette = DisplayPalette::Default();
    bool measuring = true;
    CDELVA_View view{palette};

    LiveView()
    {
        set.profiles.push_back(std::make_unique<CProfile>(0, std::string(), kSamples));
        set.isOpen = true;
        set.samples = kSamples;
        CProfile& p = *set.profiles[0];
        for (int t = 0; t < kMaxRecentTraces; ++t)
            p.AppendRecent(sceneTrace(t));
        CDELVA_View::Sources src;
        src.profiles = &set;
        src.measuring = [this] { return measuring; };
        view.setSources(src);
        view.resize(kPlotW + 94, kPlotH + 97);
        view.redraw(2);
        p.tracesStored = kPlotW;
        view.newTraces();
        view.updatePlot();
    }
    CProfile& channel() { return *set.profiles[0]; }
};

void BM_BareColumnConversion(benchmark::State& state)
{
    const auto rowMap = BuildRowMap(kPlotH, kSamples);
    const PixelPalette px = ToPixels(DisplayPalette::Default());
    std::vector<CTrace> traces;
    for (int t = 0; t < 64; ++t)
        traces.push_back(sceneTrace(t));
    std::vector<std::uint32_t> column(kPlotH);
    int t = 0;
    for (auto _ : state) {
        PaintColumn(traces[std::size_t(t++ & 63)].data(), kSamples, rowMap.data(), kPlotH, px, 1, column.data(), 1);
        benchmark::DoNotOptimize(column.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareColumnConversion);

// One new trace per draw, the plot full: every draw scrolls by one column.
void BM_AppendColumn(benchmark::State& state)
{
    LiveView lv;
    for (auto _ : state) {
        ++lv.channel().tracesStored;
        lv.view.newTraces();
        lv.view.updatePlot();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendColumn);

// What one storing pass hands over at 1200 traces a second: 480 traces.
void BM_AppendStoringPass480(benchmark::State& state)
{
    LiveView lv;
    for (auto _ : state) {
        lv.channel().tracesStored += 480;
        lv.view.newTraces();
        lv.view.updatePlot();
    }
    state.SetItemsProcessed(state.iterations() * 480);
}
BENCHMARK(BM_AppendStoringPass480);

void BM_FullRedraw2000x600(benchmark::State& state)
{
    LiveView lv;
    lv.measuring = false;
    for (auto _ : state) {
        lv.view.redraw(1);
        lv.view.updatePlot();
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}
BENCHMARK(BM_FullRedraw2000x600);

void BM_PlainImageFill2000x600(benchmark::State& state)
{
    QImage img(kPlotW, kPlotH, QImage::Format_RGB32);
    std::uint32_t c = 0xff000000;
    for (auto _ : state) {
        img.fill(c++);
        benchmark::DoNotOptimize(img.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}
BENCHMARK(BM_PlainImageFill2000x600);

// The whole widget as the window shows it (image copy, axes, titles) with
// nothing new to draw: the cost every storing pass adds on top.
void BM_WidgetPaintNothingNew(benchmark::State& state)
{
    LiveView lv;
    QPixmap target(lv.view.size());
    for (auto _ : state)
        lv.view.render(&target);
}
BENCHMARK(BM_WidgetPaintNothingNew);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
