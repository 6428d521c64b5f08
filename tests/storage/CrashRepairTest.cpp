// Profiles cut short by a crash, a kill or a full disk: the files must still
// hold whole traces that the header counts, or be made to on opening.
#include "CProfile.h"
#include "CProfileSet.h"
#include "FileReplace.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

constexpr int kSamples = 64; // 128 bytes a trace

std::vector<std::int16_t> traceOf(int samples, int seed)
{
    std::vector<std::int16_t> t(samples);
    for (int i = 0; i < samples; ++i)
        t[i] = static_cast<std::int16_t>(seed * 31 + i);
    return t;
}

// A profile of `channels` channels with `traces` traces each whose headers
// say `headerTraces` (what a crash before the final header leaves).
void writeProfile(const fs::path& dir, int channels, int traces, int headerTraces)
{
    CProfile templ(0, "", kSamples);
    templ.rd3Path = (dir / "R_001.rd3").string();
    templ.channels = channels;
    templ.interval = 0.05;
    templ.info.comment = "kept as it was";
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, nullptr, nullptr), 0);
    for (auto& p : set.profiles) {
        CTrace t(kSamples);
        for (int k = 0; k < traces; ++k) {
            t.assignSamples(traceOf(kSamples, k).data());
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        p->tracesStored = headerTraces;
    }
    ASSERT_EQ(set.WriteHeaders(), 0);
    set.CloseAll(false);
}

std::string lineOf(const std::string& text, const std::string& key)
{
    const auto at = text.find("\r\n" + key);
    if (at == std::string::npos)
        return "<missing>";
    return text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
}

// What other readers need: the standard lines first, no blank line or NUL,
// and LAST TRACE x SAMPLES x 2 = the .rd3 size.
void expectReadableByOthers(const fs::path& rad, const fs::path& rd3)
{
    const std::string h = readFileBytes(rad);
    EXPECT_EQ(h.rfind("SAMPLES:64\r\nFREQUENCY:", 0), 0u);
    EXPECT_EQ(h.find('\0'), std::string::npos);
    EXPECT_EQ(h.find("\r\n\r\n"), std::string::npos);
    const std::string last = lineOf(h, "LAST TRACE:");
    ASSERT_NE(last, "<missing>");
    EXPECT_EQ(std::stoll(last.substr(11)) * kSamples * 2, static_cast<long long>(fs::file_size(rd3)));
}

struct TmpfsMount {
    fs::path path;
    bool mounted = false;
    std::string why;
    TmpfsMount(const fs::path& p, const char* options)
        : path(p)
    {
        if (::geteuid() != 0) {
            why = "mounting a small tmpfs needs root";
            return;
        }
        fs::create_directory(p);
        if (::mount("tmpfs", p.c_str(), "tmpfs", 0, options) != 0) {
            why = std::string("cannot mount tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~TmpfsMount()
    {
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
    }
};

} // namespace

// Opening uses the whole traces on disk and changes nothing; the repair then
// makes the files agree.
TEST(CrashRepair, OpeningUsesTheWholeTracesOnDiskAndRepairMendsThem)
{
    const std::size_t traceBytes = kSamples * 2;
    struct Case {
        const char* name;
        int traces;
        int headerTraces;
        std::size_t extraBytes; // partial trace after the whole ones, on channel 1
        int expected;
        std::string warning;
    } cases[] = {
        {"header 0, killed before the final header", 1234, 0, 0, 1234,
         "R_001_A001.rad: header says 0 traces, the trace file holds 1234 whole traces; the header was corrected."},
        {"header 10, half of the tenth trace written", 9, 10, traceBytes / 2, 9,
         "R_001_A001.rad: header says 10 traces, the trace file holds 9 whole traces and 64 bytes of a partial "
         "trace; the partial trace was cut off and the header was corrected."},
        {"count right, partial trace after it", 5, 5, 3, 5,
         "R_001_A001.rad: header says 5 traces, the trace file holds 5 whole traces and 3 bytes of a partial "
         "trace; the partial trace was cut off."},
        {"consistent profile untouched", 7, 7, 0, 7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeProfile(dir.path(), 2, c.traces, c.headerTraces);
        // Channel 0 stays consistent; channel 1 carries the damage.
        CProfile fix0(0, (dir / "R_001_A000.rd3").string(), kSamples);
        fix0.tracesStored = c.traces;
        fix0.info.comment = "kept as it was";
        fix0.channels = 2;
        fix0.interval = 0.05;
        ASSERT_EQ(fix0.WriteHeader(HeaderPerChannel), 0);
        if (c.extraBytes > 0) {
            std::string rd3 = readFileBytes(dir / "R_001_A001.rd3");
            if (c.traces < c.headerTraces)
                rd3.resize(c.traces * traceBytes);
            rd3 += std::string(c.extraBytes, '\x05');
            writeFileBytes(dir / "R_001_A001.rd3", rd3);
        }
        const std::string rad0 = readFileBytes(dir / "R_001_A000.rad");
        const std::string rad1 = readFileBytes(dir / "R_001_A001.rad");
        const std::string rd3Before = readFileBytes(dir / "R_001_A001.rd3");

        CProfileSet set;
        ASSERT_EQ(set.OpenExisting((dir / "R_001_A000.rd3").string()), 0);
        EXPECT_EQ(set.openWarning, c.warning.empty() ? "" : c.warning.substr(0, c.warning.find(';')) + ".");
        for (const auto& p : set.profiles) {
            EXPECT_EQ(p->tracesStored, c.expected);
            EXPECT_EQ(p->tracesReceived, c.expected);
        }
        EXPECT_EQ(readFileBytes(dir / "R_001_A001.rad"), rad1);
        EXPECT_EQ(readFileBytes(dir / "R_001_A001.rd3"), rd3Before);
        EXPECT_EQ(set.Disagreements().size(), c.warning.empty() ? 0u : 1u);
        std::string report;
        EXPECT_TRUE(set.RepairFiles(report));
        EXPECT_EQ(report, c.warning);
        EXPECT_TRUE(set.Disagreements().empty());
        set.CloseAll(false);

        EXPECT_EQ(readFileBytes(dir / "R_001_A000.rad"), rad0);
        expectReadableByOthers(dir / "R_001_A001.rad", dir / "R_001_A001.rd3");
        const std::string rad1After = readFileBytes(dir / "R_001_A001.rad");
        if (c.warning.empty()) {
            EXPECT_EQ(rad1After, rad1);
            EXPECT_EQ(readFileBytes(dir / "R_001_A001.rd3"), rd3Before);
            continue;
        }
        // The whole traces stay as written; only the count lines change.
        EXPECT_EQ(readFileBytes(dir / "R_001_A001.rd3"), rd3Before.substr(0, c.expected * traceBytes));
        EXPECT_EQ(lineOf(rad1After, "COMMENT:"), "COMMENT:kept as it was");
        char stop[64];
        std::snprintf(stop, sizeof stop, "STOP POSITION:%10.6f", (c.expected - 1) * 0.05);
        EXPECT_EQ(lineOf(rad1After, "STOP POSITION:"), stop);
        std::string expectedRad = rad1;
        const std::string oldLast = lineOf(rad1, "LAST TRACE:");
        expectedRad.replace(expectedRad.find(oldLast), oldLast.size(), "LAST TRACE:" + std::to_string(c.expected));
        const std::string oldStop = lineOf(expectedRad, "STOP POSITION:");
        expectedRad.replace(expectedRad.find(oldStop), oldStop.size(), stop);
        EXPECT_EQ(rad1After, expectedRad);

        // Opened again, the repaired profile is consistent.
        CProfileSet again;
        ASSERT_EQ(again.OpenExisting((dir / "R_001_A000.rd3").string()), 0);
        EXPECT_EQ(again.openWarning, "");
    }
}

// On a medium that cannot be written the whole traces are used all the same,
// the files stay as they are and the repair says it failed.
TEST(CrashRepair, ReadOnlyMediumIsUsedWithoutRewriting)
{
    TempDir dir;
    TmpfsMount mnt(dir / "mnt", "size=1m");
    if (!mnt.mounted)
        GTEST_SKIP() << mnt.why;
    writeProfile(mnt.path, 1, 20, 0);
    std::string rd3 = readFileBytes(mnt.path / "R_001_A000.rd3") + "xyz";
    writeFileBytes(mnt.path / "R_001_A000.rd3", rd3);
    const std::string rad = readFileBytes(mnt.path / "R_001_A000.rad");
    ASSERT_EQ(::mount("tmpfs", mnt.path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
        << std::strerror(errno);

    CProfileSet set;
    ASSERT_EQ(set.OpenExisting((mnt.path / "R_001_A000.rd3").string()), 0);
    EXPECT_EQ(set.profiles[0]->tracesStored, 20);
    EXPECT_EQ(set.openWarning, "R_001_A000.rad: header says 0 traces, the trace file holds 20 whole traces and 3 "
                               "bytes of a partial trace.");
    std::string report;
    EXPECT_FALSE(set.RepairFiles(report));
    EXPECT_EQ(report, "R_001_A000.rad: header says 0 traces, the trace file holds 20 whole traces and 3 "
                      "bytes of a partial trace; the whole traces are used, the files could not be "
                      "corrected.");
    EXPECT_EQ(readFileBytes(mnt.path / "R_001_A000.rd3"), rd3);
    EXPECT_EQ(readFileBytes(mnt.path / "R_001_A000.rad"), rad);
}

// A disk that fills while measuring: no new header fits beside the old one,
// so the header is rewritten in its own space and counts what is on disk.
// Opening the profile then finds it consistent and changes nothing.
TEST(CrashRepair, FullDiskHeaderIsRewrittenInPlace)
{
    TempDir dir;
    TmpfsMount mnt(dir / "mnt", "size=64k");
    if (!mnt.mounted)
        GTEST_SKIP() << mnt.why;
    CProfile templ(0, "", kSamples);
    templ.rd3Path = (mnt.path / "F_001.rd3").string();
    templ.channels = 2;
    templ.interval = 0.05;
    templ.info.comment = "kept as it was";
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, nullptr, nullptr), 0);
    ASSERT_EQ(set.WriteHeaders(), 0); // the headers of the start
    std::vector<CTrace> batch(40, CTrace(kSamples));
    bool full = false;
    for (int round = 0; round < 200 && !full; ++round)
        for (auto& p : set.profiles)
            full = p->StoreTraces(batch.data(), 40) < 40 || full;
    ASSERT_TRUE(full) << "the 64 KiB file system never filled";
    ASSERT_GT(set.profiles[0]->tracesStored, 0);
    // Nothing else fits: a replacement file cannot be written.
    EXPECT_FALSE(writeFileReplacing((mnt.path / "probe").string(), std::string(4096, 'x')));

    EXPECT_EQ(set.WriteHeaders(), 0);
    const int stored0 = set.profiles[0]->tracesStored;
    set.CloseAll(false);
    for (const char* ch : {"F_001_A000", "F_001_A001"}) {
        SCOPED_TRACE(ch);
        expectReadableByOthers(mnt.path / (std::string(ch) + ".rad"), mnt.path / (std::string(ch) + ".rd3"));
        EXPECT_EQ(lineOf(readFileBytes(mnt.path / (std::string(ch) + ".rad")), "COMMENT:"), "COMMENT:kept as it was");
    }
    CProfileSet again;
    ASSERT_EQ(again.OpenExisting((mnt.path / "F_001_A000.rd3").string()), 0);
    EXPECT_EQ(again.openWarning, "");
    EXPECT_EQ(again.profiles[0]->tracesStored, stored0);
}

// A write cut short by the file-size limit: the part written is cut off again
// and the trace is reported as not written. Runs in a child process, which
// alone carries the limit.
TEST(CrashRepair, TraceWrittenInPartIsCutOff)
{
    TempDir dir;
    const int samples = 700; // 1400 bytes: the 10000-byte limit falls inside trace 8
    const fs::path file = dir / "L_A000.rd3";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim {10000, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            ::_exit(3);
        CProfile p(0, file.string(), samples);
        if (p.CreateDataFile() != 0)
            ::_exit(4);
        CTrace t(samples);
        int stored = 0;
        for (int k = 0; k < 20; ++k) {
            t.assignSamples(traceOf(samples, k).data());
            if (p.StoreTrace(t) != 0)
                break;
            ++stored;
        }
        // The failing trace is neither counted nor shown.
        if (stored != 7 || p.tracesStored != 7 || p.recentTraces.size() != 7u)
            ::_exit(5);
        // And the file goes on at the right place once space is back.
        lim = {RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            ::_exit(7);
        t.assignSamples(traceOf(samples, 99).data());
        ::_exit(p.StoreTrace(t) == 0 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string bytes = readFileBytes(file);
    ASSERT_EQ(bytes.size(), 8u * samples * 2);
    for (int k = 0; k < 8; ++k) {
        const auto t = traceOf(samples, k < 7 ? k : 99);
        ASSERT_EQ(std::memcmp(bytes.data() + static_cast<std::size_t>(k) * samples * 2, t.data(), samples * 2), 0)
            << "trace " << k;
    }
}

// The same for a batch of traces written at once: the traces that fit whole
// stay and are counted, the one cut in part is removed, and writing goes on
// at the right place. A batch beyond 1024 traces takes several calls.
TEST(CrashRepair, BatchWrittenInPartKeepsItsWholeTraces)
{
    TempDir dir;
    const int samples = 700; // 1400 bytes: the limit falls inside trace 1500
    const std::size_t limit = 1500u * 1400u + 600u;
    const fs::path file = dir / "B_A000.rd3";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim {limit, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            ::_exit(3);
        CProfile p(0, file.string(), samples);
        if (p.CreateDataFile() != 0)
            ::_exit(4);
        std::vector<CTrace> batch;
        for (int k = 0; k < 2000; ++k) {
            batch.emplace_back(samples);
            batch.back().assignSamples(traceOf(samples, k).data());
        }
        if (p.StoreTraces(batch.data(), int(batch.size())) != 1500 || p.tracesStored != 1500 ||
            p.recentTraces.size() != 1500u)
            ::_exit(5);
        lim = {RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
            ::_exit(7);
        batch[0].assignSamples(traceOf(samples, 9999).data());
        ::_exit(p.StoreTraces(batch.data(), 1) == 1 && p.tracesStored == 1501 ? 0 : 6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string bytes = readFileBytes(file);
    ASSERT_EQ(bytes.size(), 1501u * samples * 2);
    for (int k = 0; k < 1501; ++k) {
        const auto t = traceOf(samples, k < 1500 ? k : 9999);
        ASSERT_EQ(std::memcmp(bytes.data() + static_cast<std::size_t>(k) * samples * 2, t.data(), samples * 2), 0)
            << "trace " << k;
    }
}

// A real file system that fills up in the middle of a trace.
TEST(CrashRepair, FullFileSystemLeavesWholeTraces)
{
    TempDir dir;
    TmpfsMount mnt(dir / "mnt", "size=64k");
    if (!mnt.mounted)
        GTEST_SKIP() << mnt.why;
    const int samples = 700; // 1400 bytes: traces do not fit the pages evenly
    CProfile p(0, (mnt.path / "Full.rd3").string(), samples);
    ASSERT_EQ(p.CreateDataFile(), 0);
    CTrace t(samples);
    int result = 0;
    for (int k = 0; k < 1000 && result == 0; ++k) {
        t.assignSamples(traceOf(samples, k).data());
        result = p.StoreTrace(t);
    }
    EXPECT_EQ(result, -2);
    EXPECT_GT(p.tracesStored, 10);
    p.CloseDataFile();
    EXPECT_EQ(fs::file_size(mnt.path / "Full_A000.rd3"), static_cast<std::uintmax_t>(p.tracesStored) * samples * 2);
}

TEST(CrashRepair, StoreTraceAddsToTheViewOnlyWhatWasWritten)
{
    CProfile closed(0, "", 16);
    CTrace t(16);
    EXPECT_EQ(closed.StoreTrace(t), -2);
    EXPECT_TRUE(closed.recentTraces.empty());
    EXPECT_EQ(closed.tracesStored, 0);
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    CProfile full(0, "", 16);
    full.rd3Path = "/dev/full";
    ASSERT_EQ(full.CreateDataFile(), 0);
    EXPECT_EQ(full.StoreTrace(t), -2);
    EXPECT_TRUE(full.recentTraces.empty());
    EXPECT_EQ(full.tracesStored, 0);
}

TEST(CrashRepair, WriteHeadersWritesEveryChannelAndReportsTheFirstFailure)
{
    TempDir dir;
    writeProfile(dir.path(), 3, 4, 0);
    CProfileSet set;
    ASSERT_EQ(set.OpenExisting((dir / "R_001_A000.rd3").string()), 0);
    for (auto& p : set.profiles)
        p->tracesStored = 40 + p->channelIndex;
    set.profiles[1]->radPath = (dir / "gone" / "x.rad").string();
    EXPECT_EQ(set.WriteHeaders(), 6);
    EXPECT_EQ(lineOf(readFileBytes(dir / "R_001_A000.rad"), "LAST TRACE:"), "LAST TRACE:40");
    EXPECT_EQ(lineOf(readFileBytes(dir / "R_001_A002.rad"), "LAST TRACE:"), "LAST TRACE:42");
}
