// The link object against a scripted unit over an in-process pair.
#include "AppSettings.h"
#include "KV_Ethernet.h"
#include "LinkOptionsLogic.h"
#include "MemorySettingsStore.h"
#include "ScriptedUnit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Operator UI double that keeps the text of every message so the failure cases can compare the
// first one; ask always answers no, and the caption and icon are ignored.
struct RecordingUi final : OperatorUi {
    std::vector<std::string> shown;
    void message(const std::string& text, const std::string&, Icon) override { shown.push_back(text); }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// Adapters backed by in-process pairs; the far ends become scripted units.
struct FakeProvider final : AdapterProvider {
    std::vector<AdapterInfo> list;
    // When set, listAdapters returns an empty listing marked as failed, with a system reason that
    // the link is expected to show beneath its own text.
    bool failList = false;
    bool failOpen = false;
    // opens counts every call, refused or not, while opened records only the names that were
    // opened; a kept capture leaves opens unchanged, a reopen adds a name.
    int opens = 0;
    std::vector<std::string> opened;
    // Copied into every unit made by open; setting it to null gives a unit that records commands
    // but never answers.
    ScriptedUnit::Handler handler = answerAll;
    // Units are kept here so their threads outlive the open call and a test can read
    // units[i]->commands() in the order the adapters were opened.
    std::vector<std::unique_ptr<ScriptedUnit>> units;

    AdapterListing listAdapters() override
    {
        if (failList)
            return {{}, true, "socket: Operation not permitted"};
        return {list, false, ""};
    }
    // Each successful open makes a fresh in-process pair whose host end carries the listed
    // adapter's own address, so adapterAddress() can be compared with the list entry.
    std::unique_ptr<FrameDevice> open(const AdapterInfo& a, std::string& error) override
    {
        ++opens;
        if (failOpen) {
            error = "refused";
            return nullptr;
        }
        opened.push_back(a.name);
        auto [host, unit] = InProcessDevice::makePair(a.address, kUnit);
        units.push_back(std::make_unique<ScriptedUnit>(std::move(unit), handler));
        return std::move(host);
    }
};

// Builds an adapter whose display text is "Adapter " plus the name and whose address differs only
// in the last byte, e.g. adapter("c", 3) ends in 0x10, 0x03.
AdapterInfo adapter(const std::string& name, std::uint8_t last)
{
    return {name, "Adapter " + name, MacAddress{0x02, 0, 0, 0, 0x10, last}};
}

// A link attached directly to one end of an in-process pair, with a scripted unit on the other,
// skipping adapter listing and opening.
struct Linked {
    KV_Ethernet link{10000};
    // Observer of the device the link now owns; kept so a test can disconnect the host end.
    InProcessDevice* host = nullptr;
    std::unique_ptr<ScriptedUnit> unit;
    explicit Linked(ScriptedUnit::Handler h = answerAll)
    {
        auto [a, b] = InProcessDevice::makePair(kHost, kUnit);
        host = a.get();
        unit = std::make_unique<ScriptedUnit>(std::move(b), std::move(h));
        link.attachDevice(std::move(a));
    }
    // The scripted unit's thread is stopped and joined before the link and the device it reads
    // from are destroyed.
    ~Linked() { unit.reset(); }
};

// Checks the whole 104-byte command frame: 14 header bytes, 26 bytes of sequence, code and six
// parameters, 60 zero bytes and a 4-byte trailer; before any discovery the destination is
// broadcast.
TEST(KV_Ethernet, CommandFrameLayout)
{
    Linked l;
    // Parameter 0 goes out as 16 bits and parameters 1 to 5 as 32 bits each, so 'W' appears as 00
    // 00 00 57.
    ASSERT_EQ(l.link.Command(5, 0xAAAA, 'W', 16, 0x01020304, 0xA0B0C0D0, 7), 0);
    auto cmds = l.unit->commands();
    ASSERT_EQ(cmds.size(), 1u);
    const auto& b = cmds[0].bytes;
    ASSERT_EQ(b.size(), 104u);
    EXPECT_EQ(cmds[0].dest(), kv::kBroadcast);
    EXPECT_TRUE(std::equal(kHost.begin(), kHost.end(), b.begin() + 6));
    EXPECT_EQ(b[12], 0x55);
    EXPECT_EQ(b[13], 0x55);
    // Raw bytes, not read back through the byte-order helpers the link (and
    // the simulator) write with: a swapped helper would pass a round trip.
    const std::vector<std::uint8_t> fields(b.begin() + 14, b.begin() + 40);
    const std::vector<std::uint8_t> expected = {
        0x00, 0x02,             // sequence: the counter starts at 1 and is raised before each frame
        0x00, 0x05,             // command
        0xAA, 0xAA,             // parameter 0
        0x00, 0x00, 0x00, 0x57, // parameter 1: 'W'
        0x00, 0x00, 0x00, 0x10, // parameter 2: 16
        0x01, 0x02, 0x03, 0x04, // parameter 3
        0xA0, 0xB0, 0xC0, 0xD0, // parameter 4
        0x00, 0x00, 0x00, 0x07, // parameter 5
    };
    EXPECT_EQ(fields, expected);
    for (int i = 40; i < 100; ++i)
        EXPECT_EQ(b[std::size_t(i)], 0) << i;
    EXPECT_EQ(b[100], 0);
    EXPECT_EQ(b[101], 1);
    EXPECT_EQ(b[102], 0);
    EXPECT_EQ(b[103], 1);
}

// Negative codes go out as 16-bit two's complement (-1 as 0xFFFF, -3 as 0xFFFD), and four frames
// carry the sequence numbers 2, 3, 4 and 5.
TEST(KV_Ethernet, NegativeCodesAndSequenceCounting)
{
    Linked l;
    const int codes[] = {-1, -2, -3, 100};
    const std::uint16_t wire[] = {0xFFFF, 0xFFFE, 0xFFFD, 100};
    for (int c : codes)
        ASSERT_EQ(l.link.Send(c), 0);
    // Send returns without waiting for a reply, so the pause gives the unit thread time to record
    // all four frames before they are read.
    std::this_thread::sleep_for(20ms);
    auto cmds = l.unit->commands();
    ASSERT_EQ(cmds.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Bytes 16 and 17 hold the command code.
        EXPECT_EQ(kv::be16(&cmds[i].bytes[16]), wire[i]);
        EXPECT_EQ(cmds[i].seq(), 2 + i);
    }
}

// The unit first answers the previous sequence number; the link must drop that reply and keep
// waiting, then read the matching payload 12 34 56 78 big-endian as 0x12345678.
TEST(KV_Ethernet, ReplyToAnOlderCommandIsDiscardedAndTheWaitGoesOn)
{
    Linked l([](const ScriptedUnit::Cmd& c, ScriptedUnit& u) {
        u.reply(std::uint16_t(c.seq() - 1), {0xDE, 0xAD, 0, 0}); // stale
        u.reply(c.seq(), {0x12, 0x34, 0x56, 0x78});
    });
    std::uint32_t fw = 0;
    ASSERT_EQ(l.link.ReadFirmwareVersion(fw), 0);
    EXPECT_EQ(fw, 0x12345678u);
}

TEST(KV_Ethernet, NoMatchingReplyGivesOne)
{
    // The only reply names a sequence five ahead of the command, so no reply matches and the link
    // gives up with CmdNoReply when its polls run out.
    Linked l([](const ScriptedUnit::Cmd& c, ScriptedUnit& u) { u.reply(std::uint16_t(c.seq() + 5), {1}); });
    EXPECT_EQ(l.link.LinkCheck(), KV_Ethernet::CmdNoReply);
}

TEST(KV_Ethernet, SingleTraceWaitsLongerThanOtherCommands)
{
    // The unit needs 250 ms for the answer: beyond 20 polls of 5 ms, within
    // stacks × channels × 4 = 512 polls.
    Linked l([](const ScriptedUnit::Cmd& c, ScriptedUnit& u) {
        std::this_thread::sleep_for(250ms);
        u.reply(c.seq(), {});
    });
    // The 250 ms wait exceeds the 100 ms of an ordinary command; the stop's late reply then
    // arrives during the single trace's wait and is dropped as answering an older sequence.
    EXPECT_EQ(l.link.StopAcquisition(), KV_Ethernet::CmdNoReply);
    EXPECT_EQ(l.link.SingleTrace(8, 16), 0);
    // The last recorded frame confirms that the accepted answer belonged to the single trace.
    EXPECT_EQ(l.unit->commands().back().code(), kv::CmdSingleTrace);
}

// Two failure stages have distinct codes: with no device attached both calls report no capture,
// while a device whose far end is gone refuses the send.
TEST(KV_Ethernet, WithoutCaptureOrWhenTheAdapterRefuses)
{
    KV_Ethernet link(1000);
    EXPECT_EQ(link.Send(1), KV_Ethernet::SendNoCapture);
    EXPECT_EQ(link.Command(1), KV_Ethernet::CmdNoCapture);
    EXPECT_FALSE(link.queryTimeBase().has_value());

    Linked l;
    l.host->disconnect();
    EXPECT_EQ(l.link.Send(1), KV_Ethernet::SendRefused);
    EXPECT_EQ(l.link.Command(1), KV_Ethernet::CmdNotSent);
}

TEST(KV_Ethernet, ConfigurationSequenceAndSuppressedSteps)
{
    Linked l;
    ParameterSet s;
    s.samples = 1024;
    s.stacks = 16;
    s.signalPosition = 40000;
    s.frequencySteps = 12;
    // Each Configure sends five commands in a fixed order, so two calls give ten frames with the
    // same codes at i and i + 5.
    ASSERT_EQ(l.link.Configure(s, true), 0);
    l.link.suppressFrequencySteps = true;
    ASSERT_EQ(l.link.Configure(s, false), 0);
    auto cmds = l.unit->commands();
    ASSERT_EQ(cmds.size(), 10u);
    const int codes[] = {100, 1, 4, 2, 3};
    // Parameter 1 per step: 2 for code 100, the 1024 samples, the 12 frequency steps, 4 for the 16
    // stacks, and the 40000 signal position.
    const std::uint32_t values[] = {2, 1024, 12, 4, 40000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cmds[std::size_t(i)].code(), codes[i]);
        EXPECT_EQ(cmds[std::size_t(i)].p(1), values[i]) << codes[i];
        EXPECT_EQ(cmds[std::size_t(i + 5)].code(), codes[i]);
    }
    EXPECT_EQ(cmds[0].p(2), 1u);
    // Only the first command of the sequence has 0 in parameter 0; the samples command and the
    // others carry 0xAAAA.
    EXPECT_EQ(cmds[0].p0(), 0);
    EXPECT_EQ(cmds[1].p0(), 0xAAAA);
    // With the second argument false the first command's parameter 1 is 0 instead of 2.
    EXPECT_EQ(cmds[5].p(1), 0u);
    EXPECT_EQ(cmds[7].p(1), 0u); // frequency steps suppressed
}

// Discovery is sent to broadcast and the unit's address is learned from the reply's source; later
// commands go to that address, and every new Discover starts from broadcast again.
TEST(KV_Ethernet, DiscoveryLearnsTheUnitAndResetsToBroadcastEachTime)
{
    Linked l;
    ASSERT_EQ(l.link.Discover(), 0);
    EXPECT_EQ(l.link.unitAddress(), kUnit);
    ASSERT_EQ(l.link.LinkCheck(), 0);
    ASSERT_EQ(l.link.Discover(), 0);
    auto cmds = l.unit->commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].dest(), kv::kBroadcast);
    EXPECT_EQ(cmds[1].dest(), kUnit);
    EXPECT_EQ(cmds[2].dest(), kv::kBroadcast);
}

TEST(KV_Ethernet, ConnectWithReopenStopsDiscoversAndChecks)
{
    FakeProvider p;
    p.list = {adapter("a", 1), adapter("b", 2), adapter("c", 3)};
    KV_Ethernet link(1000);
    // Raises the number of reply polls for this test only.
    link.pollBudget = 400; // a loaded machine may be slow to schedule the scripted unit
    link.setAdapterProvider(&p);
    // Index 7 with three listed adapters is limited to the last one, index 2, so "c" is opened.
    link.setIfaceIndex(7);
    // Connect with reopen returns 1 after opening the adapter and sending stop, discover and a
    // link check, the last one addressed to the learned unit.
    ASSERT_EQ(link.Connect(true), 1);
    EXPECT_TRUE(link.isConnected());
    EXPECT_EQ(link.ifaceIndex(), 2);
    ASSERT_EQ(p.opened, (std::vector<std::string>{"c"}));
    EXPECT_EQ(link.adapterAddress(), (MacAddress{0x02, 0, 0, 0, 0x10, 3}));
    auto cmds = p.units[0]->commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].code(), kv::CmdStop);
    EXPECT_EQ(cmds[1].code(), kv::CmdDiscover);
    EXPECT_EQ(cmds[2].code(), kv::CmdLinkCheck);
    EXPECT_EQ(cmds[2].dest(), kUnit);
    EXPECT_EQ(link.adapterList(), (std::vector<std::string>{"Adapter a", "Adapter b", "Adapter c"}));

    // Without reopen the open capture stays; with it, the new adapter is read
    // by the same receive thread.
    ASSERT_EQ(link.Connect(false), 1);
    // Connect(false) keeps the capture that is open, so no second open happens.
    EXPECT_EQ(p.opens, 1);
    link.setIfaceIndex(0);
    // A new index with reopen opens "a"; the second unit receives its own three commands and the
    // receive thread is still running.
    ASSERT_EQ(link.Connect(true), 1);
    EXPECT_EQ(p.opened, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(p.units[1]->commands().size(), 3u);
    EXPECT_TRUE(link.receiveThreadRunning());
}

// openResult is OpenAdapter's code: 2 for no adapters or a failed listing, 3 for a refused open, 0
// when opening works; Connect then returns 0 and leaves the link unconnected in every case.
TEST(KV_Ethernet, ConnectFailures)
{
    struct Case {
        const char* name;
        std::vector<AdapterInfo> list;
        bool failList;
        bool failOpen;
        bool silentUnit;
        int openResult;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"no adapters", {}, false, false, false, 2, {"No adapter information exists for the local computer"}},
        {"listing failed", {adapter("a", 1)}, true, false, false, 2,
         {"The network adapters cannot be listed.\nsocket: Operation not permitted"}},
        // The system's reason goes beneath the text.
        {"open refused", {adapter("a", 1)}, false, true, false, 3, {"Unable to open the adapter!\nrefused"}},
        {"unit silent", {adapter("a", 1)}, false, false, true, 0, {}},
    };
    for (const Case& c : cases) {
        FakeProvider p;
        p.list = c.list;
        p.failList = c.failList;
        p.failOpen = c.failOpen;
        if (c.silentUnit)
            p.handler = nullptr;
        RecordingUi ui;
        KV_Ethernet link(1000);
        link.setAdapterProvider(&p);
        link.setOperatorUi(&ui);
        EXPECT_EQ(link.OpenAdapter(true), c.openResult) << c.name;
        EXPECT_EQ(link.Connect(true), 0) << c.name;
        EXPECT_FALSE(link.isConnected()) << c.name;
        if (!c.messages.empty())
            EXPECT_EQ(ui.shown.front(), c.messages.front()) << c.name;
        else
            EXPECT_TRUE(ui.shown.empty()) << c.name;
    }
}

// libpcap orders adapters by link state: a stored index alone opens another
// card after a cable is plugged in. The stored name wins while that adapter
// is there; otherwise the index, limited to the list.
TEST(KV_Ethernet, AdapterChoiceByNameThenByIndex)
{
    struct Case {
        const char* name;
        int storedIndex;
        std::string storedName;
        std::string opened;
        int index; // afterwards
    };
    const Case cases[] = {
        {"name moved in the list", 0, "c", "c", 2},
        {"name gone, index beyond the list", 7, "eth9", "c", 2},
        {"name gone, index inside", 1, "eth9", "b", 1},
        {"no name", 1, "", "b", 1},
        {"nothing selected", -1, "", "a", 0},
    };
    // A fresh provider and link per case, so no chosen name carries over from the previous case.
    for (const Case& c : cases) {
        FakeProvider p;
        p.list = {adapter("a", 1), adapter("b", 2), adapter("c", 3)};
        KV_Ethernet link(1000);
        link.setAdapterProvider(&p);
        link.setIfaceChoice(c.storedIndex, c.storedName);
        ASSERT_EQ(link.OpenAdapter(true), KV_Ethernet::OpenOk) << c.name;
        ASSERT_EQ(p.opened, std::vector<std::string>{c.opened}) << c.name;
        EXPECT_EQ(link.ifaceIndex(), c.index) << c.name;
        EXPECT_EQ(link.ifaceName(), c.opened) << c.name;
        // The address also comes from the adapter at the settled index, not from the stored one.
        EXPECT_EQ(link.adapterAddress(), p.list[std::size_t(c.index)].address) << c.name;
    }
}

// Once the operator picks a row with setIfaceIndex, the stored name "a" no longer overrides it:
// the reopen opens "b" and the link records "b" as its name.
TEST(KV_Ethernet, ChosenRowForgetsTheStoredName)
{
    FakeProvider p;
    p.list = {adapter("a", 1), adapter("b", 2)};
    KV_Ethernet link(1000);
    link.setAdapterProvider(&p);
    link.setIfaceChoice(0, "a");
    ASSERT_EQ(link.OpenAdapter(true), KV_Ethernet::OpenOk);
    link.setIfaceIndex(1); // the operator's row in "Select Ethernet Interface"
    ASSERT_EQ(link.OpenAdapter(true), KV_Ethernet::OpenOk);
    EXPECT_EQ(p.opened, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(link.ifaceName(), "b");
}

// The front ends store what the link settled on, and only when it changed.
TEST(KV_Ethernet, ClampedChoiceIsWrittenBackOnce)
{
    FakeProvider p;
    p.list = {adapter("a", 1), adapter("b", 2), adapter("c", 3)};
    MemorySettingsStore store;
    // Only an index of 7 is stored, no name; with three adapters it must settle on 2 and "c".
    store.setInt("settings", "Iface_index", 7);
    AppSettings settings;
    settings.read(store);
    KV_Ethernet link(1000);
    link.setAdapterProvider(&p);
    link.setIfaceChoice(settings.ifaceIndex, settings.ifaceName);
    // Before any adapter is opened there is no settled choice, so nothing is written.
    EXPECT_FALSE(StoreAdapterChoice(link, settings, store)); // nothing listed yet
    ASSERT_EQ(link.OpenAdapter(true), KV_Ethernet::OpenOk);
    EXPECT_TRUE(StoreAdapterChoice(link, settings, store));
    AppSettings reread;
    reread.read(store);
    EXPECT_EQ(reread.ifaceIndex, 2);
    EXPECT_EQ(reread.ifaceName, "c");
    // The flush count taken here shows that a reopen with the same choice writes nothing.
    const int flushes = store.flushCount();
    ASSERT_EQ(link.OpenAdapter(true), KV_Ethernet::OpenOk);
    EXPECT_FALSE(StoreAdapterChoice(link, settings, store));
    EXPECT_EQ(store.flushCount(), flushes);

    // "c" moves to the front when its cable is plugged in: still "c", new index.
    p.list = {adapter("c", 3), adapter("a", 1), adapter("b", 2)};
    ASSERT_EQ(link.OpenAdapter(true), KV_Ethernet::OpenOk);
    EXPECT_EQ(p.opened.back(), "c");
    // Same name at a new index counts as a change and is written again, now as index 0.
    EXPECT_TRUE(StoreAdapterChoice(link, settings, store));
    reread.read(store);
    EXPECT_EQ(reread.ifaceIndex, 0);
    EXPECT_EQ(reread.ifaceName, "c");
}

// kernelDrops reports the attached device's drop count: zero with no capture and again after
// CloseCapture.
TEST(KV_Ethernet, KernelDropsAreTheOpenDevicesFigure)
{
    KV_Ethernet link(1000);
    EXPECT_EQ(link.kernelDrops(), 0u); // no capture
    // Room for one 200-byte frame: the next two are lost before anyone reads.
    auto [host, unit] = InProcessDevice::makePair(kHost, kUnit, 300);
    const std::vector<std::uint8_t> frame(200, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(unit->send(frame.data(), frame.size()));
    // The drops counted by the device before it was attached are still reported afterwards.
    link.attachDevice(std::move(host));
    EXPECT_EQ(link.kernelDrops(), 2u);
    link.CloseCapture();
    EXPECT_EQ(link.kernelDrops(), 0u);
}

// The time base arrives as an 8-byte little-endian double in the reply payload; discovery is
// answered with FF FF.
TEST(KV_Ethernet, TimeBaseIsTheReplyDouble)
{
    Linked l([](const ScriptedUnit::Cmd& c, ScriptedUnit& u) {
        if (c.code() == kv::CmdDiscover) {
            u.reply(c.seq(), {0xFF, 0xFF});
            return;
        }
        std::vector<std::uint8_t> p(8);
        const double v = 2.5e-5;
        std::memcpy(p.data(), &v, 8); // little-endian host
        u.reply(c.seq(), p);
    });
    // Even with a unit ready to answer, queryTimeBase returns nothing until the link is marked
    // connected.
    EXPECT_FALSE(l.link.queryTimeBase().has_value()); // not connected yet
    l.link.setConnected(true);
    auto t = l.link.queryTimeBase();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, 2.5e-5);
    EXPECT_EQ(l.unit->commands().back().code(), kv::CmdTimeBase);
    // The time base command carries 0xAAAA in parameter 0.
    EXPECT_EQ(l.unit->commands().back().p0(), 0xAAAA);
}

} // namespace

namespace {

// Two threads share the link: one reads the distance counter (as the
// acquisition side does), the other the panel flags (as the supervision
// does). Each must get the answer to its own command, never the other's.
TEST(KV_Ethernet, ConcurrentCallersEachGetTheirOwnReply)
{
    // Each command kind gets a distinct payload, so a reply handed to the wrong caller shows up as
    // a wrong value rather than a failure.
    Linked l([](const ScriptedUnit::Cmd& c, ScriptedUnit& u) {
        if (c.code() == kv::CmdCounter)
            u.reply(c.seq(), {0x00, 0x01, 0x23, 0x45});
        else if (c.code() == kv::CmdPanelFlags)
            u.reply(c.seq(), {0x10, 0x03, 0xEE, 0xEE});
        else
            answerAll(c, u);
    });
    constexpr int kRounds = 150;
    // Atomics because both threads count into them.
    std::atomic<int> wrongCounter{0}, wrongFlags{0}, failed{0};
    std::thread counters([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::uint32_t v = 0;
            if (l.link.ReadCounter(16, v) != 0)
                ++failed;
            else if (v != 0x00012345u)
                ++wrongCounter;
        }
    });
    std::thread panel([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::uint16_t f = 0;
            if (l.link.ReadPanelFlags(f) != 0)
                ++failed;
            else if (f != 0x1003u)
                ++wrongFlags;
        }
    });
    // Both threads are joined before the counts are read and before l goes out of scope.
    counters.join();
    panel.join();
    EXPECT_EQ(wrongCounter.load(), 0);
    EXPECT_EQ(wrongFlags.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

} // namespace
