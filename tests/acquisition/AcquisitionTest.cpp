// Whole measurements through the document against the built-in simulator:
// start to stop, the fault paths, restart, the remote-control panel.
#include "AcqBench.h"
#include "ProfileCheck.h"

#include "ProjectFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using acqtest::Bench;
using acqtest::readChannel;
namespace fs = std::filesystem;

void expectIntactFiles(const Bench& b, const std::string& profile, int channels, int minTraces)
{
    for (int ch = 0; ch < channels; ++ch) {
        const auto c = readChannel(b.project(), profile, ch);
        EXPECT_TRUE(c.consistent()) << "channel " << ch << ": header " << c.lastTrace << " traces of " << c.samples
                                    << " samples, file " << c.rd3Bytes << " bytes";
        EXPECT_GE(c.lastTrace, minTraces) << "channel " << ch;
    }
}

TEST(Acquisition, WholeProfileFromStartToStop)
{
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    b.doc->setTraceLimit(300);
    ASSERT_TRUE(b.doc->OnStart());
    const std::string name = b.doc->profileName();
    EXPECT_EQ(name, "Survey_000");
    const int channels = int(b.doc->profiles().profiles.size());
    ASSERT_GT(channels, 1);
    ASSERT_TRUE(b.pump([&] { return b.doc->traceLimitReached(); })) << b.ui.all();
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_FALSE(b.doc->measuring());
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();

    // Every channel holds exactly the traces asked for, its header says so.
    for (int ch = 0; ch < channels; ++ch) {
        const auto c = readChannel(b.project(), name, ch);
        EXPECT_TRUE(c.consistent()) << ch;
        EXPECT_EQ(c.lastTrace, 300) << ch;
        EXPECT_EQ(c.samples, 256) << ch;
    }
    // Reopened for viewing.
    ASSERT_EQ(int(b.doc->profiles().profiles.size()), channels);
    EXPECT_EQ(b.stored(0), 300);
    const AcquisitionStats s = b.doc->stats();
    EXPECT_EQ(s.lostMessages, 0u);
    EXPECT_EQ(s.droppedTraces, 0u);
    EXPECT_EQ(s.errors, 0);

    // The files beside the traces.
    for (const char* ext : {".mrk", ".cpss", ".cpdt", ".cfa", ".cfb"})
        EXPECT_TRUE(fs::exists(b.project() / (name + ext))) << ext;
    EXPECT_TRUE(fs::is_directory(b.project() / "Survey_Tomvex"));
    ProjectFile pf;
    ASSERT_EQ(pf.ReadProject((b.project() / "Survey.delva").string()), 0);
    ASSERT_EQ(pf.swathNames().size(), 1u);
    EXPECT_EQ(pf.swathNames()[0], name);
    // The counter file logged the start record and time records.
    EXPECT_GT(fs::file_size(b.project() / (name + ".cpdt")), 16u + 32u);

    // The next profile takes the next number.
    EXPECT_EQ(CDELVA_Doc::NextProfileName(b.project().string(), "Survey"), "Survey_001");
}

TEST(Acquisition, SupervisionConnectsOnItsFirstTickThenChecksTheLink)
{
    Bench b;
    b.doc->LinkTick();
    ASSERT_TRUE(b.doc->connected());
    EXPECT_TRUE(b.app.connected()); // one flag, the link's
    std::vector<int> codes = b.sent.codes();
    ASSERT_GE(codes.size(), 4u);
    // Discovery and link check, then the repetition rate (29) and 23.
    EXPECT_EQ(std::vector<int>(codes.end() - 4, codes.end()), (std::vector<int>{-1, -2, 29, 23}));
    EXPECT_EQ(b.sim.simulator().state().repRate, 208u);
    b.sent.clear();
    for (int i = 0; i < 10; ++i)
        b.doc->LinkTick();
    // About once a second: link check and keep-alive, nothing else.
    EXPECT_EQ(b.sent.codes(), (std::vector<int>{-2, -3}));
    b.sim.simulator().setSilent(true);
    for (int i = 0; i < 10; ++i)
        b.doc->LinkTick();
    EXPECT_FALSE(b.doc->connected());
}

TEST(Acquisition, SecondProfileAfterAStop)
{
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    for (const char* expected : {"Survey_000", "Survey_001"}) {
        ASSERT_TRUE(b.doc->OnStart());
        EXPECT_EQ(b.doc->profileName(), expected);
        ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 100; })) << expected << " " << b.doc->lastErrorText();
        ASSERT_TRUE(b.doc->OnStop());
        EXPECT_TRUE(readChannel(b.project(), expected, 0).consistent());
    }
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
}

TEST(Acquisition, UnitThatDoesNotTakeTheSettingsEndsTheStart)
{
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    // Every reply comes after the link has given up waiting.
    b.sim.simulator().inject(SimFault::SlowReplies, 400);
    EXPECT_FALSE(b.doc->OnStart());
    b.sim.simulator().clearFaults();
    EXPECT_FALSE(b.doc->measuring());
    EXPECT_FALSE(b.app.state().measuring);
    ASSERT_EQ(b.ui.alerts.size(), 1u);
    EXPECT_NE(b.ui.alerts[0].find("did not take the measurement settings"), std::string::npos) << b.ui.alerts[0];
    // The empty profile's files are closed and consistent.
    EXPECT_TRUE(readChannel(b.project(), "Survey_000", 0).consistent());
    EXPECT_EQ(readChannel(b.project(), "Survey_000", 0).lastTrace, 0);
}

TEST(Acquisition, StartWithoutLinkDoesNothing)
{
    Bench b;
    EXPECT_FALSE(b.doc->OnStart());
    EXPECT_TRUE(b.ui.alerts.empty());
    EXPECT_TRUE(fs::is_empty(b.project()));
}

TEST(Acquisition, MarkersGoToTheMarkerFile)
{
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    b.doc->markers().key(5).active = false;
    ASSERT_TRUE(b.doc->OnStart());
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 100; }));
    b.doc->AddMarker(3);
    b.doc->AddMarker(5); // inactive
    ASSERT_TRUE(b.doc->OnStop());
    b.doc->AddMarker(4); // not measuring
    const auto& m = b.doc->profiles().markers.markers();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].type, 3);
    EXPECT_GT(m[0].trace, 0);
}

struct FaultRow {
    const char* name;
    SimFault fault;
    int count, a, b;
    const char* expected; // alert text part; null: the profile runs on
};

class AcquisitionFaults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(AcquisitionFaults, EndWithTheirReportAndIntactFiles)
{
    const FaultRow& row = GetParam();
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const std::string name = b.doc->profileName();
    const int channels = int(b.doc->profiles().profiles.size());
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 100; }));
    const int before = b.stored(0);
    b.sim.simulator().inject(row.fault, row.count, row.a, row.b);
    if (row.expected) {
        ASSERT_TRUE(b.pump([&] { return !b.doc->measuring(); })) << row.name;
        EXPECT_NE(b.ui.all().find(row.expected), std::string::npos) << b.ui.all();
        EXPECT_NE(b.doc->lastError(), 0);
        EXPECT_GE(b.doc->stats().errors, 1);
    } else {
        ASSERT_TRUE(b.pump([&] { return b.stored(0) >= before + 300; })) << b.ui.all();
        EXPECT_TRUE(b.doc->measuring());
        ASSERT_TRUE(b.doc->OnStop());
        EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
        EXPECT_GE(b.doc->stats().lostMessages, std::uint64_t(row.count));
    }
    b.sim.simulator().clearFaults();
    // `before` counted channel 0; the cycle the fault cut short may lack its
    // later channels' traces, so those may hold one trace fewer.
    expectIntactFiles(b, name, channels, before - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcquisitionFaults,
    ::testing::Values(
        FaultRow{"SilentUnit", SimFault::Silent, 1, 0, 0, "(code 01)"},
        FaultRow{"ShortTrace", SimFault::ShortTrace, 1, 0, 0, "(code 03 11)"},
        FaultRow{"ModuleStatus212", SimFault::ModuleError, 7, 2, 212, "Module 3 Error. Check antenna connection and the module. (code 05 212 7)"},
        FaultRow{"ModuleStatus12", SimFault::ModuleError, 1, 0, 12, "(code 05 12 1)"},
        FaultRow{"LostFragments", SimFault::LoseFragment, 5, 0, 0, nullptr}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Acquisition, FullDiskEndsWithItsMessageAndWholeTraces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    Bench b;
    const fs::path mnt = b.dir / "small";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};
    b.app.settings().currentDir = mnt.string();
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const std::string name = b.doc->profileName();
    const int channels = int(b.doc->profiles().profiles.size());
    ASSERT_TRUE(b.pump([&] { return !b.doc->measuring(); }, 60));
    EXPECT_NE(b.ui.all().find("Write to disk Error: Disk is full!"), std::string::npos) << b.ui.all();
    EXPECT_EQ(b.doc->lastError(), CDELVA_Doc::ErrDisk);
    for (int ch = 0; ch < channels; ++ch) {
        const auto c = acqtest::readChannel(mnt, name, ch);
        ASSERT_TRUE(c.exists) << ch;
        // Whole traces only, whatever the header managed to say.
        EXPECT_EQ(c.rd3Bytes % (256u * 2u), 0u) << ch;
    }
}

TEST(Acquisition, RestartErasesTheProfile)
{
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const std::string name = b.doc->profileName();
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 50; }));
    b.doc->Restart();
    EXPECT_FALSE(b.doc->measuring());
    ASSERT_EQ(b.ui.questions.size(), 1u);
    EXPECT_NE(b.ui.questions[0].find("Are you sure that you want to restart this measurement?"), std::string::npos);
    for (const auto& e : fs::directory_iterator(b.project()))
        EXPECT_EQ(e.path().filename().string().rfind(name, 0), std::string::npos) << e.path();
    ProjectFile pf;
    ASSERT_EQ(pf.ReadProject((b.project() / "Survey.delva").string()), 0);
    EXPECT_TRUE(pf.swathNames().empty());
}

TEST(Acquisition, MissedTracesModeStoresEveryTrace)
{
    Bench b(TriggerDistance);
    b.app.settings().missedTracesMode = 1;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    b.doc->setTraceLimit(200);
    ASSERT_TRUE(b.doc->OnStart());
    ASSERT_TRUE(b.pump([&] { return b.doc->traceLimitReached(); })) << b.ui.all();
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
    EXPECT_EQ(b.stored(0), 200);
    // The wheel turns evenly: no trace is missing, so no filler trace.
    EXPECT_EQ(b.doc->stats().fillerTraces, 0u);
    EXPECT_EQ(b.doc->shared().pendingOverflow.load(), 0u);
}

// Every trace the simulator sent is in the files: channels x stored.
void expectEveryTraceStored(Bench& b, int channels)
{
    const auto sent = b.sim.simulator().stats().traces;
    EXPECT_EQ(std::uint64_t(b.stored(0)) * std::uint64_t(channels), sent);
    for (int ch = 0; ch < channels; ++ch)
        EXPECT_EQ(readChannel(b.project(), b.doc->profileName(), ch).lastTrace, b.stored(0)) << ch;
}

TEST(Acquisition, LostTraceNumberMessagesCostOnlyTheirTracesPlacement)
{
    Bench b(TriggerDistance);
    b.app.settings().missedTracesMode = 1;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const int channels = int(b.doc->profiles().profiles.size());
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 50; })) << b.ui.all();
    const int before = b.stored(0);
    b.sim.simulator().inject(SimFault::LoseTraceNumber, 3);
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= before + 200; })) << b.ui.all();
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
    const AcquisitionStats s = b.doc->stats();
    // The wheel turns evenly: nothing was skipped, so nothing to fill.
    EXPECT_EQ(s.fillerTraces, 0u);
    EXPECT_EQ(s.lostTraceNumbers, 3u);
    EXPECT_EQ(s.unplacedTraces, 3u * std::uint64_t(channels));
    EXPECT_GE(s.lostMessages, 3u);
    expectEveryTraceStored(b, channels);
}

TEST(Acquisition, ATraceStillWaitingForItsNumberAtTheStopIsStored)
{
    Bench b(TriggerDistance);
    b.app.settings().missedTracesMode = 1;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const int channels = int(b.doc->profiles().profiles.size());
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 50; })) << b.ui.all();
    KaldorSimulator& sim = b.sim.simulator();
    // The wheel stops (briefly: half a second without data ends the profile),
    // then turns on by one more trace, whose trace-number message is lost:
    // nothing after it shows the loss, so it still waits at the stop.
    sim.setWheelSpeed(0);
    sim.inject(SimFault::LoseTraceNumber, 1);
    const auto sent = sim.stats().traces;
    // The unit counts in the direction it was told.
    sim.stepWheel(double(sim.state().countsPerTrace) * sim.state().direction);
    ASSERT_TRUE(b.pump([&] { return sim.stats().traces == sent + std::uint64_t(channels); }, 0.3))
        << sim.stats().traces - sent << " traces of " << channels << " channels";
    // Stopped at once: the stop takes in what is still on its way.
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_EQ(b.doc->stats().unplacedTraces, std::uint64_t(channels));
    EXPECT_TRUE(b.doc->stats().streamEnded);
    expectEveryTraceStored(b, channels);
}

TEST(Acquisition, TracesSentBeforeALateStopAnswerAreAllStored)
{
    // A unit behind with its triggers goes on sending after the stop command
    // and answers only when it has caught up, later than the link waits.
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const int channels = int(b.doc->profiles().profiles.size());
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 100; })) << b.ui.all();
    b.sim.simulator().inject(SimFault::StopLate, 400);
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
    EXPECT_TRUE(b.doc->stats().streamEnded);
    EXPECT_FALSE(b.sim.simulator().state().acquiring);
    expectEveryTraceStored(b, channels);
}

struct EveryRow {
    const char* name;
    int trigger;
};

class MarkerEvery : public ::testing::TestWithParam<EveryRow> {};

TEST_P(MarkerEvery, OneMarkerAtEveryNthStoredTrace)
{
    Bench b(GetParam().trigger);
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    b.doc->setMarkerEvery(7);
    ASSERT_TRUE(b.doc->OnStart());
    if (GetParam().trigger == TriggerKeyboard) {
        for (int i = 0; i < 30; ++i)
            b.doc->KeyboardTrigger();
        b.doc->StoringPass();
    } else {
        // Storing passes of a couple of hundred traces each.
        ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 300; })) << b.ui.all();
    }
    ASSERT_TRUE(b.doc->OnStop());
    const int stored = b.stored(0);
    const auto& m = b.doc->profiles().markers.markers();
    ASSERT_EQ(int(m.size()), stored / 7) << stored << " traces";
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].trace, 7 * int(i + 1)) << i;
        EXPECT_EQ(m[i].type, 1) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MarkerEvery,
                         ::testing::Values(EveryRow{"Time", TriggerTime}, EveryRow{"Keyboard", TriggerKeyboard},
                                           EveryRow{"Distance", TriggerDistance}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Acquisition, RemotePanelStartsAndStopsAProfile)
{
    Bench b(TriggerDistance);
    b.app.settings().remouteControlMode = 1;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.pump([&] { return b.doc->panel().ready(); }, 5));
    b.sim.simulator().pressStart();
    ASSERT_TRUE(b.pump([&] { return b.doc->measuring(); }, 10)) << b.ui.all();
    EXPECT_TRUE(b.doc->remoteStartActive());
    ASSERT_TRUE(b.pump([&] { return b.stored(0) >= 50; }));
    b.sim.simulator().pressStop();
    ASSERT_TRUE(b.pump([&] { return !b.doc->measuring(); }, 10));
    EXPECT_FALSE(b.doc->remoteStartActive());
    EXPECT_TRUE(b.ui.alerts.empty()) << b.ui.all();
    EXPECT_TRUE(readChannel(b.project(), "Survey_000", 0).consistent());
}

TEST(Acquisition, RemoteStartRefusedWithTimeTrigger)
{
    Bench b(TriggerTime);
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    EXPECT_FALSE(b.doc->RemoteStart());
    ASSERT_EQ(b.ui.alerts.size(), 1u);
    EXPECT_EQ(b.ui.alerts[0], "Impossible to start measurement. Wheel must be selected as a Trig Source.");
    EXPECT_FALSE(b.doc->remoteStartActive());
}

struct FirmwareRow {
    std::uint32_t version;
    bool message;
};
class FirmwareCheck : public ::testing::TestWithParam<FirmwareRow> {};

TEST_P(FirmwareCheck, OldFirmwareIsReportedOnceAfterTheAutomaticConnect)
{
    Bench b;
    b.app.settings().remouteControlMode = 1;
    b.sim.simulator().setFirmware(GetParam().version);
    b.doc->LinkTick(); // the automatic connect
    EXPECT_TRUE(b.doc->connected());
    b.pump([] { return false; }, 1.5);
    const std::string text = "Firmware in this Kaldor has to be updated.";
    int seen = 0;
    for (const auto& a : b.ui.alerts)
        seen += a.find(text) != std::string::npos;
    EXPECT_EQ(seen, GetParam().message ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, FirmwareCheck,
                         ::testing::Values(FirmwareRow{0x10010264, true}, FirmwareRow{0x10010265, false}));

TEST(Acquisition, KeyboardTriggerTakesOneTraceGroupPerPress)
{
    Bench b(TriggerKeyboard);
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    for (int i = 0; i < 5; ++i)
        b.doc->KeyboardTrigger();
    b.doc->StoringPass();
    EXPECT_EQ(b.stored(0), 5);
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_TRUE(b.ui.errors.empty());
    EXPECT_EQ(readChannel(b.project(), "Survey_000", 0).lastTrace, 5);
}

// The descriptor this process holds open on `path`, or -1.
int openDescriptorOf(const std::filesystem::path& path)
{
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == path)
            return std::stoi(e.path().filename().string());
    }
    return -1;
}

int ringCount(acqtest::Bench& b, int channel)
{
    std::lock_guard lock(b.doc->shared().bufferLock);
    return b.doc->profiles().profiles[std::size_t(channel)]->buffer->Count();
}

// A disk that stalls holds up the storing only: while a write of channel 0
// hangs, the acquisition thread still takes the buffer lock and the rings
// keep filling. Channel 0's file is swapped for a full pipe to make the stall.
TEST(Acquisition, AStalledWriteLeavesTheAcquisitionRunning)
{
    Bench b;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    ASSERT_TRUE(b.doc->OnStart());
    const int fd = openDescriptorOf(std::filesystem::canonical(b.project() / "Survey_000_A000.rd3"));
    ASSERT_GE(fd, 0);
    // More waiting than a pipe of any size holds: 200 traces of 512 bytes.
    for (int i = 0; i < 2000 && ringCount(b, 0) < 200; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(ringCount(b, 0), 200);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096); // a few traces fill it
    const int saved = ::dup(fd);
    ASSERT_GE(saved, 0);
    ASSERT_GE(::dup2(pipeFds[1], fd), 0);

    std::atomic<bool> storingDone{false};
    std::thread storing([&] {
        b.doc->StoringPass();
        storingDone = true;
    });
    // Wait until the pipe is full: the storing pass is then stuck in a write.
    int queued = 0;
    for (int i = 0; i < 2000 && !storingDone; ++i) {
        ::ioctl(pipeFds[0], FIONREAD, &queued);
        if (queued >= ::fcntl(pipeFds[0], F_GETPIPE_SZ))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(storingDone.load());
    const int other = int(b.doc->profiles().profiles.size()) - 1;
    std::unique_lock tryLock(b.doc->shared().bufferLock, std::defer_lock);
    bool gotLock = false;
    for (int i = 0; i < 200 && !gotLock; ++i) {
        gotLock = tryLock.try_lock();
        if (!gotLock)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gotLock) << "the buffer lock stays held while a write hangs";
    const int before = gotLock ? b.doc->profiles().profiles[std::size_t(other)]->buffer->Count() : 0;
    if (gotLock)
        tryLock.unlock();
    bool grew = false;
    for (int i = 0; i < 400 && gotLock && !grew; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        grew = ringCount(b, other) > before;
    }
    EXPECT_TRUE(grew) << "the acquisition thread stopped filling the rings";

    // Drain the pipe until the pass ends, then give the file back.
    std::vector<char> sink(1 << 16);
    while (!storingDone) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0)
            (void)!::read(pipeFds[0], sink.data(), sink.size());
    }
    storing.join();
    ASSERT_GE(::dup2(saved, fd), 0);
    ::close(saved);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ASSERT_TRUE(b.doc->OnStop());
}

} // namespace
