// Judging traces of 32 channels × 512 samples with TraceQc, beside a plain
// sum of the same samples (the least any pass over them costs). The live
// budget is 32 × 1,200 traces a second.
#include "TraceQc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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

void BM_PlainSum(benchmark::State& state)
{
    const auto t = traces();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int16_t v : t)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
}

void BM_TraceQc(benchmark::State& state)
{
    const auto t = traces();
    TraceQc qc({}, kChannels);
    for (auto _ : state)
        for (int ch = 0; ch < kChannels; ++ch)
            benchmark::DoNotOptimize(qc.addTrace(ch, t.data() + std::size_t(ch) * kSamples, kSamples));
    state.SetItemsProcessed(state.iterations() * kChannels);
}

} // namespace

BENCHMARK(BM_PlainSum)->MinTime(0.3);
BENCHMARK(BM_TraceQc)->MinTime(0.3);
BENCHMARK_MAIN();
