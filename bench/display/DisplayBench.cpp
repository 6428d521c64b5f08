// Radargram drawing: appending one trace column while measuring (the view's
// own path: new-trace count, scroll, copy from the recent traces, colours into
// the column ring) beside the bare sample-to-colour conversion of that column;
// a full redraw of a 2000 × 600 plot beside a plain fill of an image that size;
// one scroll step through a stored 32-channel profile while idle.
#include "CProfileSet.h"

#include "CDELVA_View.h"
#include "DisplayPalette.h"
#include "RadargramScale.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QScrollBar>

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


// A stored profile of 32 channels × 2048 samples, 1600 traces each (210 MB
// on disk), shown in a plot 1350 columns wide; one line step of the
// scroll bar (50 traces) and the paint that follows, right until the end and
// back.
struct StoredProfile {
    static constexpr int kChannels = 32, kStoredSamples = 2048, kTraces = 1600, kWidth = 1350;
    fs::path folder;
    CProfileSet set;
    DisplayPalette palette = DisplayPalette::Default();
    CDELVA_View view{palette};
    bool ok = false;

    StoredProfile()
    {
        folder = fs::temp_directory_path() / ("delva-scroll-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        CProfile templ(0, std::string(), kStoredSamples);
        templ.rd3Path = (folder / "Scroll.rd3").string();
        templ.channels = kChannels;
        templ.interval = 0.02;
        if (set.CreateChannels(templ, nullptr, nullptr) != 0)
            return;
        std::vector<CTrace> batch;
        for (int t = 0; t < 100; ++t) {
            CTrace tr(kStoredSamples);
            for (int s = 0; s < kStoredSamples; ++s)
                tr.data()[s] = std::int16_t((s * 37 + t * 101) % 20000 - 10000);
            batch.push_back(tr);
        }
        for (auto& p : set.profiles) {
            for (int done = 0; done < kTraces; done += int(batch.size()))
                if (p->StoreTraces(batch.data(), int(batch.size())) != int(batch.size()))
                    return;
            p->WriteHeader(HeaderPerChannel);
        }
        set.CloseAll(false);
        if (set.OpenExisting(templ.rd3Path.substr(0, templ.rd3Path.size() - 4) + "_A000.rd3") != 0)
            return;
        CDELVA_View::Sources src;
        src.profiles = &set;
        src.measuring = [] { return false; };
        view.setSources(src);
        view.resize(kWidth + 94, 600 + 97);
        view.redraw(2);
        view.updatePlot();
        ok = true;
    }
    ~StoredProfile()
    {
        set.CloseAll(false);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void BM_IdleScrollStep32x2048(benchmark::State& state)
{
    StoredProfile sp;
    if (!sp.ok) {
        state.SkipWithError("could not write the profile");
        return;
    }
    QScrollBar* bar = sp.view.scrollBar();
    int direction = QAbstractSlider::SliderSingleStepAdd;
    for (auto _ : state) {
        if (bar->value() == bar->maximum())
            direction = QAbstractSlider::SliderSingleStepSub;
        else if (bar->value() == 0)
            direction = QAbstractSlider::SliderSingleStepAdd;
        bar->triggerAction(QAbstractSlider::SliderAction(direction));
        sp.view.updatePlot();
    }
}
BENCHMARK(BM_IdleScrollStep32x2048)->Unit(benchmark::kMillisecond);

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
