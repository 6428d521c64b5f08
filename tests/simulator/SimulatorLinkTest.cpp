// The link against the built-in simulator, end to end in one process.
#include "CSequenceTables.h"
#include "CommandFrame.h"
#include "InProcessDevice.h"
#include "SimLink.h"
#include "SimulatorControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

namespace {

using namespace std::chrono_literals;

// Builds the four acquisition parameters the tests vary; stacks defaults to 4.
ParameterSet set(std::uint16_t samples, std::uint16_t steps, std::uint16_t sigPos, std::uint16_t stacks = 4)
{
    ParameterSet s;
    s.samples = samples;
    s.frequencySteps = steps;
    s.signalPosition = sigPos;
    s.stacks = stacks;
    return s;
}

// A loaded test machine can take longer than the unit's 100 ms to schedule the
// simulator's thread; the budget itself is tested against a scripted unit.
constexpr int kPatientPolls = 400;

// Fires one single trace and keys the trace bodies by channel index; a later trace for the same
// channel replaces an earlier one. The drain happens after SingleTrace returns, so it sees what
// that call received.
std::map<int, std::vector<std::int16_t>> singleTrace(SimLink& s, int stacks = 4, int channels = 8)
{
    std::map<int, std::vector<std::int16_t>> out;
    EXPECT_EQ(s.link.SingleTrace(stacks, channels), 0);
    for (const auto& m : s.drain())
        if (m.tag == kv::kTagTrace)
            out[m.index] = std::vector<std::int16_t>(m.body.begin(), m.body.end());
    return out;
}

TEST(SimulatorLink, ConnectLearnsTheUnitAndReadsItsValues)
{
    SimulatorOptions o;
    // A chosen firmware word and time base, which the unit must report back unchanged.
    o.firmware = 0x10010300;
    o.timeBase = 2e-5;
    SimLink s(o);
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    EXPECT_EQ(s.link.unitAddress(), o.address);
    EXPECT_EQ(s.link.adapterList(), (std::vector<std::string>{"Built-in control unit simulator"}));
    std::uint32_t fw = 0;
    ASSERT_EQ(s.link.ReadFirmwareVersion(fw), 0);
    EXPECT_EQ(fw, 0x10010300u);
    EXPECT_EQ(s.link.queryTimeBase(), std::optional<double>(2e-5));
    ASSERT_EQ(s.link.SendRepRate(), 0);
    EXPECT_EQ(s.sim().state().repRate, 208u);
    ASSERT_EQ(s.link.PanelLamps(0x0B00, 0x0200, 1), 0);
    // The simulator records the first lamp argument as its lamp mask.
    EXPECT_EQ(s.sim().state().lampMask, 0x0B00u);
    EXPECT_EQ(s.sim().state().host, s.link.adapterAddress());
}

TEST(SimulatorLink, ConfigurationAndChannelUploadReachTheUnit)
{
    SimLink s;
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    // 16 stacks reach the unit as stacksLog2 4, because 2^4 = 16.
    ASSERT_EQ(s.link.Configure(set(256, 8, 3000, 16), false), 0);
    auto st = s.sim().state();
    EXPECT_EQ(st.samples, 256);
    EXPECT_EQ(st.frequencySteps, 8);
    EXPECT_EQ(st.signalPosition, 3000);
    EXPECT_EQ(st.stacksLog2, 4);

    CSequenceTables tables;
    // Table 1 has three entries, the empty slot among them, and table 2 has one; tableEntries
    // counts them as 3 and 1.
    tables.table(1) = {CSequence(2, {1, 3}), CSequence::emptySlot(), CSequence(5, {4})};
    tables.table(2) = {CSequence(7, {8})};
    // Four slots, each mapped to an output channel; the simulator keeps the map as its channel
    // list.
    const std::vector<int> slotMap = {3, 0, 2, 1};
    ASSERT_EQ(tables.SendToControlUnit(s.link, slotMap), 0);
    st = s.sim().state();
    EXPECT_EQ(st.tableEntries[0], 3);
    EXPECT_EQ(st.tableEntries[1], 1);
    // Four slots come from the pairs (2,1), (2,3), (5,4) and (7,8): each receiver gets its own
    // slot, and the empty slot adds none.
    ASSERT_EQ(st.slotTable.size(), 4u);
    EXPECT_EQ(st.slotTable[0].transmitter, 2);
    EXPECT_EQ(st.slotTable[1].receiver, 3);
    EXPECT_EQ(st.slotTable[3].table, 1);
    EXPECT_EQ(s.sim().channels(), slotMap);

    // Each slot's trace carries the output channel the map gave it.
    auto traces = singleTrace(s, 16, 4);
    ASSERT_EQ(traces.size(), 4u);
    for (const auto& [ch, t] : traces)
        EXPECT_EQ(t.size(), 256u) << ch;
}

TEST(SimulatorLink, SingleTraceOfMultiFragmentTracesIsComplete)
{
    SimLink s;
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    ASSERT_EQ(s.link.Configure(set(2048, 4, 20000, 2), false), 0); // 4100-byte messages: 3 fragments
    auto traces = singleTrace(s, 2, 8);
    ASSERT_EQ(traces.size(), 8u);
    for (const auto& [ch, t] : traces)
        EXPECT_EQ(t.size(), 2048u);
    // Three fragments per trace over eight channels, and none may be reported lost.
    EXPECT_EQ(s.link.receiveCounters().lostFragments, 0u);
}

TEST(SimulatorLink, TimeTriggerStreamsCountersTracesAndWorkload)
{
    SimLink s;
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    ASSERT_EQ(s.link.Configure(set(128, 10, 5000, 1), false), 0);
    ASSERT_EQ(s.link.SetTrigger('T'), 0);
    ASSERT_EQ(s.link.SetCountsPerTrace(10), 0); // a trace every 10/1024 s
    ASSERT_EQ(s.link.StartAcquisition(), 0);
    // Collects until six time-counter messages have arrived, with traces and workload messages in
    // between.
    auto msgs = s.collect([](const auto& v) { return countTag(v, kv::kTagTimeCounter) >= 6; });
    ASSERT_EQ(s.link.StopAcquisition(), 0);
    std::vector<std::uint32_t> times;
    std::map<int, int> perChannel;
    for (const auto& m : msgs) {
        if (m.tag == kv::kTagTimeCounter)
            times.push_back(m.value32());
        if (m.tag == kv::kTagTrace) {
            ++perChannel[m.index];
            EXPECT_EQ(m.body.size(), 128u);
        }
    }
    ASSERT_GE(times.size(), 6u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // Six counters at 10 counts each span 5 × 10 = 50 counts; the bound allows 10 less.
    EXPECT_GE(times.back() - times.front(), 5u * 10u - 10u);
    EXPECT_EQ(perChannel.size(), 8u);
    EXPECT_GE(countTag(msgs, kv::kTagWorkload), 5);
    // Distance-counter messages must not appear under the time trigger.
    EXPECT_EQ(countTag(msgs, kv::kTagCounter), 0);
}

TEST(SimulatorLink, DistanceTriggerFollowsTheWheelAndMissedTracesMode)
{
    SimulatorOptions o;
    // 2 m/s at 500 counts/m is 1000 counts/s; at 20 counts per trace that gives 50 traces/s on 2
    // channels.
    o.wheelSpeed = 2.0;
    o.countsPerMetre = 500;
    o.defaultChannels = 2;
    SimLink s(o);
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    ASSERT_EQ(s.link.Configure(set(64, 10, 5000, 1), false), 0);
    ASSERT_EQ(s.link.SetTrigger('W'), 0);
    ASSERT_EQ(s.link.SetCountsPerTrace(20), 0); // 50 traces/s
    // The second flag is the missed-traces mode under test; the first is the bidirectional flag
    // used by the backward-wheel test.
    ASSERT_EQ(s.link.SetModes(false, true), 0);
    ASSERT_EQ(s.link.SetDirection(1), 0);
    ASSERT_EQ(s.link.StartAcquisition(), 0);
    // The workload message ends each trigger's group.
    auto msgs = s.collect([](const auto& v) { return countTag(v, kv::kTagWorkload) >= 4; });
    ASSERT_EQ(s.link.StopAcquisition(), 0);
    std::vector<std::uint32_t> counts;
    for (const auto& m : msgs)
        if (m.tag == kv::kTagCounter) {
            // Counter messages carry index 16, the same counter that ReadCounter(16) reads below.
            EXPECT_EQ(m.index, 16);
            counts.push_back(m.value32());
        }
    ASSERT_GE(counts.size(), 4u);
    // Each trigger fires on a multiple of 20 counts: 20, 40, 60 and so on.
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], 20 * (i + 1)) << i;
    // Trace-number messages from the second trigger on, length 10.
    EXPECT_EQ(countTag(msgs, kv::kTagTraceNumber), int(counts.size()) - 1);
    for (const auto& m : msgs)
        if (m.tag == kv::kTagTraceNumber) {
            EXPECT_EQ(m.length, 10);
        }
    std::uint32_t c = 0;
    ASSERT_EQ(s.link.ReadCounter(16, c), 0);
    // The counter keeps running until the stop, so it can only be at or past the last count
    // reported.
    EXPECT_GE(c, counts.back());
}

TEST(SimulatorLink, WheelGoingBackwardsFiresNothingUnlessBidirectional)
{
    SimulatorOptions o;
    // The wheel runs backwards at 3 m/s; without bidirectional mode, 150 ms of acquiring must
    // yield no traces.
    o.wheelSpeed = -3.0;
    o.defaultChannels = 1;
    SimLink s(o);
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    ASSERT_EQ(s.link.Configure(set(32, 10, 5000, 1), false), 0);
    ASSERT_EQ(s.link.SetTrigger('W'), 0);
    ASSERT_EQ(s.link.SetCountsPerTrace(30), 0);
    ASSERT_EQ(s.link.StartAcquisition(), 0);
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(s.link.StopAcquisition(), 0);
    EXPECT_EQ(countTag(s.drain(), kv::kTagTrace), 0);

    // The first flag turns on bidirectional mode, and the same backward wheel now fires triggers.
    ASSERT_EQ(s.link.SetModes(true, false), 0);
    ASSERT_EQ(s.link.StartAcquisition(), 0);
    auto msgs = s.collect([](const auto& v) { return countTag(v, kv::kTagTrace) >= 3; });
    ASSERT_EQ(s.link.StopAcquisition(), 0);
    EXPECT_GE(countTag(msgs, kv::kTagTrace), 3);
}

TEST(SimulatorLink, FaultsReachTheLinkAsTheyWould)
{
    SimLink s;
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    ASSERT_EQ(s.link.Configure(set(2048, 4, 20000, 1), false), 0);

    // A lost fragment costs exactly the trace it belonged to.
    s.sim().inject(SimFault::LoseFragment, 1);
    // One injected fault drops one of the eight traces.
    EXPECT_EQ(singleTrace(s, 1, 8).size(), 7u);
    EXPECT_GE(s.link.receiveCounters().lostFragments, 1u);
    // Reordered fragments: the trace goes, the rest stays.
    s.sim().inject(SimFault::ReorderFragments, 1);
    EXPECT_EQ(singleTrace(s, 1, 8).size(), 7u);
    // A repeated last fragment costs nothing.
    s.sim().inject(SimFault::RepeatFragment, 1);
    EXPECT_EQ(singleTrace(s, 1, 8).size(), 8u);
    // A short trace arrives one sample short.
    s.sim().inject(SimFault::ShortTrace, 1);
    auto t = singleTrace(s, 1, 8);
    ASSERT_EQ(t.size(), 8u);
    // The map is ordered by channel, so the lowest channel took the single short-trace fault and
    // the next one is whole.
    EXPECT_EQ(t.begin()->second.size(), 2047u);
    EXPECT_EQ(std::next(t.begin())->second.size(), 2048u);

    // The three injected values come back as word3 7, module 3 and word2 212. The loop waits up to
    // 100 × 5 ms until TakeStatus stops returning 0.
    s.sim().inject(SimFault::ModuleError, 7, 3, 212);
    for (int i = 0; i < 100 && s.link.TakeStatus() == 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s.link.lastStatus().module, 3);
    EXPECT_EQ(s.link.lastStatus().word2, 212);
    EXPECT_EQ(s.link.lastStatus().word3, 7);

    // While silent, a link check gets no reply and a reconnect returns 0; once speaking again, a
    // reconnect returns 1.
    s.sim().setSilent(true);
    EXPECT_EQ(s.link.LinkCheck(), KV_Ethernet::CmdNoReply);
    EXPECT_EQ(s.link.Connect(false), 0);
    s.sim().setSilent(false);
    EXPECT_EQ(s.link.Connect(false), 1);
}

TEST(SimulatorLink, PanelButtonsViaFlagsAndStream)
{
    SimLink s;
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    std::uint16_t f = 0;
    ASSERT_EQ(s.link.ReadPanelFlags(f), 0);
    // 0x0003 at rest; the start press adds 0x1000 on the next read only.
    EXPECT_EQ(f, 0x0003);
    s.sim().pressStart();
    ASSERT_EQ(s.link.ReadPanelFlags(f), 0);
    EXPECT_EQ(f, 0x1003);
    ASSERT_EQ(s.link.ReadPanelFlags(f), 0);
    EXPECT_EQ(f, 0x0003); // a press is reported once

    ASSERT_EQ(s.link.SetTrigger('T'), 0);
    ASSERT_EQ(s.link.SetCountsPerTrace(20), 0);
    ASSERT_EQ(s.link.StartAcquisition(), 0);
    s.sim().pressMarker();
    // Stops once a panel message has arrived among more than 30 messages.
    auto msgs = s.collect([](const auto& v) { return countTag(v, kv::kTagPanel) >= 1 && v.size() > 30; });
    s.link.StopAcquisition();
    auto it = std::find_if(msgs.begin(), msgs.end(), [](const auto& m) { return m.tag == kv::kTagPanel; });
    ASSERT_NE(it, msgs.end());
    ASSERT_EQ(it->body.size(), 1u);
    EXPECT_EQ(it->body[0], 0x2000);
}

// Every line answers "ok" or an error, and the ones that are accepted must
// reach the unit: the checks after the table look at what it does.
TEST(SimulatorControl, LinesDriveTheUnit)
{
    SimLink s;
    s.link.pollBudget = kPatientPolls;
    ASSERT_EQ(s.link.Connect(true), 1);
    SimulatorControl c(s.sim());
    // Each line with whether it must be accepted; the empty line is accepted.
    struct Row {
        const char* line;
        bool ok;
    };
    const Row rows[] = {{"press start", true},   {"wheel fast", false},     {"fault lose 2", true},
                        {"fault module 1 12 5", true}, {"fault bogus", false},
                        {"firmware 0x10020000", true}, {"firmware nope", false}, {"timebase 3e-5", true},
                        {"fly", false},          {"", true}};
    for (const Row& r : rows) {
        std::string answer;
        // apply returns true for every line here, rejected ones included; only "quit" returns
        // false.
        EXPECT_TRUE(c.apply(r.line, answer));
        // A line counts as accepted when its answer does not begin with "error".
        EXPECT_EQ(answer.rfind("error", 0) != 0, r.ok) << r.line << " -> " << answer;
    }

    std::uint16_t flags = 0;
    ASSERT_EQ(s.link.ReadPanelFlags(flags), 0);
    EXPECT_EQ(flags, 0x1003); // the start button on top of "panel ready"
    std::uint32_t fw = 0;
    ASSERT_EQ(s.link.ReadFirmwareVersion(fw), 0);
    EXPECT_EQ(fw, 0x10020000u);
    EXPECT_EQ(s.link.queryTimeBase(), std::optional<double>(3e-5));
    // The module report went out at once.
    bool gotStatus = false;
    // Up to 400 × 5 ms, which is 2 s, until TakeStatus returns 1.
    for (int i = 0; i < 400 && !(gotStatus = s.link.TakeStatus() == 1); ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(gotStatus);
    EXPECT_EQ(s.link.lastStatus().module, 1);
    EXPECT_EQ(s.link.lastStatus().word2, 12);
    EXPECT_EQ(s.link.lastStatus().word3, 5);
    // Two traces lost (one frame each at 512 samples), then all eight again.
    auto first = singleTrace(s);
    EXPECT_EQ(first.size(), 6u);
    // "fault lose 2" takes the first two channels' traces; the following single trace is whole
    // again.
    EXPECT_EQ(first.count(0) + first.count(1), 0u);
    EXPECT_EQ(singleTrace(s).size(), 8u);

    std::string answer;
    EXPECT_TRUE(c.apply("silent on", answer));
    // The default budget keeps the silent check from waiting 400 polls; the patient budget comes
    // back before the unit must answer.
    s.link.pollBudget = KV_Ethernet::kDefaultPollBudget;
    EXPECT_EQ(s.link.LinkCheck(), KV_Ethernet::CmdNoReply);
    EXPECT_TRUE(c.apply("silent off", answer));
    s.link.pollBudget = kPatientPolls;
    EXPECT_EQ(s.link.LinkCheck(), 0);

    EXPECT_TRUE(c.apply("status", answer));
    EXPECT_NE(answer.find("acquiring=0"), std::string::npos) << answer;
    // "quit" is the one line that returns false.
    EXPECT_FALSE(c.apply("quit", answer));
}

// Builds a raw command frame sent to the broadcast address from the simulator's host address, with
// a code and two parameters, for handing straight to handleFrame.
std::vector<std::uint8_t> commandBytes(int code, std::uint16_t p0 = 0, std::uint32_t p1 = 0)
{
    CommandFrame f;
    f.setDestination(kv::kBroadcast);
    f.setSource(SimulatorAdapterProvider::hostAddress());
    f.fill(2, code, p0, p1, 0, 0, 0, 0);
    return {f.bytes().begin(), f.bytes().end()};
}

// The wheel line sets speed and counts per metre: the distance counter grows
// by speed × counts per metre × seconds. Polled with chosen clock values, so
// the figure is exact.
TEST(SimulatorControl, WheelLineSetsSpeedAndCalibration)
{
    KaldorSimulator sim;
    SimulatorControl c(sim);
    std::string answer;
    ASSERT_TRUE(c.apply("wheel 1.5 800", answer));
    ASSERT_EQ(answer, "ok");
    // Trigger 'I', then start: the simulator must be acquiring before its distance counter moves.
    for (const auto& f : {commandBytes(kv::CmdTrigger, kv::kConfigTag, 'I'), commandBytes(kv::CmdStart, kv::kConfigTag)})
        sim.handleFrame(f.data(), f.size());
    ASSERT_TRUE(sim.state().acquiring);
    // Clock values chosen ahead of now, so each poll sees an exact interval instead of the
    // scheduler's timing.
    const auto t0 = KaldorSimulator::Clock::now() + 10s;
    sim.poll(t0);
    const std::int32_t before = sim.state().distanceCounter;
    sim.poll(t0 + 2s);
    EXPECT_EQ(sim.state().distanceCounter - before, 2400); // 1.5 m/s × 800 /m × 2 s
    ASSERT_TRUE(c.apply("wheel -0.5", answer));
    sim.poll(t0 + 3s);
    // The line gives only a speed, so 800 counts/m stay: 2400 − 0.5 × 800 × 1 s = 2000.
    EXPECT_EQ(sim.state().distanceCounter - before, 2000);
}

// The simulator shares the byte-order helpers with the link; these bytes are
// written out by hand so that a swapped helper cannot pass on both sides.
TEST(KaldorSimulator, ReadsAndAnswersRawBigEndianFields)
{
    SimulatorOptions o;
    o.firmware = 0x10010265;
    KaldorSimulator sim(o);
    const MacAddress host{0x02, 0, 0, 0, 0, 0x01};
    // Two joined in-process ends: the simulator owns the unit end, and the test reads replies from
    // the host end.
    auto [unitEnd, hostEnd] = InProcessDevice::makePair(o.address, host);
    sim.attach(std::shared_ptr<FrameDevice>(std::move(unitEnd)));
    auto frame = [&](std::uint8_t seq, std::uint8_t code, std::array<std::uint8_t, 4> p1) {
        // 104 bytes: broadcast destination, the host as source, the sequence at byte 15, the code
        // at 17, and the first parameter big-endian at bytes 20 to 23.
        std::vector<std::uint8_t> f(104, 0);
        std::fill_n(f.begin(), 6, 0xFF);
        std::copy(host.begin(), host.end(), f.begin() + 6);
        f[12] = f[13] = 0x55;
        f[15] = seq;
        f[17] = code;
        f[18] = f[19] = 0xAA;
        std::copy(p1.begin(), p1.end(), f.begin() + 20);
        f[101] = 1;
        f[103] = 1;
        return f;
    };
    // Parameter bytes 00 00 01 02 read big-endian give 0x0102, which is 258 samples.
    const auto samples = frame(7, 1, {0x00, 0x00, 0x01, 0x02});
    sim.handleFrame(samples.data(), samples.size());
    EXPECT_EQ(sim.state().samples, 258); // 0x0102
    const auto firmware = frame(8, 61, {0x00, 0x00, 0x00, 0x01});
    sim.handleFrame(firmware.data(), firmware.size());

    std::vector<std::vector<std::uint8_t>> replies;
    // One reply per frame, in the order the frames were sent.
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t* d = nullptr;
        std::size_t n = 0;
        ASSERT_EQ(hostEnd->receive(d, n), 1);
        replies.emplace_back(d, d + n);
    }
    const auto& r = replies[1];
    ASSERT_GE(r.size(), 28u);
    EXPECT_EQ(r[16], 1);                                   // reply
    EXPECT_EQ((std::vector<std::uint8_t>(r.begin() + 18, r.begin() + 24)),
              (std::vector<std::uint8_t>{0x00, 0x08, 0x10, 0x01, 0x02, 0x65})); // answered sequence, firmware
    // The first reply echoes the samples frame's sequence 7 in the low byte.
    EXPECT_EQ(replies[0][19], 0x07);
}

} // namespace
