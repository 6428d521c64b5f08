// Receive path: simulated unit -> frames -> receive thread -> sample ring ->
// reader, at a given trace rate of 32 channels x 512 samples. Each run streams
// for one second and reports the traces lost. Over the in-process pair and,
// as root, over a veth pair with kaldor-sim as a separate process, beside a
// bare pcap_next_ex loop that only counts the same frames.
#include "ByteOrder.h"
#include "DataMessage.h"
#include "InProcessDevice.h"
#include "KV_Ethernet.h"
#include "PcapDevice.h"
#include "SimulatorAdapterProvider.h"
#include "VethPair.h"

#include <benchmark/benchmark.h>
#include <pcap/pcap.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 32;
constexpr int kSamples = 512;
constexpr double kCountsPerMetre = 1000.0;
constexpr double kStreamSeconds = 1.0;

// Uploads 32 channels and starts the wheel trigger at one count per trace.
bool startStream(KV_Ethernet& link)
{
    if (link.Command(kv::CmdChannelCounts, 0, 1, 0, 0) != 0 || link.Command(kv::CmdSequence, 0, 0, 0) != 0 ||
        link.Command(kv::CmdTransmitter, 0, 0) != 0)
        return false;
    for (int r = 0; r < kChannels; ++r)
        if (link.Command(kv::CmdReceiver, std::uint16_t(r), std::uint32_t(r)) != 0)
            return false;
    ParameterSet s;
    s.samples = kSamples;
    s.stacks = 1;
    s.frequencySteps = 10;
    s.signalPosition = 5120;
    return link.Configure(s, false) == 0 && link.SetTrigger('W') == 0 && link.SetCountsPerTrace(1) == 0 &&
           link.SetModes(false, false) == 0 && link.SetDirection(1) == 0 && link.StartAcquisition() == 0;
}

struct Drained {
    std::uint64_t traces = 0;
    std::uint32_t lastCounter = 0;
};

// The acquisition thread's part: empties the ring until told to stop.
Drained drain(KV_Ethernet& link, const std::atomic<bool>& stop)
{
    Drained d;
    DataMessage m;
    m.body.reserve(4096);
    while (!stop.load(std::memory_order_relaxed)) {
        if (takeMessage(link.ring(), m) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (m.tag == kv::kTagTrace)
            ++d.traces;
        else if (m.tag == kv::kTagCounter)
            d.lastCounter = m.value32();
    }
    for (; takeMessage(link.ring(), m) == 0;)
        if (m.tag == kv::kTagTrace)
            ++d.traces;
        else if (m.tag == kv::kTagCounter)
            d.lastCounter = m.value32();
    return d;
}

// Streams for a second and reports what arrived against what the unit fired.
void measure(benchmark::State& state, KV_Ethernet& link)
{
    std::atomic<bool> stop{false};
    Drained d;
    std::thread reader([&] { d = drain(link, stop); });
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kStreamSeconds));
    link.StopAcquisition(); // its reply also completes the last message
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    reader.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    // Each trigger carries its own counter; the last one tells how many fired.
    const double expected = double(d.lastCounter) * kChannels;
    const double lost = expected > double(d.traces) ? expected - double(d.traces) : 0.0;
    state.SetIterationTime(secs);
    state.counters["traces_per_s_per_channel"] = double(d.traces) / kChannels / secs;
    state.counters["MB_per_s"] = double(d.traces) * kSamples * 2 / secs / 1e6;
    state.counters["traces_lost"] = lost;
    state.counters["sequence_gaps"] = double(link.receiveCounters().sequenceGaps);
    state.counters["lost_fragments"] = double(link.receiveCounters().lostFragments);
}

void BM_ReceivePath_InProcess(benchmark::State& state)
{
    const double rate = double(state.range(0)); // traces per second per channel
    SimulatorOptions o;
    o.wheelSpeed = rate / kCountsPerMetre;
    o.countsPerMetre = kCountsPerMetre;
    for (auto _ : state) {
        SimulatorAdapterProvider provider(nullptr, o);
        KV_Ethernet link;
        link.setAdapterProvider(&provider);
        if (!link.Connect(true) || !startStream(link)) {
            state.SkipWithError("the simulator did not answer");
            return;
        }
        measure(state, link);
    }
}

void BM_ReceivePath_Veth(benchmark::State& state)
{
    const double rate = double(state.range(0));
    VethPair fresh; // a pair of its own for each rate: the simulator restarts
    if (!fresh.unavailable().empty())
        return state.SkipWithError(fresh.unavailable().c_str());
    if (!fresh.startSimulator("--channels 32 --counts-per-metre 1000 --wheel-speed " + std::to_string(rate / 1000.0)))
        return state.SkipWithError("kaldor-sim did not start");
    for (auto _ : state) {
        PcapAdapterProvider pcap;
        KV_Ethernet link;
        const auto list = pcap.listAdapters().adapters;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == fresh.hostInterface())
                link.setIfaceIndex(int(i));
        link.setAdapterProvider(&pcap);
        bool up = false;
        for (int i = 0; i < 25 && !up; ++i)
            up = link.Connect(i == 0) == 1;
        if (!up || !startStream(link))
            return state.SkipWithError("kaldor-sim did not answer");
        measure(state, link);
    }
}

// The same traffic counted by a bare pcap_next_ex loop: the capture layer alone.
void BM_BarePcapLoop_Veth(benchmark::State& state)
{
    const double rate = double(state.range(0));
    VethPair fresh;
    if (!fresh.unavailable().empty())
        return state.SkipWithError(fresh.unavailable().c_str());
    if (!fresh.startSimulator("--channels 32 --counts-per-metre 1000 --wheel-speed " + std::to_string(rate / 1000.0)))
        return state.SkipWithError("kaldor-sim did not start");
    for (auto _ : state) {
        // The link only sets the unit going; the bare loop does the counting.
        PcapAdapterProvider pcap;
        KV_Ethernet link;
        const auto list = pcap.listAdapters().adapters;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == fresh.hostInterface())
                link.setIfaceIndex(int(i));
        link.setAdapterProvider(&pcap);
        bool up = false;
        for (int i = 0; i < 25 && !up; ++i)
            up = link.Connect(i == 0) == 1;
        if (!up)
            return state.SkipWithError("kaldor-sim did not answer");
        std::string err;
        auto bare = PcapDevice::open(fresh.hostInterface(), link.adapterAddress(), err);
        if (!bare)
            return state.SkipWithError(err.c_str());
        if (!startStream(link))
            return state.SkipWithError("kaldor-sim did not answer");
        const auto t0 = Clock::now();
        std::uint64_t frames = 0, traceFrames = 0, lastCounter = 0;
        while (Clock::now() - t0 < std::chrono::duration<double>(kStreamSeconds)) {
            pcap_pkthdr* h;
            const u_char* d;
            if (pcap_next_ex(bare->handle(), &h, &d) != 1)
                continue;
            ++frames;
            if (h->caplen > 24 && d[16] == kv::FrameData) {
                if (d[22] == kv::kTagTrace)
                    ++traceFrames;
                else if (d[22] == kv::kTagCounter)
                    lastCounter = kv::be32(d + 24);
            }
        }
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        link.StopAcquisition();
        state.SetIterationTime(secs);
        state.counters["frames_per_s"] = double(frames) / secs;
        state.counters["traces_per_s_per_channel"] = double(traceFrames) / kChannels / secs;
        state.counters["MB_per_s"] = double(traceFrames) * kSamples * 2 / secs / 1e6;
        state.counters["last_counter"] = double(lastCounter);
        state.counters["traces_lost"] =
            // The last trigger's traces may still be on the way when the loop stops.
            lastCounter > 1 && double(lastCounter - 1) * kChannels > double(traceFrames) ? double(lastCounter - 1) * kChannels - double(traceFrames) : 0;
    }
}

void rates(benchmark::internal::Benchmark* b)
{
    for (int r : {300, 600, 1200, 2400, 3600, 4800})
        b->Arg(r);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReceivePath_InProcess)->Apply(rates);
BENCHMARK(BM_BarePcapLoop_Veth)->Apply(rates);
BENCHMARK(BM_ReceivePath_Veth)->Apply(rates);

} // namespace

BENCHMARK_MAIN();
