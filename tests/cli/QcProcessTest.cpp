// `delva acquire --sim-fault` then `delva qc` as a user runs them: broken
// channels are named with their fault, a sound profile passes, a profile whose
// header disagrees with its file is reported and left as it was.
#include "ParameterFile.h"
#include "QcRecord.h"
#include "AcquireProcessSupport.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::summary;
using delva::test::binDir;
using delva::test::ProgramRun;
using delva::test::runDelva;
using delva::test::TempDir;
using delva::test::writeFastParameters;
using delva::test::writeFileBytes;

// "key=value key=value" lines: channel number -> its keys, and the profile lines.
struct QcLines {
    // A second line for the same channel number replaces the first.
    std::map<int, std::map<std::string, std::string>> channels;
    std::vector<std::map<std::string, std::string>> profiles;
};

// Each line is split into its key=value pairs, and its first word decides where it goes. For
// example, "channel=3 traces=3000 status=flat flat=1.000" becomes channels[3]. Lines that start
// with neither "channel=" nor "profile=" are dropped.
QcLines parseQc(const std::string& text)
{
    QcLines q;
    std::istringstream in(text);
    static const std::regex kv(R"(([a-z_]+)=(\S+))");
    for (std::string line; std::getline(in, line);) {
        std::map<std::string, std::string> m;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), kv); it != std::sregex_iterator(); ++it)
            m[(*it)[1]] = (*it)[2];
        // std::stoi throws if the channel value is not a number, which fails the test.
        if (line.rfind("channel=", 0) == 0)
            q.channels[std::stoi(m["channel"])] = m;
        else if (line.rfind("profile=", 0) == 0)
            q.profiles.push_back(m);
    }
    return q;
}

// Takes the bytes of every regular file under the folder, keyed by path. Two equal snapshots mean
// no file was added, removed or changed.
std::map<fs::path, std::string> folderBytes(const fs::path& folder)
{
    std::map<fs::path, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            m[e.path()] = readFileBytes(e.path());
    return m;
}

class DelvaQc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT inside this helper ends only the helper, not SetUp. Its failure is still
        // recorded against the test.
        writeFastParameters();
        project = dir / "site";
        fs::create_directories(project);
    }
    // One profile; its path without extension.
    std::string acquire(const std::vector<std::string>& extra, int& badChannels)
    {
        // Every profile in the fixture has 3000 traces, so the per-channel and per-profile counts
        // below can be checked as fixed strings.
        std::vector<std::string> args{"acquire", "--simulator", "--project", project.string(), "--traces", "3000"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramRun r = runDelva(dir.path(), args);
        EXPECT_EQ(r.exit, 0) << r.err;
        auto s = summary(r.out);
        EXPECT_EQ(s["traces"], "3000");
        // -1 marks a summary with no bad_channels line, which keeps it apart from a real 0.
        badChannels = s.count("bad_channels") ? std::stoi(s["bad_channels"]) : -1;
        // Empty if the summary has no profile line; the file checks that follow will then fail.
        return s["profile"];
    }
    // Created before SetUp runs, so project can be placed inside it.
    TempDir dir{"qcrun"};
    fs::path project;
};

TEST_F(DelvaQc, FaultedChannelsAreNamedAndASoundProfilePasses)
{
    int bad = -1;
    // The faults are given as "kind:channel" pairs separated by commas, here channels 3 and 7.
    const std::string faulted = acquire({"--sim-fault", "flat:3,saturate:7"}, bad);
    EXPECT_EQ(bad, 2);
    ASSERT_TRUE(fs::exists(faulted + ".qc.json"));

    ProgramRun r = runDelva(dir.path(), {"qc", faulted});
    // qc exits with 1 when any channel is bad.
    EXPECT_EQ(r.exit, 1) << r.err;
    QcLines q = parseQc(r.out);
    ASSERT_EQ(q.channels.size(), 16u) << r.out;
    for (const auto& [ch, m] : q.channels) {
        // The status word is "saturated", while the fault was given as "saturate".
        const std::string want = ch == 3 ? "flat" : ch == 7 ? "saturated" : "ok";
        EXPECT_EQ(m.at("status"), want) << "channel " << ch;
        EXPECT_EQ(m.at("traces"), "3000");
    }
    // The share of affected traces, printed with three decimals.
    EXPECT_EQ(q.channels[3]["flat"], "1.000");
    EXPECT_EQ(q.channels[7]["saturated"], "1.000");
    ASSERT_EQ(q.profiles.size(), 1u);
    EXPECT_EQ(q.profiles[0]["profile"], fs::path(faulted).filename().string());
    EXPECT_EQ(q.profiles[0]["channels"], "16");
    EXPECT_EQ(q.profiles[0]["bad_channels"], "2");
    // The counters come from the record the measurement left.
    for (const char* k : {"lost_messages", "kernel_drops", "dropped_traces", "filler_traces"})
        EXPECT_EQ(q.profiles[0][k], "0") << k;
    // The alarms raised while measuring, in the record: the two broken channels
    // from their first traces (broken from the start), nothing else.
    QcRecord record;
    std::string error;
    ASSERT_TRUE(readQcRecord(faulted + ".qc.json", record, error)) << error;
    std::map<int, std::string> alarmed;
    for (const QcAlarm& a : record.alarms) {
        EXPECT_TRUE(a.active) << a.kind << " ended at " << a.trace;
        // A fault present from the start should raise its alarm early. The first 500 traces are
        // about the first second at the fast trigger.
        EXPECT_LT(a.trace, 500) << a.kind; // within the first second's traces
        EXPECT_FALSE(a.time.empty());
        // Kinds are joined per channel, so a second alarm on the same channel (for example
        // "flatflat") fails the comparison.
        alarmed[a.channel] += a.kind;
    }
    EXPECT_EQ(alarmed, (std::map<int, std::string>{{3, "flat"}, {7, "saturated"}}));
    EXPECT_NE(r.out.find("flat"), std::string::npos);

    int cleanBad = -1;
    const std::string clean = acquire({}, cleanBad);
    EXPECT_EQ(cleanBad, 0);
    // A single channel file is enough to name the profile; qc still reports all 16 channels.
    r = runDelva(dir.path(), {"qc", clean + "_A005.rd3"});
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    q = parseQc(r.out);
    ASSERT_EQ(q.channels.size(), 16u);
    for (const auto& [ch, m] : q.channels)
        EXPECT_EQ(m.at("status"), "ok") << "channel " << ch;
    // No false alarm on the simulated scene, direct wave and hyperbolas included.
    ASSERT_TRUE(readQcRecord(clean + ".qc.json", record, error)) << error;
    for (const QcAlarm& a : record.alarms)
        ADD_FAILURE() << "alarm " << a.kind << " on channel " << a.channel << " at trace " << a.trace;

    // The project holds both; --json says the same in one document.
    fs::path projectFile;
    // The project folder is expected to hold one .delva file. If there are several, the last one
    // listed wins.
    for (const auto& e : fs::directory_iterator(project))
        if (e.path().extension() == ".delva")
            projectFile = e.path();
    ASSERT_FALSE(projectFile.empty());
    // The project covers both profiles, so the exit code is 1 because of the faulted one.
    r = runDelva(dir.path(), {"qc", projectFile.string(), "--json"});
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.out.find("\"bad_channels\": 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"bad_channels\": 0"), std::string::npos);
    // The exact key order and spacing of the JSON matter to this check.
    EXPECT_NE(r.out.find("{\"channel\": 7, \"traces\": 3000, \"status\": \"saturated\""), std::string::npos);
    EXPECT_NE(r.out.find("\"bad_profiles\": 1"), std::string::npos);
}

TEST_F(DelvaQc, HeaderThatDisagreesIsReportedAndNothingChanges)
{
    int bad = -1;
    const std::string base = acquire({}, bad);
    // A crash left half a trace on channel 2.
    const fs::path rd3 = base + "_A002.rd3";
    // 100 extra bytes are less than one trace of 256 samples, so the file length no longer matches
    // the header's 3000 traces.
    writeFileBytes(rd3, readFileBytes(rd3) + std::string(100, '\x05'));
    const auto before = folderBytes(project);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"qc", base}, std::vector<std::string>{"qc", base + "_A002.rad", "--json"}}) {
        const ProgramRun r = runDelva(dir.path(), args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find("_A002.rad says 3000 traces"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("left unchanged"), std::string::npos);
        EXPECT_EQ(folderBytes(project), before);
    }
    // Run again to read the per-profile lines on stdout, which the loop above did not check.
    const ProgramRun r = runDelva(dir.path(), {"qc", base});
    const QcLines q = parseQc(r.out);
    ASSERT_EQ(q.profiles.size(), 1u);
    EXPECT_EQ(q.profiles[0].at("consistent"), "no");
    // A length mismatch shows as consistent=no and does not count as a bad channel.
    EXPECT_EQ(q.profiles[0].at("bad_channels"), "0");
}

TEST_F(DelvaQc, RecordIsKeptCurrentWhileMeasuring)
{
    const fs::path out = dir / "live-out.txt", err = dir / "live-err.txt";
    // fork and execv rather than runDelva, so the test can watch the record while the measurement
    // is still running.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            std::_Exit(126);
        // execv does not search PATH, so argv[0] is the full path to the program.
        std::vector<std::string> args{(binDir() / "delva").string(), "acquire", "--simulator", "--project",
                                      project.string(), "--seconds", "60", "--sim-fault", "noise:4"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    fs::path record;
    bool seen = false, running = true;
    // Polls every 100 ms, at most 400 times (about 40 s), and stops as soon as the record appears
    // or the child exits. The 60-second measurement outlasts this window.
    for (int i = 0; i < 400 && !seen && running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& e : fs::directory_iterator(project))
            if (e.path().string().ends_with(".qc.json"))
                record = e.path();
        seen = !record.empty();
        // waitpid with WNOHANG returns 0 while the child is still alive.
        running = ::waitpid(pid, nullptr, WNOHANG) == 0;
    }
    EXPECT_TRUE(running) << "the measurement ended early: " << readFileBytes(err);
    ASSERT_TRUE(seen) << readFileBytes(err);
    QcRecord r;
    std::string error;
    ASSERT_TRUE(readQcRecord(record.string(), r, error)) << error;
    ASSERT_EQ(r.channels.size(), 16u);
    // noise:4 faulted channel 4, which must already show as Noisy in the record written during the
    // measurement.
    EXPECT_EQ(r.channels[4].status, QcStatus::Noisy);
    EXPECT_GT(r.channels[0].traces, 0u);
    ::kill(pid, SIGINT);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << readFileBytes(err);
    // The stop wrote the final record over it.
    ASSERT_TRUE(readQcRecord(record.string(), r, error)) << error;
    EXPECT_EQ(r.channels[4].status, QcStatus::Noisy);
    EXPECT_EQ(r.badChannels(), 1);
}

TEST(DelvaQcArguments, BadArgumentsExitTwo)
{
    TempDir dir("qcargs");
    // Every case is a usage error: a missing or extra path, an unknown option, an unknown fault
    // kind, an empty channel, a trailing comma, and --sim-fault without --simulator.
    const std::vector<std::vector<std::string>> cases = {
        {"qc"},
        {"qc", "a", "b"},
        {"qc", "--bogus", "x"},
        {"acquire", "--simulator", "--sim-fault", "melt:3"},
        {"acquire", "--simulator", "--sim-fault", "flat:"},
        {"acquire", "--simulator", "--sim-fault", "flat:3,"},
        {"acquire", "--sim-fault", "flat:3"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runDelva(dir.path(), c);
        EXPECT_EQ(r.exit, 2) << c.back() << ": " << r.err;
    }
    // A path that names no profile is not one.
    const ProgramRun r = runDelva(dir.path(), {"qc", (dir / "nothing_here").string()});
    // A path that exists in no form is a run failure (1), not a usage error (2).
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("is no profile"), std::string::npos);
}

} // namespace
