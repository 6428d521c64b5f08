// Storing traces of 32 channels × 512 samples: through the trace ring and
// CProfile::WriteTrace (with and without the recent-trace copy the view needs),
// beside a plain write() loop of the same bytes to the same number of files.
#include "CProfile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 32;
constexpr int kSamples = 512;
// One run writes 32 × 4000 × 512 × 2 = 131,072,000 bytes.
constexpr int kTraces = 4000; // per channel and run: 128 MB a run

// Creates a unique temporary directory and removes it with its contents on destruction. The
// error_code overload means a failed removal does not throw.
struct Folder {
    fs::path path;
    Folder()
    {
        std::string t = (fs::temp_directory_path() / "delva-bench-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::vector<std::int16_t> incoming()
{
    std::vector<std::int16_t> t(kSamples);
    for (int i = 0; i < kSamples; ++i)
        t[i] = static_cast<std::int16_t>(i * 61);
    return t;
}

// File setup and teardown run with the timer paused, so only the 4000 rounds of pushing and
// storing are timed. keepRecent chooses StoreTrace on the whole slot, which also keeps the copy
// for the view, or WriteTrace on the raw samples alone.
void storeThroughRing(benchmark::State& state, bool keepRecent)
{
    const auto src = incoming();
    std::size_t recent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Folder dir;
        std::vector<std::unique_ptr<CProfile>> channels;
        for (int c = 0; c < kChannels; ++c) {
            channels.push_back(std::make_unique<CProfile>(0, "", kSamples));
            channels.back()->channelIndex = c;
            channels.back()->MakeChannelNames((dir.path / "Bench.rd3").string(), false);
            if (channels.back()->CreateDataFile() != 0)
                state.SkipWithError("cannot create the trace files");
        }
        state.ResumeTiming();
        for (int k = 0; k < kTraces; ++k) {
            for (auto& p : channels) {
                // Acquisition side: fill the head slot and push.
                p->buffer->headSlot().assignSamples(src.data());
                p->buffer->Push();
            }
            // Every channel is pushed before any is drained, so the acquisition and storing steps
            // stay apart. Each drain empties its ring down to Count() == 0.
            for (auto& p : channels) {
                // Storing side: write the tail slot, keep a copy, pop.
                CMeaBuf& b = *p->buffer;
                while (b.Count() > 0) {
                    const int r = keepRecent ? p->StoreTrace(b.tailSlot()) : p->WriteTrace(b.tailSlot().data());
                    if (r != 0)
                        state.SkipWithError("write failed");
                    b.Pop();
                }
            }
        }
        state.PauseTiming();
        // Read before clear(), because clearing destroys the profiles.
        recent = channels.front()->recentTraces.size();
        channels.clear();
        state.ResumeTiming();
    }
    // bytes = iterations × 131,072,000, the same count BM_PlainWrite reports, so the two
    // throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * kChannels * kTraces * kSamples * 2);
    state.counters["recent_per_channel"] = static_cast<double>(recent);
}

// The baseline writes the same bytes to the same number of files with bare write() calls, with no
// ring and no CProfile.
void BM_PlainWrite(benchmark::State& state)
{
    const auto src = incoming();
    for (auto _ : state) {
        state.PauseTiming();
        Folder dir;
        std::vector<int> fds;
        for (int c = 0; c < kChannels; ++c)
            fds.push_back(::open((dir.path / ("plain" + std::to_string(c))).c_str(),
                                 O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        state.ResumeTiming();
        for (int k = 0; k < kTraces; ++k)
            for (int fd : fds)
                if (::write(fd, src.data(), kSamples * 2) != kSamples * 2)
                    state.SkipWithError("write failed");
        state.PauseTiming();
        for (int fd : fds)
            ::close(fd);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kChannels * kTraces * kSamples * 2);
}

void BM_MeaBufWriteTrace(benchmark::State& state) { storeThroughRing(state, false); }
void BM_MeaBufWriteTraceRecent(benchmark::State& state) { storeThroughRing(state, true); }

} // namespace

// The plain-write baseline is registered both first and last, so it is measured before and after
// the ring variants in the same run. Every benchmark runs exactly 8 iterations.
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_MeaBufWriteTrace)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_MeaBufWriteTraceRecent)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(8);

BENCHMARK_MAIN();
