// scripts/demo-survey.sh over a two-profile scene: both simulators walk the
// same lines, so every GPS position of each profile lies on its line and the
// buried pipe shows in the traces measured above it.
#include "Geodesy.h"
#include "GermanLocale.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

std::string binDir()
{
    const char* dir = std::getenv("DELVA_BIN_DIR");
    return dir ? dir : ".";
}

struct ShellResult {
    int exit = -1;
    std::string err;
};

ShellResult runShell(const std::string& cmd, const fs::path& errFile)
{
    ShellResult r;
    const int st = std::system((cmd + " >/dev/null 2>" + errFile.string()).c_str());
    r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = readFileBytes(errFile);
    return r;
}

constexpr double kOriginE = 597000.0, kOriginN = 6643000.0;

// The scene: two 1.5 m lines 1 m apart, north then back south, and a pipe
// across both at 0.75 m north, its top 0.6 m down (12 ns at 0.1 m/ns).
const char* const kScene = "delva-scene 1\n"
                           "origin utm 32N 597000 6643000\n"
                           "transit 1\n"
                           "stand 3\n"
                           "profile A 0 0 0 0.5 1.5\n"
                           "profile B 1 1.5 180 0.5 1.5\n"
                           "pipe -1 0.75 2 0.75 0.6 0.1\n";

struct Fix {
    int trace = 0;
    double east = 0, north = 0;
};

std::vector<Fix> corFixes(const fs::path& cor)
{
    std::vector<Fix> out;
    std::istringstream in(readFileBytes(cor));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string date, time, ns, ew;
        double lat = 0, lon = 0;
        Fix x;
        if (!(f >> x.trace >> date >> time >> lat >> ns >> lon >> ew))
            continue;
        const geo::Utm u = geo::ToUtm(ns == "S" ? -lat : lat, ew == "W" ? -lon : lon);
        x.east = u.easting - kOriginE;
        x.north = u.northing - kOriginN;
        out.push_back(x);
    }
    return out;
}

std::vector<std::int16_t> trace(const fs::path& rd3, int samples, int index)
{
    const std::string bytes = readFileBytes(rd3);
    std::vector<std::int16_t> t(std::size_t(samples), 0);
    const std::size_t off = std::size_t(index) * std::size_t(samples) * 2;
    if (off + t.size() * 2 <= bytes.size())
        std::memcpy(t.data(), bytes.data() + off, t.size() * 2);
    return t;
}

int peakAt(const std::vector<std::int16_t>& t, int from, int to, int* value = nullptr)
{
    int best = 0, at = -1;
    for (int i = std::max(from, 0); i <= to && i < int(t.size()); ++i)
        if (std::abs(int(t[std::size_t(i)])) > best) {
            best = std::abs(int(t[std::size_t(i)]));
            at = i;
        }
    if (value)
        *value = best;
    return at;
}

TEST(DemoSurveyProcess, TwoProfilesFollowTheirLinesAndShowThePipe)
{
    const fs::path script = fs::path(DELVA_SOURCE_DIR) / "scripts" / "demo-survey.sh";
    if (!fs::exists(fs::path(binDir()) / "delva-gps-sim"))
        GTEST_SKIP() << "delva-gps-sim is not built";
    // A comma-decimal locale, as on a German laptop: the script's own
    // arithmetic and the start times it hands the simulators must not follow it.
    {
        delva::test::GermanLocale de;
        ASSERT_TRUE(de.active()) << delva::test::GermanLocale::kMissing;
    }
    TempDir dir("demo");
    writeFileBytes(dir / "two.scene", kScene);
    const fs::path out = dir / "run";
    const ShellResult r = runShell("LC_ALL=de_DE.UTF-8 DELVA_BIN_DIR='" + binDir() + "' DELVA_DEMO_SCENE='" + (dir / "two.scene").string() +
                               "' bash '" + script.string() + "' '" + out.string() + "'",
                           dir / "err.txt");
    const bool canSlice = runShell("'" + binDir() + "/delva' slice --help", dir / "slice.txt").exit == 0;
    if (canSlice) {
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(fs::exists(out / "plan.tif")) << r.err;
    } else {
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find("the plan view needs `delva slice`"), std::string::npos) << r.err;
    }

    const std::string project = readFileBytes(out / "project" / "Demo.delva");
    EXPECT_NE(project.find("Demo_000: 1"), std::string::npos) << project << r.err;
    EXPECT_NE(project.find("Demo_001: 1"), std::string::npos) << project << r.err;

    struct Line {
        const char* profile;
        double east, northFrom, northTo;
    };
    const Line lines[] = {{"Demo_000", 0.0, 0.0, 1.5}, {"Demo_001", 1.0, 1.5, 0.0}};
    for (const Line& l : lines) {
        const auto fixes = corFixes(out / "project" / (std::string(l.profile) + ".cor"));
        ASSERT_GE(fixes.size(), 4u) << l.profile;
        for (const Fix& f : fixes) {
            EXPECT_NEAR(f.east, l.east, 0.01) << l.profile << " trace " << f.trace;
            EXPECT_GE(f.north, std::min(l.northFrom, l.northTo) - 0.01) << l.profile;
            EXPECT_LE(f.north, std::max(l.northFrom, l.northTo) + 0.01) << l.profile;
        }
        // Standing at the start before the first trace, at the end after the last.
        EXPECT_NEAR(fixes.front().north, l.northFrom, 0.06) << l.profile;
        EXPECT_NEAR(fixes.back().north, l.northTo, 0.06) << l.profile;

        // The middle channel's traces: the pipe 12 ns (120 samples) below
        // the direct wave above it, and not at the far end. The channel
        // (T8R8 of the default order) sits 0.25 m ahead of the array's
        // reference point, so it is over the pipe, 0.75 m along the line,
        // when the wheel reads 0.5 m.
        const fs::path rd3 = out / "project" / (std::string(l.profile) + "_A007.rd3");
        const int samples = 512;
        const int traces = int(fs::file_size(rd3) / (samples * 2));
        EXPECT_GE(traces, 28) << l.profile;
        EXPECT_LE(traces, 31) << l.profile;
        constexpr double kAhead = 0.25;
        const auto over = trace(rd3, samples, int(std::lround((0.75 - kAhead) / 1.5 * traces)) - 1);
        const int direct = peakAt(over, 0, 80);
        int strength = 0;
        EXPECT_NEAR(peakAt(over, direct + 90, direct + 200, &strength), direct + 120, 6) << l.profile;
        EXPECT_GT(strength, 2000) << l.profile;
        int away = 0;
        peakAt(trace(rd3, samples, traces - 2), direct + 110, direct + 130, &away);
        EXPECT_LT(away, strength / 3) << l.profile;
    }
}

} // namespace
