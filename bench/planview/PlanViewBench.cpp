// The plan view's costs. Live: one trace of each of 32 channels × 512 samples
// added to the mosaic (the budget is 5 % of a core at 1,200 such rows a
// second, 42 µs a row), beside a plain sum of the same samples. Recompute: a
// stored 32-channel profile sliced from its files, in bytes of trace files a
// second (the floor is 50 MB/s).
#include "ArrayGeometry.h"
#include "CProfileSet.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "PlanGeoref.h"
#include "ProfileSlicer.h"
#include "SliceMosaic.h"
#include "SurveySlice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kChannels = 32;
constexpr int kSamples = 512;
constexpr double kSampleNs = 0.1;

std::vector<std::int16_t> row()
{
    std::vector<std::int16_t> t(std::size_t(kChannels) * kSamples);
    std::uint32_t s = 1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        const int k = int(i % kSamples);
        t[i] = std::int16_t((k >= 20 && k < 24 ? 8000.0 : 0.0) + 300.0 * std::sin(k / 7.0) + double(s >> 24) - 128.0);
    }
    return t;
}

ArrayGeometry geometry()
{
    CSequenceTables tables;
    ChannelOrderTable order;
    order.setChannelCount(kChannels);
    for (int c = 0; c < kChannels; ++c)
        order.rows[std::size_t(c)] = {1, "T1R1", float((c - 15.5) * 0.0375), 0.0f, 1};
    return ArrayGeometry(tables, order, {}, kChannels);
}

void BM_PlainSum(benchmark::State& state)
{
    const auto t = row();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int16_t v : t)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}

// Rows of traces along a GPS-like track (a fix every 10 traces), each row
// placed and binned as the live mosaic does after every storing pass.
void BM_LiveRow(benchmark::State& state)
{
    const auto t = row();
    PlanCrs crs;
    crs.kind = PlanCrs::Kind::Local;
    std::vector<PositionRecord> fixes;
    const int traces = 1 << 20;
    for (int k = 1; k <= traces; k += 10) {
        PositionRecord r;
        r.traceNumber = k;
        r.north = k * 0.02;
        r.east = 0.3 * std::sin(k * 1e-4);
        r.fixQuality = 10;
        fixes.push_back(r);
    }
    ProfileSlicer slicer(PlanGeoref(fixes, {}, geometry(), crs, false, 0, {}), kChannels, kSamples, kSampleNs,
                         {5.0, 10.0, SliceMeasure::MeanAbsolute});
    SliceMosaic mosaic(0.05, 0.0375 / 2);
    int trace = 1;
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            slicer.addTraces(c, trace, t.data() + std::size_t(c) * kSamples, 1);
        if (++trace % 16 == 0) // a storing pass holds several rows
            slicer.flush(mosaic, false);
        if (trace >= traces) {
            state.SkipWithError("track too short");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["mosaic_MB"] = double(mosaic.bytes()) / 1e6;
}

void BM_Recompute(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("planview_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int traces = 2000;
    {
        CProfile templ(0, "", kSamples);
        templ.rd3Path = (dir / "B_001.rd3").string();
        templ.channels = kChannels;
        templ.frequencySteps = 1;
        templ.systemCalibration = kSampleNs / 1000.0;
        templ.triggerMode = 0;
        templ.interval = 0.02;
        ChannelOrderTable order;
        order.setChannelCount(kChannels);
        for (int c = 0; c < kChannels; ++c)
            order.rows[std::size_t(c)] = {1, "T1R1", float((c - 15.5) * 0.0375), 0.0f, 1};
        order.BuildChannelNames(kChannels);
        CProfileSet set;
        set.CreateChannels(templ, &order, nullptr);
        const auto t = row();
        for (auto& p : set.profiles) {
            for (int k = 0; k < traces; ++k)
                p->WriteTrace(t.data() + std::size_t(p->channelIndex) * kSamples);
            p->tracesStored = traces;
            p->WriteHeader(HeaderPerChannel);
        }
        set.CloseAll(false);
    }
    const std::vector<std::string> files {(dir / "B_001_A000.rd3").string()};
    for (auto _ : state) {
        const SurveySliceResult r = SliceSurvey(files, {5.0, 10.0, SliceMeasure::MeanAbsolute}, {}, {});
        benchmark::DoNotOptimize(r.traceValues);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(traces) * kChannels * kSamples * 2);
    fs::remove_all(dir);
}

} // namespace

BENCHMARK(BM_PlainSum)->MinTime(0.3);
BENCHMARK(BM_LiveRow)->MinTime(0.5);
BENCHMARK(BM_Recompute)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
