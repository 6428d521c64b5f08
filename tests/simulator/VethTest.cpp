// The link over real libpcap: kaldor-sim as a separate process on one end of
// a veth pair inside a namespace, the link or `delva probe` on the other end.
#include "CommandFrame.h"
#include "DataMessage.h"
#include "KV_Ethernet.h"
#include "PcapDevice.h"
#include "TempDir.h"
#include "VethPair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Connects, retrying while kaldor-sim is still starting (bounded).
bool connectTo(KV_Ethernet& link, PcapAdapterProvider& pcap, const std::string& iface)
{
    const auto list = pcap.listAdapters().adapters;
    int index = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == iface)
            index = int(i);
    if (index < 0)
        return false;
    link.setAdapterProvider(&pcap);
    link.setIfaceIndex(index);
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (link.Connect(attempt == 0))
            return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

TEST(Veth, LinkTalksToKaldorSimOverPcap)
{
    VethPair veth;
    if (!veth.unavailable().empty())
        GTEST_SKIP() << veth.unavailable();
    ASSERT_TRUE(veth.startSimulator("--firmware 0x10010299 --channels 6"));
    PcapAdapterProvider pcap;
    KV_Ethernet link;
    ASSERT_TRUE(connectTo(link, pcap, veth.hostInterface()));
    EXPECT_EQ(kv::macToString(link.unitAddress()), veth.unitAddress());
    std::uint32_t fw = 0;
    ASSERT_EQ(link.ReadFirmwareVersion(fw), 0);
    EXPECT_EQ(fw, 0x10010299u);
    ASSERT_TRUE(link.queryTimeBase().has_value());

    ParameterSet s;
    s.samples = 2048; // three fragments per trace over the wire
    s.frequencySteps = 4;
    s.signalPosition = 20000;
    s.stacks = 2;
    ASSERT_EQ(link.Configure(s, false), 0);
    ASSERT_EQ(link.SingleTrace(2, 6), 0);
    std::map<int, std::size_t> traces;
    for (DataMessage m; takeMessage(link.ring(), m) == 0;)
        if (m.tag == kv::kTagTrace)
            traces[m.index] = m.body.size();
    EXPECT_EQ(traces, (std::map<int, std::size_t>{{0, 2048}, {1, 2048}, {2, 2048}, {3, 2048}, {4, 2048}, {5, 2048}}));
    EXPECT_EQ(link.receiveCounters().lostFragments, 0u);

    // A fault injected through the simulator's control input.
    veth.control("fault module 4 212 3");
    bool got = false;
    for (int i = 0; i < 200 && !got; ++i) {
        got = link.TakeStatus() == 1;
        if (!got)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(link.lastStatus().module, 4);
    EXPECT_EQ(link.lastStatus().word2, 212);

    veth.control("silent on");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link.LinkCheck(), KV_Ethernet::CmdNoReply);
}

// A capture that is not read while the unit answers with a burst larger than
// its kernel buffer loses frames, and says how many: the figure the
// acquisition reports as kernel drops.
TEST(Veth, KernelDropsCountWhatTheCaptureLost)
{
    VethPair veth;
    if (!veth.unavailable().empty())
        GTEST_SKIP() << veth.unavailable();
    ASSERT_TRUE(veth.startSimulator("--channels 32"));
    MacAddress mac{};
    ASSERT_TRUE(interfaceHardwareAddress(veth.hostInterface(), mac));
    std::string error;
    auto dev = PcapDevice::open(veth.hostInterface(), mac, error, 2, 131072);
    ASSERT_TRUE(dev) << error;
    EXPECT_EQ(dev->kernelDrops(), 0u);

    CommandFrame f;
    f.setSource(mac);
    f.setDestination(kv::kBroadcast);
    // 32 traces of 8192 samples: about 350 full frames against a 128 KB buffer.
    std::uint64_t drops = 0;
    for (int round = 0; round < 20 && drops == 0; ++round) { // the simulator may still be starting
        f.fill(std::uint16_t(2 * round + 2), kv::CmdSamples, kv::kConfigTag, 8192, 0, 0, 0, 0);
        ASSERT_TRUE(dev->send(f.bytes().data(), f.bytes().size()));
        f.fill(std::uint16_t(2 * round + 3), kv::CmdSingleTrace, kv::kConfigTag, 0, 0, 0, 0, 0);
        ASSERT_TRUE(dev->send(f.bytes().data(), f.bytes().size()));
        for (int i = 0; i < 50 && (drops = dev->kernelDrops()) == 0; ++i)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(drops, 0u);
    // Reading the frames that did fit leaves the figure as it was.
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    for (int i = 0; i < 100000 && dev->receive(data, length) == 1; ++i) {
    }
    EXPECT_GE(dev->kernelDrops(), drops);
}

TEST(Veth, ProbePrintsTheUnitsFigures)
{
    VethPair veth;
    if (!veth.unavailable().empty())
        GTEST_SKIP() << veth.unavailable();
    ASSERT_TRUE(veth.startSimulator());
    std::this_thread::sleep_for(300ms);
    int status = -1;
    const std::string out =
        runCapture(programPath("delva") + " probe --interface " + veth.hostInterface() + " 2>/dev/null", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("unit: " + veth.unitAddress() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("time_base_us: 1e-05\n"), std::string::npos) << out;
    EXPECT_NE(out.find("firmware: 0x10010265\n"), std::string::npos) << out;
    EXPECT_NE(out.find("channel 0: samples="), std::string::npos) << out;
}

// A whole profile over real pcap: kaldor-sim in its namespace, `delva acquire`
// as a separate process on the host end.
TEST(Veth, AcquireStoresAWholeProfileOverPcap)
{
    VethPair veth;
    if (!veth.unavailable().empty())
        GTEST_SKIP() << veth.unavailable();
    ASSERT_TRUE(veth.startSimulator("--channels 4"));
    std::this_thread::sleep_for(300ms);
    delva::test::TempDir dir("veth-acq");
    int status = -1;
    const std::string out = runCapture(programPath("delva") + " acquire --interface " + veth.hostInterface() +
                                           " --trigger time --traces 60 --project '" + dir.path().string() +
                                           "' --name Veth_000 2>&1",
                                       status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("traces: 60\n"), std::string::npos) << out;
    EXPECT_NE(out.find("lost_messages: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("errors: 0\n"), std::string::npos) << out;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(dir / "Veth_000_A000.rd3", ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(bytes % 2u, 0u);
    EXPECT_GT(bytes, 0u);
}

TEST(Veth, ProbeFailsClearlyWhenTheUnitIsSilent)
{
    VethPair veth;
    if (!veth.unavailable().empty())
        GTEST_SKIP() << veth.unavailable();
    // No simulator on the far end.
    int status = -1;
    const std::string out =
        runCapture(programPath("delva") + " probe --interface " + veth.hostInterface() + " 2>&1", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("does not answer"), std::string::npos) << out;
}

} // namespace
