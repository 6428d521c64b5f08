/*
 * Tests the on-disk side of profiles. It checks how CProfile derives channel file names, writes
 * traces as raw int16 data and reports failed writes. It also checks how CProfileSet creates,
 * reopens, validates and closes a set of channel files. writeProfile stores a profile through
 * CreateChannels, StoreTrace and WriteHeader, so the OpenExisting tests read back exactly what
 * that path wrote. Each test works in its own TempDir; the tests that need /dev/full or root skip
 * when those are not available.
 */
#include "CProfile.h"
#include "CProfileSet.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ProjectFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

// Every sample depends on both seed and index, so a misplaced trace shows up; seed 0 gives -30000,
// -29993, -29986 and so on.
std::vector<std::int16_t> traceOf(int samples, int seed)
{
    std::vector<std::int16_t> t(samples);
    for (int i = 0; i < samples; ++i)
        t[i] = static_cast<std::int16_t>(seed * 131 + i * 7 - 30000);
    return t;
}

// Writes a stored profile: `channels` channel pairs with `traces` traces each.
void writeProfile(const fs::path& dir, const std::string& name, int channels, int samples, int traces)
{
    CProfile templ(0, "", samples);
    templ.rd3Path = (dir / (name + ".rd3")).string();
    templ.channels = channels;
    templ.interval = 0.1;
    CProfileSet set;
    ChannelOrderTable order;
    order.setChannelCount(channels);
    for (int i = 0; i < channels; ++i)
        order.rows[i] = {1, "T" + std::to_string(i % 16 + 1) + "R" + std::to_string(i % 16 + 1), 0, 0, 1};
    order.BuildChannelNames(channels);
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    for (auto& p : set.profiles) {
        CTrace t(samples);
        for (int k = 0; k < traces; ++k) {
            t.assignSamples(traceOf(samples, k).data());
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    // false keeps the files on disk; CloseAll(true) would delete them, as a later test checks.
    set.CloseAll(false);
}

} // namespace

TEST(CProfile, ChannelNamesStripTheChannelSuffix)
{
    // Without strip, the channel suffix is added to the whole stem; with strip, a trailing _A and
    // digits is removed first, so Road_A1_A003 keeps its own _A1 and becomes Road_A1_A000. Indices
    // take at least three digits, and 1234 keeps all four.
    struct Case { const char* path; int index; bool strip; const char* rd3; } cases[] = {
        {"/d/Profile_001.rd3", 0, false, "/d/Profile_001_A000.rd3"},
        {"/d/Profile_001_A003.rd3", 11, true, "/d/Profile_001_A011.rd3"},
        {"/d/Road_A1_A003.rad", 0, true, "/d/Road_A1_A000.rd3"},
        {"/d/X.rd3", 1234, true, "/d/X_A1234.rd3"},
    };
    for (const auto& c : cases) {
        CProfile p(c.index, "", 4);
        p.MakeChannelNames(c.path, c.strip);
        p.MakeHeaderPath();
        EXPECT_EQ(p.rd3Path, c.rd3) << c.path;
        // The header path ends in .rad whatever extension the input had, .rd3 or .rad.
        EXPECT_EQ(fs::path(p.radPath).extension(), ".rad");
    }
}

TEST(CProfile, TracesAreRawLittleEndianInt16)
{
    TempDir dir;
    CProfile p(0, (dir / "P.rd3").string(), 3);
    ASSERT_EQ(p.CreateDataFile(), 0);
    const std::int16_t a[3] = {1, -2, 30000};
    const std::int16_t b[3] = {0x1234, -32768, 32767};
    ASSERT_EQ(p.WriteTrace(a), 0);
    ASSERT_EQ(p.WriteTrace(b), 0);
    p.CloseDataFile();
    // Twelve bytes: the two traces back to back with each sample low byte first, so 30000 (0x7530)
    // is written 30 75, with no header or padding.
    EXPECT_EQ(readFileBytes(dir / "P_A000.rd3"),
              std::string("\x01\x00\xfe\xff\x30\x75\x34\x12\x00\x80\xff\x7f", 12));
}

TEST(CProfile, WriteToFullDeviceIsMinusTwo)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    CProfile p(0, "", 512);
    // Setting rd3Path directly skips the suffix, so the open succeeds on /dev/full but every write
    // fails with ENOSPC.
    p.rd3Path = "/dev/full";
    ASSERT_EQ(p.CreateDataFile(), 0);
    CTrace t(512);
    t.assignSamples(traceOf(512, 1).data());
    // A failed store returns -2 and does not count the trace.
    EXPECT_EQ(p.StoreTrace(t), -2);
    EXPECT_EQ(p.tracesStored, 0);
}

TEST(CProfile, WriteWithoutOpenFileIsMinusTwo)
{
    CProfile p(0, "/nonexistent/P.rd3", 16);
    // An open that fails returns 5; a later WriteTrace, with no file open, returns -2.
    EXPECT_EQ(p.CreateDataFile(), 5);
    EXPECT_EQ(p.WriteTrace(traceOf(16, 0).data()), -2);
}

// A real file system that fills up: the failing trace reports -2 and every
// trace written before it reads back unchanged.
TEST(CProfile, FullFileSystemKeepsWrittenTraces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    const fs::path mnt = dir / "mnt";
    fs::create_directory(mnt);
    // A 64 KiB tmpfs gives a real end of space; with 1024-byte traces only a few dozen fit, so
    // more than 10 must succeed before the -2.
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path p;
        // MNT_DETACH unmounts even while the data file is open; the guard is declared after dir,
        // so it unmounts before the TempDir is removed, and it also runs after a failed ASSERT.
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};

    const int samples = 512; // 1024 bytes a trace
    CProfile p(0, (mnt / "Full.rd3").string(), samples);
    ASSERT_EQ(p.CreateDataFile(), 0);
    int written = 0;
    int result = 0;
    for (int k = 0; k < 1000; ++k) {
        result = p.WriteTrace(traceOf(samples, k).data());
        if (result != 0)
            break;
        ++written;
    }
    EXPECT_EQ(result, -2);
    EXPECT_GT(written, 10);
    p.CloseDataFile();

    const std::string bytes = readFileBytes(mnt / "Full_A000.rd3");
    // The size is checked as at least, not equal, because bytes of the failed trace may follow the
    // ones counted.
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(written) * samples * 2);
    for (int k = 0; k < written; ++k) {
        const auto t = traceOf(samples, k);
        ASSERT_EQ(std::memcmp(bytes.data() + static_cast<std::size_t>(k) * samples * 2, t.data(), samples * 2), 0)
            << "trace " << k;
    }
    // The header of the full profile cannot be written, and says so.
    EXPECT_EQ(p.WriteHeader(HeaderPerChannel), 6);
}

TEST(CProfileSet, CreateChannelsMakesFilesRegistersAndSavesTheOrder)
{
    TempDir dir;
    ChannelOrderTable order;
    order.setChannelCount(3);
    order.rows[0] = {1, "T1R1", 0, 0, 1};
    order.rows[1] = {1, "T2R2", 0.5f, 0, 1};
    order.rows[2] = {2, "T12R3", 1, 0, 0};
    order.BuildChannelNames(3);
    ProjectFile project;
    CProfile templ(0, "", 64);
    templ.rd3Path = (dir / "Site_002.rd3").string();
    templ.channels = 3;
    CSequenceTables tables;
    // These tables are saved to Site_002.cfa and must load back equal.
    tables.table(1) = {CSequence(1, {1}), CSequence(2, {2})};
    tables.table(2) = {CSequence(12, {3})};
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, &project, &tables), 0);
    EXPECT_TRUE(set.isOpen);
    EXPECT_EQ(set.samples, 64);
    EXPECT_EQ(set.profileName, "Site_002");
    ASSERT_EQ(set.profiles.size(), 3u);
    EXPECT_EQ(set.profiles[2]->configuration, "T12 - R3");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fs::exists(dir / ("Site_002_A00" + std::to_string(i) + ".rd3")));
    CSequenceTables back;
    ASSERT_TRUE(back.LoadTables(dir / "Site_002.cfa"));
    EXPECT_EQ(back, tables);
    // The .cfb file holds the channel order, one CRLF-ended row per channel, with the floats
    // written to six decimals.
    EXPECT_EQ(readFileBytes(dir / "Site_002.cfb").substr(0, 28), "1 T1R1 0.000000 0.000000 1\r\n");
    // The project file takes its name from the profile with _002 removed, so it is Site.delva, and
    // it lists the profile under SWATHS.
    EXPECT_EQ(readFileBytes(dir / "Site.delva"),
              "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\nSite_002: 1\r\n");
}

TEST(CProfileSet, CreateChannelsErrors)
{
    TempDir dir;
    CProfileSet set;
    CProfile none(0, (dir / "P_000.rd3").string(), 8);
    none.channels = 0;
    // Zero channels is error 7; a missing directory is error 5 and leaves the set empty and
    // closed.
    EXPECT_EQ(set.CreateChannels(none, nullptr, nullptr), 7);

    CProfile templ(0, "", 8);
    templ.rd3Path = (dir / "gone" / "P_000.rd3").string();
    templ.channels = 2;
    EXPECT_EQ(set.CreateChannels(templ, nullptr, nullptr), 5);
    EXPECT_TRUE(set.profiles.empty());
    EXPECT_FALSE(set.isOpen);
}

TEST(CProfileSet, OpenExistingFromAnyChannel)
{
    TempDir dir;
    writeProfile(dir.path(), "X", 12, 32, 5);
    writeProfile(dir.path(), "Road_A1", 2, 16, 3);
    {
        CProfileSet set;
        ChannelOrderTable order;
        // Any one channel's file is enough: channel 5's file opens all 12 channels, up to X_A011.
        ASSERT_EQ(set.OpenExisting((dir / "X_A005.rd3").string(), &order), 0);
        ASSERT_EQ(set.profiles.size(), 12u);
        EXPECT_EQ(set.profiles[11]->rd3Path, (dir / "X_A011.rd3").string());
        EXPECT_EQ(set.profiles[11]->tracesStored, 5);
        // Counts come from the files on reopening, so both stored and received equal the 5 traces
        // written.
        EXPECT_EQ(set.profiles[11]->tracesReceived, 5);
        EXPECT_EQ(set.profileName, "X");
        EXPECT_EQ(set.samples, 32);
        EXPECT_EQ(order.channelName(11), "T12 - R12");
    }
    CProfileSet set;
    // A channel's .rad header works as the entry point as well, and stripping keeps the _A1 that
    // belongs to the name.
    ASSERT_EQ(set.OpenExisting((dir / "Road_A1_A001.rad").string()), 0);
    EXPECT_EQ(set.profiles[0]->rd3Path, (dir / "Road_A1_A000.rd3").string());
    EXPECT_EQ(set.profileName, "Road_A1");
}

TEST(CProfileSet, OpenExistingFailures)
{
    // Each case damages a fresh 3-channel profile in one way; the open must return 5 and leave no
    // profiles and no open set behind.
    struct Case { const char* name; std::function<void(const fs::path&)> damage; } cases[] = {
        {"missing channel file", [](const fs::path& d) { fs::remove(d / "Q_A002.rd3"); }},
        {"channels beyond the limit", [](const fs::path& d) { writeFileBytes(d / "Q_A000.rad", "SAMPLES:32\r\nCHANNELS:100000\r\n"); }},
        {"negative samples", [](const fs::path& d) { writeFileBytes(d / "Q_A000.rad", "SAMPLES:-4\r\nCHANNELS:3\r\n"); }},
        {"huge samples", [](const fs::path& d) { writeFileBytes(d / "Q_A000.rad", "SAMPLES:2000000000\r\nCHANNELS:3\r\n"); }},
        {"no channel 0", [](const fs::path& d) { fs::remove(d / "Q_A000.rd3"); }},
        // Every channel reads its own header, and its sample count sizes each trace it loads.
        {"huge samples on a later channel", [](const fs::path& d) { writeFileBytes(d / "Q_A002.rad", "SAMPLES:2000000000\r\nCHANNELS:3\r\n"); }},
        {"negative samples on a later channel", [](const fs::path& d) { writeFileBytes(d / "Q_A001.rad", "SAMPLES:-4\r\nCHANNELS:3\r\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeProfile(dir.path(), "Q", 3, 32, 2);
        c.damage(dir.path());
        CProfileSet set;
        EXPECT_EQ(set.OpenExisting((dir / "Q_A001.rd3").string()), 5);
        EXPECT_TRUE(set.profiles.empty());
        EXPECT_FALSE(set.isOpen);
    }
}

TEST(CProfileSet, TraceCountComesFromTheFileLength)
{
    TempDir dir;
    writeProfile(dir.path(), "T", 1, 512, 0);
    // 10000 bytes of 512-sample traces at 1024 bytes each hold 9 whole traces; the 784 bytes left
    // over do not count.
    writeFileBytes(dir / "T_A000.rd3", std::string(10000, '\x01'));
    CProfileSet set;
    ASSERT_EQ(set.OpenExisting((dir / "T_A000.rd3").string()), 0);
    EXPECT_EQ(set.profiles[0]->tracesStored, 9);
}

TEST(CProfileSet, CloseAllWithDeleteRemovesTheFiles)
{
    TempDir dir;
    writeProfile(dir.path(), "D", 2, 8, 1);
    CProfileSet set;
    ASSERT_EQ(set.OpenExisting((dir / "D_A000.rd3").string()), 0);
    // Deleting removes both data and header files and empties the list; the same set then opens
    // another profile.
    set.CloseAll(true);
    EXPECT_FALSE(fs::exists(dir / "D_A000.rd3"));
    EXPECT_FALSE(fs::exists(dir / "D_A001.rad"));
    EXPECT_TRUE(set.profiles.empty());

    writeProfile(dir.path(), "K", 2, 8, 1);
    ASSERT_EQ(set.OpenExisting((dir / "K_A000.rd3").string()), 0);
    set.CloseAll(false);
    EXPECT_TRUE(fs::exists(dir / "K_A001.rd3"));
}

TEST(CProfileSet, PrepareForStartEmptiesRingsAndSetsTheInterval)
{
    CProfileSet set;
    for (int i = 0; i < 2; ++i) {
        set.profiles.push_back(std::make_unique<CProfile>(i, "", 4));
        set.profiles.back()->buffer->headSlot().traceNumber = 5;
        set.profiles.back()->buffer->Push();
    }
    // Besides emptying each ring, PrepareForStart clears the stamps of the slots, so slot 0's
    // trace number goes back from 5 to 0.
    set.PrepareForStart(0.0498046875);
    for (auto& p : set.profiles) {
        EXPECT_EQ(p->buffer->Count(), 0);
        EXPECT_EQ(p->buffer->slot(0).traceNumber, 0);
        EXPECT_DOUBLE_EQ(p->interval, 0.0498046875);
    }
}

TEST(CProfileSet, TraceSpread)
{
    CProfileSet set;
    // The spread is the most stored minus the fewest, 12 - 3 = 9, and 0 when there are no
    // profiles.
    EXPECT_EQ(set.TraceSpread(), 0);
    for (int n : {7, 3, 12}) {
        set.profiles.push_back(std::make_unique<CProfile>(0, "", 1));
        set.profiles.back()->tracesStored = n;
    }
    EXPECT_EQ(set.TraceSpread(), 9);
}

TEST(CProfile, LoadWindowKeepsTheNewest3000)
{
    TempDir dir;
    const int samples = 4;
    CProfile w(0, (dir / "W.rd3").string(), samples);
    ASSERT_EQ(w.CreateDataFile(), 0);
    for (int k = 0; k < 5000; ++k) {
        const std::int16_t t[4] = {static_cast<std::int16_t>(k), 1, 2, 3};
        ASSERT_EQ(w.WriteTrace(t), 0);
    }
    // Half a trace at the end, as after a failed write.
    const std::int16_t half[2] = {-1, -1};
    ::write(::open((dir / "W_A000.rd3").c_str(), O_WRONLY | O_APPEND), half, sizeof half);
    w.CloseDataFile();

    CProfile r(0, (dir / "W_A000.rd3").string(), samples);
    ASSERT_EQ(r.OpenDataFile(), 0);
    r.samples = samples;
    // Of the 5000 requested traces only the newest 3000 are kept, trace numbers 2000 through 4999.
    ASSERT_EQ(r.LoadWindow(0, 5000), 0);
    ASSERT_EQ(r.recentTraces.size(), 3000u);
    EXPECT_EQ(r.recentTraces.front().data()[0], 2000);
    EXPECT_EQ(r.recentTraces.back().data()[0], 4999);

    // Past the end the short last read is kept too.
    ASSERT_EQ(r.LoadWindow(4998, 6000), 0);
    ASSERT_EQ(r.recentTraces.size(), 3u);
    // The window holds traces 4998 and 4999 and then the half trace, whose two written samples are
    // -1 and whose two missing ones read as 0.
    EXPECT_EQ(r.recentTraces[2].data()[0], -1);
    EXPECT_EQ(r.recentTraces[2].data()[2], 0);

    std::vector<std::int16_t> dest(4 * samples, 77);
    // Copying starts at queue position 1 and asks for 4 traces, but only 2 remain, so the rest of
    // dest keeps its 77s.
    r.CopyWindow(dest.data(), 1, 4);
    EXPECT_EQ(dest[0], 4999);
    EXPECT_EQ(dest[samples], -1);
    EXPECT_EQ(dest[2 * samples], 77); // beyond the queue: untouched
    // A negative start yields an empty window and still returns 0.
    EXPECT_EQ(r.LoadWindow(-5, 2), 0);
    EXPECT_TRUE(r.recentTraces.empty());
}

TEST(CProfile, RecentTracesStayBounded)
{
    CProfile p(0, "", 8);
    CTrace t(8);
    for (int k = 0; k < 10000; ++k) {
        t.traceNumber = k;
        p.AppendRecent(t);
    }
    // The oldest traces are dropped once the limit is reached; keeping 7000 through 9999 means
    // kMaxRecentTraces is 3000 here.
    EXPECT_EQ(p.recentTraces.size(), static_cast<std::size_t>(kMaxRecentTraces));
    EXPECT_EQ(p.recentTraces.front().traceNumber, 7000);
    EXPECT_EQ(p.recentTraces.back().traceNumber, 9999);
}
