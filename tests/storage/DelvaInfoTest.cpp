// Runs the built `delva` program on files written here.
#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "ParameterFile.h"
#include "ProjectFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

namespace fs = std::filesystem;
using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {

// Outcome of one delva run: status holds the exit code only when the process exited normally and
// stays -1 otherwise, while out and err hold the captured standard output and standard error text.
struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Single-quotes an argument for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and paths with spaces or quotes reach delva as one
// argument.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// DELVA_BIN_DIR, or the folder of this test program (the same bin/ folder).
fs::path binDir()
{
    // An empty DELVA_BIN_DIR counts as unset.
    if (const char* bin = std::getenv("DELVA_BIN_DIR"); bin && *bin)
        return bin;
    std::error_code ec;
    // If the link cannot be read, ec is set and an empty path comes back, so delva is then looked
    // up relative to the working directory.
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// Builds one shell command with every argument quoted and sends standard output and error into
// out.txt and err.txt in the temp folder. It runs the command with std::system and reads both
// files back, and each run overwrites the previous run's files.
ProcessRun runDelva(const TempDir& dir, const std::vector<std::string>& args)
{
    ProcessRun r;
    std::string cmd = quoted((binDir() / "delva").string());
    for (const auto& a : args)
        cmd += " " + quoted(a);
    cmd += " >" + quoted((dir / "out.txt").string()) + " 2>" + quoted((dir / "err.txt").string());
    const int s = std::system(cmd.c_str());
    // A run ended by a signal reports -1, so it can never match an expected exit code of 0 or 1.
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.out = readFileBytes(dir / "out.txt");
    r.err = readFileBytes(dir / "err.txt");
    return r;
}

class DelvaInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test is skipped rather than failed when no delva program sits in binDir().
        if (!fs::exists(binDir() / "delva"))
            GTEST_SKIP() << "the delva program is not built";
    }
};

} // namespace

// Builds a two-channel profile through CProfileSet and checks what delva info prints for a channel
// file and for the project file. It then checks the project again after files are removed.
TEST_F(DelvaInfo, DescribesAStoredProfile)
{
    TempDir dir;
    ParameterSet set;
    ChannelOrderTable order;
    order.setChannelCount(2);
    order.rows[0] = {1, "T1R1", 0, 0, 1};
    order.rows[1] = {1, "T3R12", 0, 0, 1};
    order.BuildChannelNames(2);
    // In the expected output, 2560 ns is 256 samples of 10 ns, the period at 100 MHz, and the rd3
    // base name Field_007 becomes both the profile name and the swath name.
    CProfile templ(0, "", 256);
    templ.rd3Path = (dir / "Field_007.rd3").string();
    templ.channels = 2;
    templ.frequencySteps = 10;
    templ.systemCalibration = 0.001;
    templ.stacks = 8;
    templ.interval = 0.025;
    templ.antennaName = "Ant400";
    templ.parameterSet = &set;
    ProjectFile project;
    {
        // The set is scoped so it is destroyed before delva runs, and delva sees only what reached
        // the disk.
        CProfileSet ps;
        ASSERT_EQ(ps.CreateChannels(templ, &order, &project), 0);
        CTrace trace(256);
        std::fill(trace.data(), trace.data() + 256, std::int16_t{5});
        // Four traces in channel 0 and one in channel 1 give the per-channel counts traces=4 and
        // traces=1. The profile line reports 4, and consistency still reads yes.
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(ps.profiles[0]->StoreTrace(trace), 0);
        ASSERT_EQ(ps.profiles[1]->StoreTrace(trace), 0);
        ASSERT_EQ(ps.OpenMarkerFile(), 0);
        ps.AddMarker(2, 3);
        for (auto& p : ps.profiles)
            ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    const ProcessRun r = runDelva(dir, {"info", (dir / "Field_007_A001.rad").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "profile: Field_007\n"
              "channels: 2\n"
              "samples: 256\n"
              "traces: 4\n"
              "frequency_mhz: 100\n"
              "time_window_ns: 2560\n"
              "interval: 0.025\n"
              "trigger: distance\n"
              "system_calibration: 0.0010000000\n"
              "antenna: Ant400\n"
              "stacks: 8\n"
              "markers: 1\n"
              "channel 0: T1 - R1 traces=4\n"
              "channel 1: T3 - R12 traces=1\n"
              "consistent: yes\n");

    const ProcessRun p = runDelva(dir, {"info", (dir / "Field.delva").string()});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.out, "project: Field\nswaths: 1\nswath 0: Field_007\nmissing_files: 0\ninconsistent_channels: 0\n"
                     "consistent: yes\n");

    // A day's work checked: every missing channel file is named, exit 1.
    fs::remove(dir / "Field_007_A001.rd3");
    fs::remove(dir / "Field_007_A001.rad");
    // The added Field_008 swath has one channel and no files. Together with the two deleted
    // channel-1 files of Field_007, this makes four missing paths, listed in swath then channel
    // order.
    writeFileBytes(dir / "Field.delva", readFileBytes(dir / "Field.delva") + "Field_008: 1\n");
    const ProcessRun m = runDelva(dir, {"info", (dir / "Field.delva").string()});
    EXPECT_EQ(m.status, 1) << m.err;
    EXPECT_EQ(m.out, "project: Field\nswaths: 2\nswath 0: Field_007\nswath 1: Field_008\n"
                     "missing: " + (dir / "Field_007_A001.rd3").string() + "\n"
                     "missing: " + (dir / "Field_007_A001.rad").string() + "\n"
                     "missing: " + (dir / "Field_008_A000.rd3").string() + "\n"
                     "missing: " + (dir / "Field_008_A000.rad").string() + "\n"
                     "missing_files: 4\ninconsistent_channels: 0\nconsistent: no\n");
    EXPECT_NE(m.err.find("4 channel files missing"), std::string::npos) << m.err;
}

TEST_F(DelvaInfo, ErrorsGoToStandardErrorWithNonZeroExit)
{
    TempDir dir;
    writeFileBytes(dir / "Broken_001_A000.rd3", std::string(100, '\0'));
    writeFileBytes(dir / "Broken_001_A000.rad", "SAMPLES:16\r\nCHANNELS:2\r\n"); // channel 1 missing
    writeFileBytes(dir / "NoSwaths.delva", "hello\r\n");
    // Each case expects a non-zero exit, empty standard output and the given text somewhere in
    // standard error.
    struct Case { const char* name; std::vector<std::string> args; const char* errText; } cases[] = {
        {"missing channel", {"info", (dir / "Broken_001_A000.rd3").string()}, "Open Files Error"},
        {"no such file", {"info", (dir / "none_A000.rd3").string()}, "Open Files Error"},
        {"not a project", {"info", (dir / "NoSwaths.delva").string()}, "SWATHS:"},
        {"missing project", {"info", (dir / "none.delva").string()}, "cannot open"},
        {"wrong extension", {"info", (dir / "x.txt").string()}, ".delva, .rd3 or .rad"},
        {"no path", {"info"}, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun r = runDelva(dir, c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    }
}
