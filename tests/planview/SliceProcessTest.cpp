// `delva slice` as a user runs it: the keys it prints, the files it writes,
// exit 1 with the reason when nothing can be sliced, and the same bytes under
// a decimal-comma locale.
#include "AppSettings.h"
#include "QtSettingsStore.h"
#include "SliceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace slicetest;
using delva::test::readFileBytes;
using delva::test::TempDir;

// The folder of the delva binary comes from DELVA_BIN_DIR when it is set and not empty. Otherwise
// it is the folder of the running test binary, read through Linux's /proc/self/exe.
fs::path binDir()
{
    if (const char* bin = std::getenv("DELVA_BIN_DIR"); bin && *bin)
        return bin;
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// status is the child's exit code, or 128 plus the signal number when a signal ended it. out and
// err hold the child's stdout and stderr as bytes.
struct SliceRun {
    int status = -1;
    std::string out, err;
};

// The child runs `delva slice` with its output redirected into files in dir, and the parent waits
// for it. Exit 126 means the redirect failed, and 127 means execv failed. _Exit leaves the child
// without running the test process's exit handlers. A locale, when given, sets both LC_ALL and
// LANG for the child only.
SliceRun runSlice(const TempDir& dir, std::vector<std::string> args, const char* locale = nullptr)
{
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            std::_Exit(126);
        if (locale) {
            ::setenv("LC_ALL", locale, 1);
            ::setenv("LANG", locale, 1);
        }
        args.insert(args.begin(), {(binDir() / "delva").string(), "slice"});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), readFileBytes(out), readFileBytes(err)};
}

// Each line's text before the first ": " becomes a key, in output order, and lines without ": "
// are skipped. The std::map built from this keeps the first value of a repeated key.
std::vector<std::pair<std::string, std::string>> keys(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos)
            out.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return out;
}

} // namespace

// A project of two parallel GPS profiles: the keys in order, a UTM system, the
// three files, the window as depth, and the same output under de_DE.UTF-8.
TEST(SliceProcess, ProjectGivesKeysAndFiles)
{
    TempDir dir("sliceproc");
    writeCentre(dir.path());
    TestProfile a;
    a.positions = Positions::Gps;
    a.name = "Site_001";
    writeProfile(dir.path(), a);
    TestProfile b = a;
    b.name = "Site_002";
    b.startEast += 0.4;
    writeProfile(dir.path(), b);
    delva::test::writeFileBytes(dir / "Site.delva", "DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nSWATHS:\nSite_001: 1\nSite_002: 1\n");

    const std::string tif = (dir / "s.tif").string(), png = (dir / "s.png").string(), kmz = (dir / "s.kmz").string();
    const std::vector<std::string> args = {(dir / "Site.delva").string(), "--from", "29", "--to", "35", "--cell",
                                           "0.05", "--out", tif, "--png", png, "--kmz", kmz};
    const SliceRun r = runSlice(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto k = keys(r.out);
    const std::vector<std::string> want = {"width", "height", "cell", "crs", "origin_e", "origin_n", "filled"};
    ASSERT_GE(k.size(), want.size()) << r.out;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(k[i].first, want[i]);
    std::map<std::string, std::string> m(k.begin(), k.end());
    // The centre at longitude 10.75° E, north of the equator, lies in UTM zone 32 north.
    EXPECT_EQ(m["crs"], "EPSG:32632");
    EXPECT_EQ(m["cell"], "0.05");
    // profiles is not among the seven keys checked in order above, so its place in the output is
    // left open.
    EXPECT_EQ(m["profiles"], "2");
    // Two swaths 0.4 m apart with 0.3 m across each: about 0.7 m of columns.
    EXPECT_NEAR(std::stoi(m["width"]), 15, 2);
    const double filled = std::strtod(m["filled"].c_str(), nullptr);
    // filled stays below one because the bounds take in cells no swath covers, such as the 0.1 m
    // left between 0.3 m swaths laid 0.4 m apart.
    EXPECT_GT(filled, 0.5);
    EXPECT_LT(filled, 1.0);
    // The .pgw world file is expected beside the PNG, though no option asks for it.
    for (const std::string& f : {tif, png, kmz, (dir / "s.pgw").string()})
        EXPECT_TRUE(fs::exists(f)) << f;
    // The depth keys follow the others; 29..35 ns at the default 0.1 m/ns.
    const std::vector<std::string> depthKeys = {"depth_from_m", "depth_to_m", "velocity_m_per_ns"};
    ASSERT_GE(k.size(), depthKeys.size());
    for (std::size_t i = 0; i < depthKeys.size(); ++i)
        EXPECT_EQ(k[k.size() - depthKeys.size() + i].first, depthKeys[i]);
    // Depth is half the two-way time times the velocity: 29 ns × 0.1 / 2 = 1.450 m, and 35 ns
    // gives 1.750 m.
    EXPECT_EQ(m["depth_from_m"], "1.450");
    EXPECT_EQ(m["depth_to_m"], "1.750");
    EXPECT_EQ(m["velocity_m_per_ns"], "0.1000");

    const SliceRun de = runSlice(dir, args, "de_DE.UTF-8");
    ASSERT_EQ(de.status, 0) << de.err;
    // The de_DE.UTF-8 output must be byte for byte the same, so every number keeps its decimal
    // point.
    EXPECT_EQ(de.out, r.out);
}

// Nothing to slice: a profile without positions, and a window past the end of
// the traces. Exit 1 with the reason; no file written. Bad arguments exit 2.
TEST(SliceProcess, NothingToSliceExitsOneWithTheReason)
{
    TempDir dir("sliceproc");
    TestProfile s;
    s.positions = Positions::None;
    writeProfile(dir.path(), s);
    const std::string tif = (dir / "none.tif").string();
    // The path is passed without its channel suffix. The profile was written with no position
    // file, which is the reason given.
    SliceRun r = runSlice(dir, {(dir / "P_001").string(), "--from", "29", "--to", "35", "--out", tif});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no positions"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(tif));

    TempDir placed("sliceproc");
    writeProfile(placed.path(), TestProfile {});
    // The trace spans 128 samples × 0.5 ns = 64 ns, so a 300 to 400 ns window lies wholly past its
    // end.
    r = runSlice(placed, {(placed / "P_001_A001.rd3").string(), "--from", "300", "--to", "400"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("outside the traces"), std::string::npos) << r.err;

    for (const std::vector<std::string>& bad :
         {std::vector<std::string> {(placed / "P_001").string(), "--from", "29"},
          {(placed / "P_001").string(), "--from", "29", "--to", "35", "--cell", "0"},
          {(placed / "P_001").string(), "--from", "3,5", "--to", "35"}}) {
        // The three bad cases are a missing --to, a zero cell and a decimal comma in --from. All
        // are argument errors and exit 2.
        r = runSlice(placed, bad);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

// The depth takes the ground velocity of the data-view options (kept in m/µs
// in the program's settings) or --velocity; a decimal comma changes nothing.
TEST(SliceProcess, DepthFollowsTheGroundVelocity)
{
    TempDir dir("sliceproc");
    writeProfile(dir.path(), TestProfile {});
    const std::string profile = (dir / "P_001").string();
    // The velocity is written through QtSettingsStore, so the child delva process reads it from
    // the same stored settings. It is set back to 100 m/µs at the end.
    const auto setVelocity = [](float metresPerMicrosecond) {
        QtSettingsStore store;
        AppSettings app;
        app.read(store);
        app.velocity = metresPerMicrosecond;
        app.saveAtExit(store);
    };
    // 80 m/µs is 0.08 m/ns. 29 ns × 0.08 / 2 gives the 1.160 m expected below, and 35 ns gives
    // 1.400 m.
    setVelocity(80.0f);
    struct Case {
        std::vector<std::string> extra;
        const char* locale;
        std::string from, to, velocity;
    };
    // --velocity 0.12 overrides the stored 0.08: 29 × 0.12 / 2 = 1.740 m and 35 × 0.12 / 2 = 2.100
    // m. Each case runs again under de_DE.UTF-8 to show that the locale changes nothing.
    for (const Case& c : std::vector<Case> {
             {{}, nullptr, "1.160", "1.400", "0.0800"},
             {{}, "de_DE.UTF-8", "1.160", "1.400", "0.0800"},
             {{"--velocity", "0.12"}, nullptr, "1.740", "2.100", "0.1200"},
             {{"--velocity", "0.12"}, "de_DE.UTF-8", "1.740", "2.100", "0.1200"},
         }) {
        std::vector<std::string> args = {profile, "--from", "29", "--to", "35"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const SliceRun r = runSlice(dir, args, c.locale);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto k = keys(r.out);
        std::map<std::string, std::string> m(k.begin(), k.end());
        EXPECT_EQ(m["depth_from_m"], c.from) << r.out;
        EXPECT_EQ(m["depth_to_m"], c.to) << r.out;
        EXPECT_EQ(m["velocity_m_per_ns"], c.velocity) << r.out;
    }
    // Zero, negative and 0.5 m/ns are refused, and so is "0,1" with a decimal comma, even with no
    // locale set. Each exits 2.
    for (const char* bad : {"0", "-0.1", "0.5", "0,1"}) {
        const SliceRun r = runSlice(dir, {profile, "--from", "29", "--to", "35", "--velocity", bad});
        EXPECT_EQ(r.status, 2) << bad;
    }
    setVelocity(100.0f);
}
