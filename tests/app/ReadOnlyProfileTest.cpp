// Reading a profile never changes it: every command and view that only reads
// leaves each file byte for byte as it was, even when the headers disagree with
// the trace files. Repairing is an act of its own: `delva repair`, or Yes to
// the question the window program asks when such a profile is opened.
#include "AcqBench.h"
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "ChannelOrderTable.h"
#include "KV_Ethernet.h"
#include "MemorySettingsStore.h"
#include "ProjectFile.h"
#include "ProjectWorkflow.h"
#include "SlicingExportHook.h"
#include "ProcessSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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

// Samples are 16-bit, so a trace of 16 samples takes 2 * 16 = 32 bytes.
constexpr int kSamples = 16; // 32 bytes a trace
constexpr std::size_t kTraceBytes = 2 * kSamples;

// Cut_000 of the project Cut, as a full disk leaves it: the headers still say
// 12 traces while channels 0 and 1 hold 20 and channel 2 holds 19 and 10
// bytes of the 20th; the positions are only in the older text file.
void writeCutProfile(const fs::path& folder)
{
    // Three channels are named T1R1, T1R2 and T1R3 before CreateChannels reads the table.
    ChannelOrderTable order;
    order.setChannelCount(3);
    for (int i = 0; i < 3; ++i)
        order.rows[i] = {1, "T1R" + std::to_string(i + 1), 0.1f * i, 0.0f, 1};
    order.BuildChannelNames(3);
    ProjectFile project;
    CProfile templ(0, "", kSamples);
    templ.rd3Path = (folder / "Cut_000.rd3").string();
    templ.channels = 3;
    templ.interval = 0.05;
    templ.info.comment = "cut by a full disk";
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, &project), 0);
    CTrace t(kSamples);
    std::vector<std::int16_t> data(kSamples);
    // Every sample of trace k in channel c holds c * 100 + k, so channel 2, trace 18 reads 218 at
    // any sample.
    for (auto& p : set.profiles) {
        for (int k = 0; k < 20; ++k) {
            data.assign(kSamples, static_cast<std::int16_t>(p->channelIndex * 100 + k));
            t.assignSamples(data.data());
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        // Set after the 20 traces are stored, so WriteHeader records 12 and the header disagrees
        // with the file.
        p->tracesStored = 12;
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    // One marker is written, so the window program's open can be checked for it.
    ASSERT_EQ(set.OpenMarkerFile(), 0);
    set.AddMarker(1, 5);
    set.CloseAll(false);
    std::string rd3 = readFileBytes(folder / "Cut_000_A002.rd3");
    // Channel 2 is cut to 19 * 32 + 10 = 618 bytes: 19 whole traces and 10 bytes of a 20th.
    rd3.resize(19 * kTraceBytes + 10);
    writeFileBytes(folder / "Cut_000_A002.rd3", rd3);
    // Two position rows, for traces 1 and 20, exist only in the older .pss text file.
    writeFileBytes(folder / "Cut_000.pss", "#TraceN\r\n1 0.0 0.0 0.0 1:2:3.4 5:6:7 4\r\n"
                                           "20 0.0 0.95 0.0 1:2:9.4 5:6:13 4\r\n");
    // CreateChannels, handed the project file, has also written Cut.delva into the folder.
    ASSERT_TRUE(fs::exists(folder / "Cut.delva"));
}

// Each byte is XORed into the hash and the hash is then multiplied, with unsigned 64-bit
// wraparound. The value is only compared between two snapshots of the same files.
std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Every file below `root` with the hash of its bytes, but the export's own
// output (the export folder and the feature-code copy beside the profiles).
std::map<std::string, std::uint64_t> hashes(const fs::path& root)
{
    // Keys are paths relative to `root`, so two snapshots of one folder line up key by key. The
    // comparison also catches a file that was added or deleted.
    std::map<std::string, std::uint64_t> m;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        // rfind(prefix, 0) == 0 tests for a prefix, which skips the export folder and everything
        // under it. Directories are skipped too.
        if (rel.rfind("Cut_Tomvex", 0) == 0 || rel == "FCODES.TXT.raw" || !e.is_regular_file())
            continue;
        m[rel] = fnv1a(readFileBytes(e.path()));
    }
    return m;
}

// Records every question and message, and answers each question with the preset `answer`.
struct AskingUi final : OperatorUi {
    bool answer = false;
    std::vector<std::string> asked, told;
    void message(const std::string& text, const std::string&, Icon) override { told.push_back(text); }
    bool ask(const std::string& text, const std::string&) override
    {
        asked.push_back(text);
        return answer;
    }
};

// The window program's document over a temporary settings folder, no unit.
struct Window {
    // Members are declared before `doc`, which is built last from references to them and so is
    // destroyed first. The settings point at the project folder and the project Cut.
    AskingUi opUi;
    CDELVA_App app{opUi, std::make_unique<MemorySettingsStore>()};
    KV_Ethernet link{4u << 20};
    acqtest::ScriptedUi ui;
    QueuedPoster poster;
    std::unique_ptr<CDELVA_Doc> doc;
    Window(const fs::path& settings, const fs::path& project)
    {
        app.setSettingsFolder(settings);
        app.InitInstance();
        app.settings().currentDir = project.string();
        app.settings().defaultFileName = "Cut";
        doc = std::make_unique<CDELVA_Doc>(app, link, ui, poster);
    }
};

std::string lastTraceLine(const fs::path& rad)
{
    const std::string h = readFileBytes(rad);
    const auto at = h.find("LAST TRACE:");
    return at == std::string::npos ? "<none>" : h.substr(at, h.find('\r', at) - at);
}

} // namespace

// Each reading path runs on a fresh copy of the broken profile. Every file's hash is taken before
// and after, and any change, addition or removal fails the test.
TEST(ReadOnlyProfile, ReadingPathsLeaveEveryFileByteIdentical)
{
    // Skipped when the command-line program has not been built.
    if (!fs::exists(binDir() / "delva"))
        GTEST_SKIP() << "the delva program is not built";
    struct Path {
        const char* name;
        std::function<void(const fs::path& project, const fs::path& scratch)> run;
    };
    const Path paths[] = {
        {"delva info on a channel file",
         [](const fs::path& project, const fs::path& scratch) {
             // Exit code 1 reports an inconsistent profile. Channel 1's own file is whole: 20
             // traces, no partial bytes. The summary line for channel 2 shows 19 traces and 10
             // partial bytes, and stderr points to the repair command.
             const ProgramRun r = runDelva(scratch, {"info", (project / "Cut_000_A001.rad").string()});
             EXPECT_EQ(r.exit, 1) << r.err;
             for (const char* line : {"traces: 20\n", "header_traces: 12\n", "whole_traces: 20\n",
                                      "partial_bytes: 0\n", "channel 2: T1 - R3 traces=19 header_traces=12 "
                                      "partial_bytes=10\n", "consistent: no\n"})
                 EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
             EXPECT_NE(r.err.find("delva repair"), std::string::npos) << r.err;
         }},
        {"delva info on the project",
         [](const fs::path& project, const fs::path& scratch) {
             const ProgramRun r = runDelva(scratch, {"info", (project / "Cut.delva").string()});
             EXPECT_EQ(r.exit, 1) << r.err;
             // All three channels count as inconsistent, since each header says 12.
             EXPECT_NE(r.out.find("inconsistent: " + (project / "Cut_000_A002.rad").string() +
                                  " header_traces=12 whole_traces=19 partial_bytes=10\n"),
                       std::string::npos)
                 << r.out;
             EXPECT_NE(r.out.find("inconsistent_channels: 3\nconsistent: no\n"), std::string::npos) << r.out;
         }},
        {"delva export of the profile",
         [](const fs::path& project, const fs::path& scratch) {
             const ProgramRun r = runDelva(scratch, {"export", (project / "Cut_000_A000.rd3").string()});
             EXPECT_EQ(r.exit, 0) << r.out << r.err;
             // The combined file is expected to hold 3 channels * 20 traces * 32 bytes = 1920
             // bytes.
             EXPECT_EQ(fs::file_size(project / "Cut_Tomvex" / "Cut_000.rd3"), 3 * 20 * kTraceBytes);
         }},
        {"delva export of the project",
         [](const fs::path& project, const fs::path& scratch) {
             const ProgramRun r = runDelva(scratch, {"export", (project / "Cut.delva").string()});
             EXPECT_EQ(r.exit, 0) << r.out << r.err;
             EXPECT_TRUE(fs::exists(project / "Cut_Tomvex" / "Cut_000.rd3"));
         }},
        {"window program: open, view every trace, answer No",
         [](const fs::path& project, const fs::path& scratch) {
             // Opening asks once whether to repair, and the preset answer is No. Every whole trace
             // on disk is still shown: 20, 20 and 19.
             Window w(scratch / "settings", project);
             ASSERT_EQ(w.doc->OpenStoredProfile((project / "Cut_000_A000.rd3").string()), 0);
             ASSERT_EQ(w.opUi.asked.size(), 1u);
             EXPECT_EQ(w.opUi.asked[0].rfind("The header says 12 traces, the files hold 20 whole traces. Repair "
                                             "the header?",
                                             0),
                       0u)
                 << w.opUi.asked[0];
             // Every whole trace on disk is shown, and the positions of the older file.
             const int expected[] = {20, 20, 19};
             std::vector<std::int16_t> window(static_cast<std::size_t>(kSamples) * 20);
             for (auto& p : w.doc->profiles().profiles) {
                 EXPECT_EQ(p->tracesStored, expected[p->channelIndex]);
                 p->LoadWindow(0, p->tracesStored);
                 p->CopyWindow(window.data(), 0, p->tracesStored);
                 // The last trace shown is the last whole one on disk; for channel 2 that is trace
                 // 18, holding 218.
                 EXPECT_EQ(window[static_cast<std::size_t>(kSamples) * (p->tracesStored - 1)],
                           p->channelIndex * 100 + p->tracesStored - 1);
             }
             // The two positions come from the older .pss file, and the one marker comes from the
             // marker file.
             EXPECT_EQ(w.doc->profiles().positions.positions.size(), 2u);
             EXPECT_EQ(w.doc->profiles().markers.markers().size(), 1u);
         }},
        {"window program: Save Files for Tomvex",
         [](const fs::path& project, const fs::path& scratch) {
             // The export the window program runs for the slicing program writes its combined file
             // into the export folder only, which the hashes ignore.
             Window w(scratch / "settings", project);
             ASSERT_EQ(w.doc->OpenStoredProfile((project / "Cut_000_A000.rd3").string()), 0);
             const SlicingExportResult r =
                 RunSlicingExport(w.app, *w.doc, w.doc->profiles(), SlicingPositioning::None, false, w.ui);
             EXPECT_EQ(r.combined, CombinedOk) << w.ui.all();
             EXPECT_TRUE(fs::exists(project / "Cut_Tomvex" / "Cut_000.rd3"));
         }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        TempDir dir("ro");
        const fs::path project = dir / "project";
        const fs::path scratch = dir / "scratch";
        fs::create_directories(project);
        fs::create_directories(scratch);
        writeCutProfile(project);
        const auto before = hashes(project);
        p.run(project, scratch);
        // Equal maps mean the same set of files with the same bytes.
        EXPECT_EQ(hashes(project), before);
    }
}

// Repair is asked for on channel 1's .rd3 but mends every channel. Whole traces are kept and only
// a partial tail is cut. Each header's count lines are corrected, and the newer position file is
// written from the older one.
TEST(ReadOnlyProfile, DelvaRepairMakesTheFilesAgree)
{
    if (!fs::exists(binDir() / "delva"))
        GTEST_SKIP() << "the delva program is not built";
    TempDir dir("repair");
    const fs::path project = dir / "project";
    fs::create_directories(project);
    writeCutProfile(project);
    const std::string rd3 = readFileBytes(project / "Cut_000_A002.rd3");
    const std::string rad = readFileBytes(project / "Cut_000_A001.rad");

    const ProgramRun r = runDelva(dir.path(), {"repair", (project / "Cut_000_A001.rd3").string()});
    ASSERT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("changed: Cut_000_A000.rad: header says 12 traces, the trace file holds 20 whole traces; "
                         "the header was corrected.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("changed: Cut_000_A002.rad: header says 12 traces, the trace file holds 19 whole traces and "
                         "10 bytes of a partial trace; the partial trace was cut off and the header was corrected.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("changed: Cut_000.cpss: written from Cut_000.pss (2 positions).\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("consistent: yes\n"), std::string::npos) << r.out;
    // The whole traces stay; only the count lines of the header change.
    EXPECT_EQ(readFileBytes(project / "Cut_000_A002.rd3"), rd3.substr(0, 19 * kTraceBytes));
    EXPECT_EQ(lastTraceLine(project / "Cut_000_A001.rad"), "LAST TRACE:20");
    EXPECT_EQ(lastTraceLine(project / "Cut_000_A002.rad"), "LAST TRACE:19");
    std::string expected = rad;
    // "LAST TRACE:12" is 13 characters and is swapped for the count 20. The stop position takes
    // 0.95 from the last .pss row. Any other difference in the header fails the byte comparison.
    expected.replace(expected.find("LAST TRACE:12"), 13, "LAST TRACE:20");
    const auto stop = expected.find("STOP POSITION:");
    expected.replace(stop, expected.find('\r', stop) - stop, "STOP POSITION:  0.950000");
    EXPECT_EQ(readFileBytes(project / "Cut_000_A001.rad"), expected);

    // Once repaired, the project reports consistent and exits 0.
    const ProgramRun info = runDelva(dir.path(), {"info", (project / "Cut.delva").string()});
    EXPECT_EQ(info.exit, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("consistent: yes\n"), std::string::npos) << info.out;

    // A second repair, this time given a .rad, finds nothing to change and still exits 0.
    const ProgramRun again = runDelva(dir.path(), {"repair", (project / "Cut_000_A000.rad").string()});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_NE(again.out.find("changed: nothing, the files agree\n"), std::string::npos) << again.out;

    // A missing profile exits 1, while a project file or no argument exits 2. Each prints nothing
    // on stdout and a message on stderr.
    struct Bad {
        const char* name;
        std::vector<std::string> args;
        int exit;
    } bad[] = {
        {"no such profile", {"repair", (project / "None_000_A000.rd3").string()}, 1},
        {"a project file", {"repair", (project / "Cut.delva").string()}, 2},
        {"nothing named", {"repair"}, 2},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const ProgramRun f = runDelva(dir.path(), b.args);
        EXPECT_EQ(f.exit, b.exit) << f.err;
        EXPECT_TRUE(f.out.empty()) << f.out;
        EXPECT_FALSE(f.err.empty());
    }
}

// Opening a profile whose headers disagree: a question, and a repair only on
// Yes; the program's own profile of a crash is repaired after a message.
TEST(ReadOnlyProfile, WindowProgramRepairsOnlyWhenTold)
{
    // Each case opens a fresh broken profile. Without a crash record the program asks and repairs
    // only on Yes. With a crash record for this profile it tells, does not ask, and repairs
    // whatever the answer.
    struct Case {
        const char* name;
        bool answer;
        bool crashedHere;
        std::size_t asked, told;
        bool repaired;
    } cases[] = {
        {"No keeps the files", false, false, 1, 0, false},
        {"Yes repairs", true, false, 1, 0, true},
        {"crashed while measuring here: told, then repaired", false, true, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("open");
        const fs::path project = dir / "project";
        fs::create_directories(project);
        writeCutProfile(project);
        const auto before = hashes(project);
        Window w(dir / "settings", project);
        w.opUi.answer = c.answer;
        const std::string channelZero = (project / "Cut_000_A000.rd3").string();
        // Recording channel zero under the measuring key makes the profile look like one that was
        // being measured here when the program stopped.
        if (c.crashedHere)
            w.app.store().setString(AppSettings::kSection, CDELVA_Doc::kMeasuringKey, channelZero);
        ASSERT_EQ(w.doc->OpenStoredProfile(channelZero), 0);
        EXPECT_EQ(w.opUi.asked.size(), c.asked);
        ASSERT_EQ(w.opUi.told.size(), c.told);
        if (c.told > 0) {
            EXPECT_NE(w.opUi.told[0].find("Cut_000_A002.rad: header says 12 traces"), std::string::npos)
                << w.opUi.told[0];
        }
        EXPECT_TRUE(w.ui.errors.empty());
        // Disagreements is empty after opening exactly when a repair took place.
        EXPECT_EQ(w.doc->profiles().Disagreements().empty(), c.repaired);
        if (!c.repaired) {
            EXPECT_EQ(hashes(project), before);
            continue;
        }
        EXPECT_EQ(lastTraceLine(project / "Cut_000_A000.rad"), "LAST TRACE:20");
        EXPECT_EQ(lastTraceLine(project / "Cut_000_A002.rad"), "LAST TRACE:19");
        EXPECT_EQ(fs::file_size(project / "Cut_000_A002.rd3"), 19 * kTraceBytes);
        // Opened again: nothing to ask, and the crash is not remembered.
        w.opUi.asked.clear();
        w.opUi.told.clear();
        // A second open finds nothing to ask or tell, and the measuring key has been cleared.
        ASSERT_EQ(w.doc->OpenStoredProfile(channelZero), 0);
        EXPECT_TRUE(w.opUi.asked.empty());
        EXPECT_TRUE(w.opUi.told.empty());
        EXPECT_EQ(w.app.store().getString(AppSettings::kSection, CDELVA_Doc::kMeasuringKey, ""), "");
    }
}

// A profile that disagrees with its headers after the stop (here a partial
// trace that lands after the headers were written) is shown, not mended
// silently.
TEST(ReadOnlyProfile, StopShowsADisagreementFoundOnReopening)
{
    acqtest::Bench b;
    // During the stop, seven bytes are appended to the last channel's trace file after its headers
    // are written, so the profile no longer agrees with them.
    b.doc->setStopHook([](CProfileSet& set) {
        std::FILE* f = std::fopen(set.profiles.back()->rd3Path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite("partial", 1, 7, f);
        std::fclose(f);
    });
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    b.doc->setTraceLimit(40);
    ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
    ASSERT_TRUE(b.pump([&] { return b.doc->traceLimitReached(); })) << b.ui.all();
    const std::string rd3 = b.doc->profiles().profiles.back()->rd3Path;
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_NE(b.ui.all().find("disagree with their headers:\n"), std::string::npos) << b.ui.all();
    EXPECT_NE(b.ui.all().find("and 7 bytes of a partial trace"), std::string::npos) << b.ui.all();
    // The file holds whole traces of 2 * 256 bytes plus the seven appended ones, so nothing cut
    // them off.
    EXPECT_EQ(fs::file_size(rd3) % (2 * 256), 7u);
}

// Project "Line_": the folder made with the project, the export at the stop
// and `delva export` of the project and of a profile are one folder, and the
// combined file is written at the stop whatever "comb_file" says.
TEST(ReadOnlyProfile, ExportFolderIsTheSameOnEveryPath)
{
    // A project named "Line_" must not get a doubled underscore in its export folder. The folder
    // made with the project, the document's export folder and the command-line export all have to
    // be the same.
    if (!fs::exists(binDir() / "delva"))
        GTEST_SKIP() << "the delva program is not built";
    acqtest::Bench b;
    const fs::path field = b.dir / "field";
    fs::create_directories(field);
    ProjectWorkflow w(b.app);
    ASSERT_EQ(w.CreateProject((field / "Line_.delva").string()), ProjectWorkflow::Ok);
    const fs::path out = field / "Line_Tomvex";
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_EQ(fs::path(b.doc->exportFolder()), out);

    // With comb_file set to 0, the combined file is still written at the stop.
    b.app.settings().combFile = 0;
    InstallSlicingExportAtStop(b.app, *b.doc, b.ui, [] { return SlicingPositioning::None; });
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    b.doc->setTraceLimit(30);
    ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
    EXPECT_EQ(b.doc->profileName(), "Line_000");
    ASSERT_TRUE(b.pump([&] { return b.doc->traceLimitReached(); })) << b.ui.all();
    ASSERT_TRUE(b.doc->OnStop());
    EXPECT_TRUE(fs::exists(out / "Line_000.rd3")) << b.ui.all();
    EXPECT_TRUE(fs::exists(out / "Line_000.rad"));

    // The swath is listed in Line.delva, the project its name gives.
    fs::remove_all(out);
    // The profile Line_000 belongs to the project Line by its name, so the project file and the
    // channel file both lead to the same export folder.
    for (const fs::path& given : {field / "Line.delva", field / "Line_000_A000.rd3"}) {
        SCOPED_TRACE(given.filename().string());
        const ProgramRun r = runDelva(b.dir.path(), {"export", given.string()});
        EXPECT_EQ(r.exit, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("combined: " + (out / "Line_000.rd3").string() + "\n"), std::string::npos) << r.out;
    }
    // No entry in the field folder has a doubled underscore before the export folder's suffix.
    for (const auto& e : fs::directory_iterator(field))
        EXPECT_EQ(e.path().filename().string().find("__Tomvex"), std::string::npos) << e.path();
}
