// `delva acquire` as a user runs it: a whole profile with its summary, a stop
// by SIGINT, and a SIGKILL in the middle of a profile.
#include "CProfileSet.h"
#include "ParameterFile.h"
#include "ProfileCheck.h"
#include "AcquireProcessSupport.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::summary;
using delva::test::binDir;
using delva::test::TempDir;
using delva::test::writeFastParameters;

// A spawned delva process: its pid, -1 until forked, and the files that take its stdout and
// stderr.
struct Child {
    pid_t pid = -1;
    fs::path out, err;
};

// Forks; the child points stdout and stderr at out.txt and err.txt in dir and runs "delva acquire"
// with args, while the parent returns at once with the pid. Every call in the same dir reuses
// these two files.
Child spawn(const TempDir& dir, const std::vector<std::string>& args)
{
    Child c;
    c.out = dir / "out.txt";
    c.err = dir / "err.txt";
    c.pid = ::fork();
    if (c.pid == 0) {
        std::FILE* o = std::freopen(c.out.c_str(), "w", stdout);
        std::FILE* e = std::freopen(c.err.c_str(), "w", stderr);
        (void)o;
        (void)e;
        std::vector<std::string> all{"acquire"};
        all.insert(all.end(), args.begin(), args.end());
        delva::test::execProgram("delva", all);
    }
    return c;
}

// Blocks until the child ends and reports its exit code, or 128 plus the signal the shell's way,
// so SIGKILL (9) gives 137.
int waitExit(const Child& c)
{
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Polls every 50 ms, seconds * 20 times, until the file exists and holds at least bytes; the error
// codes keep a missing or half-created file from throwing.
bool waitForTraces(const fs::path& rd3, std::uintmax_t bytes, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        std::error_code ec;
        if (fs::exists(rd3, ec) && fs::file_size(rd3, ec) >= bytes)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(DelvaAcquire, WholeProfileWithSummary)
{
    writeFastParameters();
    TempDir dir("acq");
    const fs::path project = dir / "site";
    fs::create_directories(project);
    // 400 traces with a marker every 100 should give exactly four markers and 400 traces on every
    // channel.
    const Child c = spawn(dir, {"--simulator", "--project", project.string(), "--traces", "400", "--trigger",
                                "time", "--marker-every", "100"});
    ASSERT_EQ(waitExit(c), 0) << readFileBytes(c.err);
    auto s = summary(readFileBytes(c.out));
    // Each key must be present, whatever its value.
    for (const char* key : {"profile", "channels", "traces", "filler_traces", "lost_messages", "kernel_drops",
                            "dropped_traces", "errors", "export_errors"})
        EXPECT_TRUE(s.count(key)) << key;
    EXPECT_EQ(s["traces"], "400");
    EXPECT_EQ(s["errors"], "0");
    EXPECT_EQ(s["lost_messages"], "0");
    EXPECT_EQ(s["dropped_traces"], "0");
    EXPECT_EQ(s["export_errors"], "0");
    const std::string name = fs::path(s["profile"]).filename().string();
    // The profile takes the project folder's name with the suffix _000.
    EXPECT_EQ(name, "site_000");
    const int channels = std::stoi(s["channels"]);
    ASSERT_GT(channels, 0);
    for (int ch = 0; ch < channels; ++ch) {
        // Each channel's files must agree with each other and end at trace 400.
        const auto on = acqtest::readChannel(project, name, ch);
        EXPECT_TRUE(on.consistent()) << ch;
        EXPECT_EQ(on.lastTrace, 400) << ch;
    }
    // Markers every 100 traces, one at each.
    const std::string mrk = readFileBytes(project / (name + ".mrk"));
    std::istringstream lines(mrk);
    std::string line;
    std::getline(lines, line); // header
    std::vector<int> at;
    // After the header each line holds trace, reserved and type; reading stops at the first line
    // that does not parse as three integers.
    for (int trace, reserved, type; lines >> trace >> reserved >> type;)
        at.push_back(trace);
    EXPECT_EQ(at, (std::vector<int>{100, 200, 300, 400})) << mrk;
    EXPECT_TRUE(fs::exists(project / (name + ".cpdt")));
    EXPECT_TRUE(fs::exists(project / "site.delva"));

    // The reader the program ships agrees.
    const std::string info = (binDir() / "delva").string() + " info '" + (project / (name + "_A000.rd3")).string() +
                             "' >'" + (dir / "info.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(info.c_str()), 0) << readFileBytes(dir / "info.txt");
    // A time-triggered profile says so: its interval is seconds, not metres.
    const std::string text = readFileBytes(dir / "info.txt");
    EXPECT_NE(text.find("trigger: time"), std::string::npos) << text;
    const std::string header = readFileBytes(project / (name + "_A000.rad"));
    // The header lines must appear exactly as written, CRLF endings included.
    EXPECT_NE(header.find("DISTANCE FLAG:0\r\nTIME FLAG:128\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("DISTANCE INTERVAL: 0.000000"), std::string::npos) << header;
}

TEST(DelvaAcquire, InterruptStopsNormally)
{
    writeFastParameters();
    TempDir dir("int");
    const Child c = spawn(dir, {"--simulator", "--project", dir.path().string(), "--name", "Line_7"});
    // Waits up to 30 s for 256 * 2 * 200 = 102400 bytes in the first channel's data file; the
    // check below then asks for at least 200 traces.
    ASSERT_TRUE(waitForTraces(dir / "Line_7_A000.rd3", 256 * 2 * 200, 30)) << readFileBytes(c.err);
    ::kill(c.pid, SIGINT);
    ASSERT_EQ(waitExit(c), 0) << readFileBytes(c.err);
    const auto s = summary(readFileBytes(c.out));
    ASSERT_TRUE(s.count("traces"));
    const auto on = acqtest::readChannel(dir.path(), "Line_7", 0);
    EXPECT_TRUE(on.consistent());
    EXPECT_GE(on.lastTrace, 200);
}

TEST(DelvaAcquire, KilledMidProfileLeavesReadableFiles)
{
    writeFastParameters();
    TempDir dir("kill");
    const Child c = spawn(dir, {"--simulator", "--project", dir.path().string(), "--name", "Crash"});
    // Long enough for several header rewrites.
    ASSERT_TRUE(waitForTraces(dir / "Crash_A000.rd3", 256 * 2 * 1500, 60)) << readFileBytes(c.err);
    ::kill(c.pid, SIGKILL);
    // SIGKILL cannot be caught, so waitExit reports 128 + SIGKILL.
    EXPECT_EQ(waitExit(c), 128 + SIGKILL);

    // The headers were kept current while measuring.
    std::vector<acqtest::ChannelOnDisk> before;
    // Reads channels from 0 upward until one has no files; each channel is read once for the test
    // and once more to store.
    for (int ch = 0; acqtest::readChannel(dir.path(), "Crash", ch).exists; ++ch)
        before.push_back(acqtest::readChannel(dir.path(), "Crash", ch));
    ASSERT_FALSE(before.empty());
    EXPECT_GT(before[0].lastTrace, 0);

    // Opening uses the whole traces on disk and changes nothing; the repair
    // puts the files right.
    CProfileSet set;
    // 0 means the crashed profile set opened.
    ASSERT_EQ(set.OpenExisting((dir / "Crash_A000.rd3").string()), 0);
    ASSERT_EQ(set.profiles.size(), before.size());
    // Opening must not alter the files: each header's last trace and each data file's size stay as
    // they were.
    for (std::size_t ch = 0; ch < set.profiles.size(); ++ch) {
        const auto on = acqtest::readChannel(dir.path(), "Crash", int(ch));
        EXPECT_EQ(on.lastTrace, before[ch].lastTrace) << ch;
        EXPECT_EQ(on.rd3Bytes, before[ch].rd3Bytes) << ch;
    }
    const std::string repair = (binDir() / "delva").string() + " repair '" + (dir / "Crash_A000.rd3").string() +
                               "' >'" + (dir / "repair.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(repair.c_str()), 0) << readFileBytes(dir / "repair.txt");
    for (std::size_t ch = 0; ch < set.profiles.size(); ++ch) {
        const auto on = acqtest::readChannel(dir.path(), "Crash", int(ch));
        EXPECT_TRUE(on.consistent()) << ch << ": " << on.lastTrace << " traces, " << on.rd3Bytes << " bytes";
        // The trace counts that OpenExisting found before the repair must match what the repaired
        // headers say.
        EXPECT_EQ(set.profiles[ch]->tracesStored, on.lastTrace) << ch;
        // Never fewer traces than its header promised before the repair.
        EXPECT_GE(on.lastTrace, before[ch].lastTrace) << ch;
    }
}

// --project DIR names the profiles after DIR's own project, never after the
// window program's last one.
TEST(DelvaAcquire, ProjectNameComesFromTheFolder)
{
    writeFastParameters();
    // exit is the expected status; profile is the expected profile name, or nullptr when the run
    // must fail; said is text that must appear on stderr.
    struct Case {
        const char* name;
        const char* folder;
        std::vector<std::string> projects; // project files already there
        int exit;
        const char* profile;
        const char* said;
    } cases[] = {
        {"its one project file", "work", {"Street12"}, 0, "Street12_000", "project Street12 (from Street12.delva"},
        {"no project file: the folder's name", "Bridge", {}, 0, "Bridge_000", "project Bridge (from the folder's name"},
        {"several: the one named like the folder", "Yard", {"Other", "Yard"}, 0, "Yard_000", "project Yard (from Yard.delva"},
        {"several, none like the folder", "Mixed", {"A", "B"}, 1, nullptr, "several project files (A.delva, B.delva)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder per case keeps one case's project files out of the next.
        TempDir dir("name");
        const fs::path project = dir / c.folder;
        fs::create_directories(project);
        for (const std::string& p : c.projects)
            std::ofstream(project / (p + ".delva")) << "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\n";
        const Child ch = spawn(dir, {"--simulator", "--project", project.string(), "--traces", "20"});
        ASSERT_EQ(waitExit(ch), c.exit) << readFileBytes(ch.err);
        EXPECT_NE(readFileBytes(ch.err).find(c.said), std::string::npos) << readFileBytes(ch.err);
        // A refused run writes nothing to stdout.
        if (!c.profile) {
            EXPECT_TRUE(readFileBytes(ch.out).empty());
            continue;
        }
        auto s = summary(readFileBytes(ch.out));
        // The summary names the profile by its full path inside the project folder.
        EXPECT_EQ(s["profile"], (project / c.profile).string());
        EXPECT_TRUE(acqtest::readChannel(project, c.profile, 0).consistent());
    }
}

// The profile is stored but the files for the slicing program are not: the
// summary counts the export's errors and the exit status says so.
TEST(DelvaAcquire, FailedExportAfterTheStopExitsThree)
{
    writeFastParameters();
    TempDir dir("exp3");
    const fs::path project = dir / "Blocked";
    fs::create_directories(project);
    // A plain file where the export folder belongs makes the export fail while the profile itself
    // is stored, so the exit status is 3 and errors stay 0.
    std::ofstream(project / "Blocked_Tomvex") << "a file where the export folder belongs";
    const Child c = spawn(dir, {"--simulator", "--project", project.string(), "--traces", "30"});
    ASSERT_EQ(waitExit(c), 3) << readFileBytes(c.err);
    auto s = summary(readFileBytes(c.out));
    ASSERT_TRUE(s.count("export_errors")) << readFileBytes(c.out);
    EXPECT_GE(std::stoi(s["export_errors"]), 1);
    EXPECT_EQ(s["errors"], "0");
    EXPECT_NE(readFileBytes(c.err).find("Tom-Vex file create error!"), std::string::npos) << readFileBytes(c.err);
    EXPECT_TRUE(acqtest::readChannel(project, "Blocked_000", 0).consistent());
}

// Over a survey scene the built-in unit simulates the array the program is
// set up for: the default channel order puts every channel a quarter metre
// ahead of the reference point, so a pipe across the line 1.5 m from its start
// is under the channels when the wheel reads 1.25 m (trace 25 at 5 cm), not
// 1.5 m.
TEST(DelvaAcquire, OverASceneEachChannelSeesTheGroundWhereTheOrderPlacesIt)
{
    // The parameters go under XDG_DATA_HOME/DELVASoft, so the variable must be set and non-empty.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const fs::path folder = fs::path(data) / "DELVASoft";
    fs::create_directories(folder);
    // Without the channel-order file the program uses its default order.
    fs::remove(folder / "ch_order.cfb"); // the default order comes back
    ParameterFile pf;
    // 512 samples, 4 stacks and a 0.05 m distance interval: 50 traces cover 2.5 m.
    pf.selectedSet().samples = 512;
    pf.selectedSet().stacks = 4;
    pf.selectedSet().interval = 0.05;
    pf.triggerSource = TriggerDistance;
    ASSERT_TRUE(pf.save(folder / "eeprom.dat"));
    TempDir dir("scene");
    const fs::path project = dir / "walk";
    fs::create_directories(project);
    delva::test::writeFileBytes(dir / "line.scene", "delva-scene 1\norigin utm 32N 597000 6643000\n"
                                                    "profile a 0 0 0 1 3\npipe -2 1.5 2 1.5 0.5 0.1\n");
    const Child c = spawn(dir, {"--simulator", "--scene", (dir / "line.scene").string(), "--trigger", "distance",
                                "--traces", "50", "--project", project.string()});
    ASSERT_EQ(waitExit(c), 0) << readFileBytes(c.err);
    const std::string order = readFileBytes(project / "walk_000.cfb");
    // The profile's order file must carry the T1R1 line exactly as written.
    ASSERT_NE(order.find("T1R1 -0.600000 0.250000"), std::string::npos) << order;

    CProfileSet set;
    ASSERT_EQ(set.OpenExisting((project / "walk_000_A000.rd3").string()), 0);
    for (const auto& p : set.profiles) {
        SCOPED_TRACE(p->channelIndex);
        ASSERT_EQ(p->tracesStored, 50);
        // One buffer for all 50 traces, trace t starting at t * samples.
        std::vector<std::int16_t> x(std::size_t(50) * std::size_t(p->samples));
        ASSERT_EQ(p->ReadTraces(0, 50, x.data()), 50);
        // The pipe's hyperbola: the trace where it comes earliest, after the
        // direct wave (the largest sample of the first trace).
        const auto trace = [&](int t) { return x.data() + std::size_t(t) * std::size_t(p->samples); };
        // The direct wave is the largest magnitude in trace 0; on ties the earliest sample is
        // kept.
        int direct = 0;
        for (int i = 0; i < p->samples; ++i)
            if (std::abs(trace(0)[i]) > std::abs(trace(0)[direct]))
                direct = i;
        int apex = -1, earliest = p->samples;
        for (int t = 0; t < 50; ++t) {
            // The search starts 50 samples past the direct wave so that wave is not picked again;
            // at ends on the strongest sample from there.
            int at = direct + 50;
            for (int i = direct + 50; i < p->samples; ++i)
                if (std::abs(trace(t)[i]) > std::abs(trace(t)[at]))
                    at = i;
            // The strict comparison keeps the first trace among equally early ones.
            if (at < earliest) {
                earliest = at;
                // apex is one-based. The pipe at 1.5 m under channels 0.25 m ahead gives 1.25 m /
                // 0.05 m = 25, and the check allows one trace either way.
                apex = t + 1;
            }
        }
        EXPECT_NEAR(apex, 25, 1);
    }
}

TEST(DelvaAcquire, BadOptionsAreRefused)
{
    TempDir dir("bad");
    // Each argument set must be refused with exit status 2 and the usage text on stderr; args[0]
    // labels a failing case.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--traces", "0"}, {"--trigger", "wheel"}, {"--name", "../escape"},
          {"--simulator", "--interface", "eth0"}, {"--traces", "5", "--seconds", "2"}, {"--bogus"}}) {
        const Child c = spawn(dir, args);
        EXPECT_EQ(waitExit(c), 2) << args[0];
        EXPECT_NE(readFileBytes(c.err).find("Usage:"), std::string::npos);
    }
}

} // namespace
