// FilterListApply on realistic blocks, each figure beside a memcpy of the
// same 16-bit block measured in the same run. Compare items_per_second (one
// item = one sample) of a filter with that of BM_Memcpy on the same shape.
#include "filters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Holds one test block: in has samples × traces values of normally distributed noise, out is the
// same size, and info describes the shape to the filter list. The fixed seed 42 gives every
// benchmark the same input, so the figures differ only by the work done.
struct Block {
    std::vector<int16_t> in, out;
    MeasureInfo info{};
    Block(int samples, int traces)
        : in(static_cast<std::size_t>(samples) * traces), out(in.size())
    {
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(0.0, 3000.0);
        for (auto& v : in)
            v = static_cast<int16_t>(std::clamp(noise(rng), -32768.0, 32767.0));
        info.samples = samples;
        info.traces = traces;
        info.frequency = 2000.0;
    }
};

// Writes the text to a unique temporary file and loads it into a new list. It returns null if the
// file cannot be made, the write is short or the load fails. The caller must pass any non-null
// result to FilterListDestroy.
HFILTERLIST ListFrom(const std::string& text)
{
    char path[] = "/tmp/filters-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return nullptr;
    const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    HFILTERLIST list = FilterListCreate();
    if (n != static_cast<ssize_t>(text.size()) || !FilterListLoad(list, path)) {
        FilterListDestroy(list);
        list = nullptr;
    }
    // The file is removed on both outcomes once the load has read it.
    unlink(path);
    return list;
}

void RunList(benchmark::State& state, const std::string& text)
{
    // range(0) is the sample count and range(1) the trace count, as set by SHAPES.
    Block b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    HFILTERLIST list = ListFrom(text);
    if (!list) {
        state.SkipWithError("list did not load");
        return;
    }
    for (auto _ : state) {
        FilterListApply(list, b.in.data(), b.out.data(), b.info);
        // These two calls stop the compiler from discarding the output writes as unused.
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    // Items are samples, so 512 × 1000 gives 512,000 items per iteration, the same count BM_Memcpy
    // reports for that shape.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.in.size()));
    FilterListDestroy(list);
}

void BM_Memcpy(benchmark::State& state)
{
    Block b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        std::memcpy(b.out.data(), b.in.data(), b.in.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.in.size()));
}

// Builds a FILTER:3 list with 32 GAIN lines carrying 1 to 32, followed by UPPER:33 and LOWER:1.
std::string CustomGain()
{
    std::string t = "FILTER:3\n";
    for (int k = 0; k < 32; ++k)
        t += "GAIN:" + std::to_string(1 + k) + "\n";
    return t + "UPPER:33\nLOWER:1\n";
}

const std::string kChain = "FILTER:1\nSTART:0\nEND:0\nFILTER:2\nSTART:40\nLINEAR:1\nEXPONENT:0.5\n"
                           "FILTER:11\nLOW:5\nHIGH:15\n";
} // namespace

// Appended to every registration, so each filter runs on the same two shapes as BM_Memcpy: 512 and
// 2048 samples by 1000 traces, reported in microseconds.
#define SHAPES ->Args({512, 1000})->Args({2048, 1000})->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_Memcpy) SHAPES;
BENCHMARK_CAPTURE(RunList, EmptyList, std::string()) SHAPES;
BENCHMARK_CAPTURE(RunList, Chain_DC_TimeGain_FIR, kChain) SHAPES;
BENCHMARK_CAPTURE(RunList, DC, std::string("FILTER:1\nSTART:0\nEND:0\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, TimeGain, std::string("FILTER:2\nSTART:40\nLINEAR:1\nEXPONENT:0.5\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, DeleteMean, std::string("FILTER:8\nFIRST:0\nLAST:0\nFILE:1\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, Average3, std::string("FILTER:4\nGRID:3\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, Average11, std::string("FILTER:4\nGRID:11\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, Median3, std::string("FILTER:5\nGRID:3\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, Median11, std::string("FILTER:5\nGRID:11\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, MovingAverage3, std::string("FILTER:6\nGRID:3\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, MovingAverage11, std::string("FILTER:6\nGRID:11\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, MovingMedian3, std::string("FILTER:7\nGRID:3\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, MovingMedian11, std::string("FILTER:7\nGRID:11\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, CustomGain, CustomGain()) SHAPES;
BENCHMARK_CAPTURE(RunList, AGC5, std::string("FILTER:10\nSCALE:5000\nWINDOW:5\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, AGC499, std::string("FILTER:10\nSCALE:5000\nWINDOW:499\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, Threshold, std::string("FILTER:12\nLEVEL:1000\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, FIR5, std::string("FILTER:11\nLOW:5\nHIGH:5\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, FIR499, std::string("FILTER:11\nLOW:5\nHIGH:499\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, TriangularFIR5, std::string("FILTER:14\nLOW:5\nHIGH:5\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, TriangularFIR499, std::string("FILTER:14\nLOW:5\nHIGH:499\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, HFIR5, std::string("FILTER:13\nLOW:5\nHIGH:5\nSTART:40\n")) SHAPES;
BENCHMARK_CAPTURE(RunList, HFIR499, std::string("FILTER:13\nLOW:5\nHIGH:499\nSTART:40\n")) SHAPES;

BENCHMARK_MAIN();
