// The health strip's cost per trace at 32 channels × 512 samples and 1,200
// traces a second: the live health (SurveyHealth, which judges at most 400
// traces a second per channel with TraceQc) beside TraceQc judging every
// trace, and one refresh of the strip with 32 cells (four a second). The
// budget: 2 % of a core at 32 × 1,200 traces a second is 520 ns a trace,
// the refreshes included.
#include "HealthStrip.h"
#include "SurveyHealth.h"
#include "TraceQc.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kChannels = 32;
constexpr int kSamples = 512;

std::vector<std::int16_t> traces()
{
    std::vector<std::int16_t> t(std::size_t(kChannels) * kSamples);
    std::uint32_t s = 1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        t[i] = std::int16_t(3000.0 * std::sin(double(i % kSamples) / 7.0) + double(s >> 24) - 128.0);
    }
    return t;
}

void BM_TraceQcAlone(benchmark::State& state)
{
    const auto t = traces();
    TraceQc qc({}, kChannels);
    for (auto _ : state)
        for (int ch = 0; ch < kChannels; ++ch)
            benchmark::DoNotOptimize(qc.addTrace(ch, t.data() + std::size_t(ch) * kSamples, kSamples));
    state.SetItemsProcessed(state.iterations() * kChannels);
}

// Every channel's trace of one trigger, and a tick every 300 triggers (four a
// second at 1,200 traces a second).
void BM_SurveyHealth(benchmark::State& state)
{
    const auto t = traces();
    SurveyHealth h;
    h.reset(kChannels, 0.0);
    std::int64_t n = 0;
    // Long enough for the rate to be known (it sets how many are judged).
    for (; n < 3000; ++n) {
        for (int ch = 0; ch < kChannels; ++ch)
            h.addTrace(ch, t.data() + std::size_t(ch) * kSamples, kSamples, n, double(n) / 1200.0);
        if (n % 300 == 0)
            h.tick(double(n) / 1200.0);
    }
    for (auto _ : state) {
        const double now = double(n) / 1200.0;
        for (int ch = 0; ch < kChannels; ++ch)
            h.addTrace(ch, t.data() + std::size_t(ch) * kSamples, kSamples, n, now);
        if (++n % 300 == 0)
            h.tick(now);
    }
    benchmark::DoNotOptimize(h.alarmLog().size());
    state.SetItemsProcessed(state.iterations() * kChannels);
}

void BM_StripRefresh(benchmark::State& state)
{
    const auto t = traces();
    SurveyHealth h;
    h.reset(kChannels, 0.0);
    for (int k = 0; k < 2000; ++k)
        for (int ch = 0; ch < kChannels; ++ch)
            h.addTrace(ch, t.data() + std::size_t(ch) * kSamples, kSamples, k, k / 1200.0);
    h.tick(2.0);
    HealthStrip strip;
    strip.setHealth(&h);
    strip.setSoundEnabled(false);
    strip.resize(1600, 120);
    for (auto _ : state)
        strip.refresh();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_TraceQcAlone)->MinTime(0.3);
BENCHMARK(BM_SurveyHealth)->MinTime(0.3);
BENCHMARK(BM_StripRefresh)->MinTime(0.3);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
