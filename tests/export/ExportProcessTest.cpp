// The export as a user meets it: `delva acquire` into a project folder leaves
// the files for the slicing program in the export folder, `delva info` reads a
// combined file back, and `delva export` writes the same files again from the
// stored profiles.
#include "ParameterFile.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::binDir;
using delva::test::ProgramRun;
using delva::test::runDelva;
using delva::test::TempDir;
using delva::test::writeFileBytes;

// Each trace holds 256 two-byte samples, so one trace takes 512 bytes in an .rd3 file; traceOf and
// the size checks below depend on this.
constexpr int kSamples = 256;
constexpr int kTraces = 300;

// Returns XDG_DATA_HOME/DELVASoft, or an empty path when the variable is unset or empty;
// writeSettings stops the test in that case.
fs::path settingsFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return data && *data ? fs::path(data) / "DELVASoft" : fs::path();
}

// A fast time trigger (about 500 traces a second) and an order that takes
// every other channel into the combined file, in the settings folder the
// program uses.
void writeSettings()
{
    const fs::path folder = settingsFolder();
    // ASSERT_* in a void helper only returns from the helper, so the calling test goes on after a
    // failure here.
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder);
    ParameterFile pf;
    ParameterSet& s = pf.selectedSet();
    s.samples = kSamples;
    s.stacks = 1;
    s.interval = 0.002;
    pf.triggerSource = TriggerTime;
    ASSERT_TRUE(pf.save(folder / "eeprom.dat"));
    std::string order;
    // Row i gives channel i an x offset of -0.6 + 0.08*(i-1), a y offset of 0.25 and the flag i %
    // 2. Only odd rows are flagged (i = 1, 3 … 15, the zero-based channels 0, 2 … 14), so eight
    // channels go into the combined file. Their offsets run from -0.6 to 0.52, the list checked
    // from `delva info`.
    for (int i = 1; i <= 16; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "1 T%dR%d %f 0.250000 %d\n", i, i, -0.6 + 0.08 * (i - 1), i % 2);
        order += line;
    }
    writeFileBytes(folder / "ch_order.cfb", order);
}

// Splits each line at the first separator into key and value and drops a trailing '\r' from CRLF
// headers. Lines without the separator are skipped, and for a repeated key emplace keeps the first
// value.
std::map<std::string, std::string> keyValues(const std::string& text, const char* separator)
{
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto at = line.find(separator);
        if (at != std::string::npos)
            m.emplace(line.substr(0, at), line.substr(at + std::strlen(separator)));
    }
    return m;
}

// Trace k of a raw file is the 512 bytes starting at k*512. substr throws if that start lies past
// the end and returns fewer bytes if the file is short.
std::string traceOf(const std::string& file, int k)
{
    return file.substr(static_cast<std::size_t>(k) * 2 * kSamples, 2 * kSamples);
}

} // namespace

// A new folder: the first profile creates a project named after the folder,
// and both profiles' exports share the folder that goes with it.
TEST(DelvaExport, FirstProfileOfANewFolderExportsBesideTheNext)
{
    writeSettings();
    TempDir dir("first");
    const fs::path project = dir / "fresh";
    fs::create_directories(project);
    for (int i = 0; i < 2; ++i) {
        // Two runs into the same folder give two profiles, numbered _000 and _001.
        const ProgramRun a = runDelva(dir.path(), {"acquire", "--simulator", "--project", project.string(), "--traces", "50"});
        ASSERT_EQ(a.exit, 0) << a.err;
    }
    // No project file existed, so the project takes the folder's name, "fresh".
    EXPECT_TRUE(fs::exists(project / "fresh.delva"));
    EXPECT_TRUE(fs::exists(project / "fresh_Tomvex" / "fresh_000.rd3"));
    EXPECT_TRUE(fs::exists(project / "fresh_Tomvex" / "fresh_001.rd3"));
}

TEST(DelvaExport, AcquireLeavesTheFilesForTheSlicingProgram)
{
    writeSettings();
    TempDir dir("exp");
    const fs::path project = dir / "site";
    fs::create_directories(project);
    // A project file with no swaths already exists, so the profiles are named after it
    // (Survey_000, Survey_001) rather than after the folder.
    writeFileBytes(project / "Survey.delva", "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\n");
    for (int i = 0; i < 2; ++i) {
        const ProgramRun a = runDelva(dir.path(), {"acquire", "--simulator", "--project", project.string(), "--traces",
                                  std::to_string(kTraces), "--trigger", "time"});
        ASSERT_EQ(a.exit, 0) << a.err;
        EXPECT_EQ(a.err.find("error"), std::string::npos) << a.err;
    }

    const fs::path out = project / "Survey_Tomvex";
    // The export folder gets a copy of the settings folder's FCODES.TXT, and the project folder
    // gets FCODES.TXT.raw.
    EXPECT_EQ(readFileBytes(out / "FCODES.TXT"), readFileBytes(settingsFolder() / "FCODES.TXT"));
    EXPECT_FALSE(readFileBytes(out / "FCODES.TXT").empty());
    EXPECT_TRUE(fs::exists(project / "FCODES.TXT.raw"));
    for (const char* name : {"Survey_000", "Survey_001"}) {
        SCOPED_TRACE(name);
        const std::string rad = readFileBytes(out / (std::string(name) + ".rad"));
        const std::string rd3 = readFileBytes(out / (std::string(name) + ".rd3"));
        const auto h = keyValues(rad, ":");
        ASSERT_TRUE(h.count("LAST TRACE")) << rad;
        // Eight flagged channels of 300 traces: LAST TRACE is 8*300 = 2400, and the combined .rd3
        // is 2400*512 = 1,228,800 bytes.
        EXPECT_EQ(h.at("NUMBER_OF_CH"), "8");
        EXPECT_EQ(h.at("LAST TRACE"), std::to_string(8 * kTraces));
        EXPECT_EQ(rd3.size(), std::size_t(8) * kTraces * 2 * kSamples);
        // A blank line would end the header early, so none may appear in it.
        EXPECT_EQ(rad.find("\r\n\r\n"), std::string::npos);
        EXPECT_EQ(readFileBytes(out / (std::string(name) + "_G01.pos")).rfind("UNITS:m\r\n1 ", 0), 0u);

        // Channels 0, 2, 4 ... in turn, each trace as its channel file holds it.
        for (int k : {0, 1, 7, 8, 1203, 8 * kTraces - 1}) {
            char channel[32];
            std::snprintf(channel, sizeof channel, "_A%03d.rd3", 2 * (k % 8));
            const std::string source = readFileBytes(project / (std::string(name) + channel));
            ASSERT_EQ(traceOf(rd3, k), traceOf(source, k / 8)) << "combined trace " << k;
        }

        // The program's own reader takes the combined file.
        const ProgramRun info = runDelva(dir.path(), {"info", (out / (std::string(name) + ".rd3")).string()});
        ASSERT_EQ(info.exit, 0) << info.out << info.err;
        // `delva info` prints "key: value" lines, so the separator includes the space.
        const auto i = keyValues(info.out, ": ");
        EXPECT_EQ(i.at("combined"), name);
        EXPECT_EQ(i.at("channels"), "8");
        EXPECT_EQ(i.at("traces_per_channel"), std::to_string(kTraces));
        EXPECT_EQ(i.at("consistent"), "yes");
        EXPECT_EQ(i.at("x_offsets"), "-0.600 -0.440 -0.280 -0.120 0.040 0.200 0.360 0.520");
    }

    // The same export again from the stored profiles gives the same data.
    const std::string before = readFileBytes(out / "Survey_001.rd3");
    fs::remove_all(out);
    // With --swath 1 only the second profile, Survey_001, is written and named in the output.
    // Survey_000 stays absent.
    const ProgramRun one = runDelva(dir.path(), {"export", (project / "Survey.delva").string(), "--swath", "1"});
    ASSERT_EQ(one.exit, 0) << one.out << one.err;
    EXPECT_NE(one.out.find("profile: Survey_001"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("Survey_000"), std::string::npos) << one.out;
    EXPECT_EQ(readFileBytes(out / "Survey_001.rd3"), before);
    EXPECT_FALSE(fs::exists(out / "Survey_000.rd3"));
    EXPECT_TRUE(fs::exists(out / "Survey_001_G01.pos"));

    // Naming one channel header of Survey_000 (channel 5, which is not among the flagged ones) is
    // enough to export that whole profile.
    const ProgramRun all = runDelva(dir.path(), {"export", (project / "Survey_000_A005.rad").string()});
    ASSERT_EQ(all.exit, 0) << all.out << all.err;
    EXPECT_TRUE(fs::exists(out / "Survey_000.rd3"));
}

TEST(DelvaExport, ErrorsEndWithNonZeroExit)
{
    writeSettings();
    TempDir dir("experr");
    const fs::path project = dir / "site";
    fs::create_directories(project);
    writeFileBytes(project / "Line.delva", "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\nSWATHS:\r\n");
    // One acquire leaves the single profile Line_000.
    const ProgramRun a = runDelva(dir.path(), {"acquire", "--simulator", "--project", project.string(), "--traces", "50"});
    ASSERT_EQ(a.exit, 0) << a.err;

    // The export folder cannot be made: both reports, exit 1.
    fs::remove_all(project / "Line_Tomvex");
    writeFileBytes(project / "Line_Tomvex", "in the way");
    const ProgramRun blocked = runDelva(dir.path(), {"export", (project / "Line.delva").string()});
    EXPECT_EQ(blocked.exit, 1);
    EXPECT_NE(blocked.out.find("report: Tom-Vex file create error! Error 5. Impossible to create the file"),
              std::string::npos)
        << blocked.out << blocked.err;

    // The project holds only swath 0, so swath 3 fails with exit 1, and so does a channel file
    // that does not exist.
    const ProgramRun noSwath = runDelva(dir.path(), {"export", (project / "Line.delva").string(), "--swath", "3"});
    EXPECT_EQ(noSwath.exit, 1) << noSwath.err;
    const ProgramRun missing = runDelva(dir.path(), {"export", (project / "Nothing_000_A000.rd3").string()});
    EXPECT_EQ(missing.exit, 1) << missing.err;

    // A channel file gone: the export names it, not channel 0.
    fs::remove(project / "Line_000_A003.rd3");
    const ProgramRun gone = runDelva(dir.path(), {"export", (project / "Line.delva").string()});
    EXPECT_EQ(gone.exit, 1);
    EXPECT_NE(gone.err.find("Line_000: " + (project / "Line_000_A003.rd3").string() + " is missing"),
              std::string::npos)
        << gone.err;
    EXPECT_EQ(gone.err.find("A000"), std::string::npos) << gone.err;
    // Malformed command lines exit with 2: no argument, an unknown file type, a swath number given
    // with a channel file, a negative swath, and an unknown option. The runtime failures above
    // exit with 1.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"export"}, {"export", "x.txt"}, {"export", "a_A000.rd3", "--swath", "0"},
          {"export", "p.delva", "--swath", "-1"}, {"export", "p.delva", "--bogus"}}) {
        EXPECT_EQ(runDelva(dir.path(), bad).exit, 2) << bad.back();
    }
}
