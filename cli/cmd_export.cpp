// delva export PATH [--swath N]: the files for the 3-D slicing program from a
// stored profile, or from every profile (or one) of a project, exactly as the
// program writes them after a stop. The report texts go to standard output.
#include "CliCommand.h"

#include "CDELVA_App.h"
#include "CProfileSet.h"
#include "ExportFormats.h"
#include "ChannelOrderTable.h"
#include "OperatorUi.h"
#include "ProjectFile.h"
#include "SlicingExport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The usage line is shown for --help, in every usage error, and is passed to registerCliCommand.
const char* const kUsage = "delva export PROJECT_FILE_OR_PROFILE [--swath N | --format FORMAT [--out FILE]]   files for the 3-D slicing program, SEG-Y, picks and markers";

// Operator messages go to standard error, and every question is answered false, so the export
// never waits for input.
struct TerminalUi final : OperatorUi {
    void message(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "delva export: %s\n", text.c_str());
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// Usage errors return 2. The explanation of N is added here because --swath is the only numeric
// option of this command.
int usage(const std::string& why)
{
    std::fprintf(stderr, "delva export: %s\nUsage: %s\n  N counts the swaths of the project from 0, as delva info lists them.\n",
                 why.c_str(), kUsage);
    return 2;
}

// Returns the extension with its dot, lower-cased, so "X.RD3" matches ".rd3". The unsigned char
// parameter keeps std::tolower away from negative char values.
std::string lowerExtension(const fs::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// "Survey_003" belongs to the project "Survey".
std::string projectOfProfile(const std::string& profile)
{
    // Only the last underscore splits, so "A_B_003" gives "A_B". A name without an underscore, or
    // whose only underscore is at position 0 such as "_003", is kept whole.
    const auto u = profile.rfind('_');
    return u == std::string::npos || u == 0 ? profile : profile.substr(0, u);
}

// A swath name from a project file names files in two folders: nothing that
// could lead out of them.
bool plainName(const std::string& n)
{
    // Besides path separators and the "." and ".." entries, an embedded NUL is also refused.
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
        n.find('\\') == std::string::npos && n.find('\0') == std::string::npos;
}

// One stored profile; false when something had to be reported as an error.
bool exportProfile(CDELVA_App& app, const fs::path& channelFile, const fs::path& exportFolder)
{
    CProfileSet set;
    if (set.OpenExisting(channelFile.string()) != 0) {
        // Name every channel file that is not there, not just the first one asked for.
        const auto missing = CProfileSet::MissingChannelFiles(channelFile.string());
        const std::string profile = CProfileSet::profileNameOf(channelFile.string());
        // When no channel file is missing, openError is the only explanation of why OpenExisting
        // returned nonzero.
        if (missing.empty())
            std::fprintf(stderr, "delva export: Open Files Error: %s: %s\n", profile.c_str(), set.openError.c_str());
        for (const std::string& f : missing)
            std::fprintf(stderr, "delva export: Open Files Error: %s: %s is missing\n", profile.c_str(), f.c_str());
        return false;
    }
    // After a successful open, missing channel files are still named, but the export goes on.
    for (const std::string& f : CProfileSet::MissingChannelFiles(channelFile.string()))
        std::fprintf(stderr, "delva export: %s is missing\n", f.c_str());
    // The whole traces on disk are exported; the profile's own files stay as they are.
    if (!set.openWarning.empty())
        std::fprintf(stderr, "delva export: %s\ndelva export: the whole traces on disk are exported; delva repair "
                             "makes the files agree\n",
                     set.openWarning.c_str());
    // The markers are read into the set before ExportForSlicing is handed it.
    set.ReadMarkerFile();

    // The order the profile was measured with, saved beside it; the current
    // one only when that copy is missing.
    ChannelOrderTable own;
    const ChannelOrderTable* order = ProfileChannelOrder(set, own, &app.channelOrder());
    // ProfileChannelOrder returns &own when it filled own from the copy saved with the profile.
    // Any other pointer means the app's current order is used, and the .cfb file is named as
    // missing.
    if (order != &own)
        std::fprintf(stderr, "delva export: %s is missing, the current channel order is used\n",
                     set.profileFile(".cfb").c_str());

    SlicingExportOptions o;
    o.exportFolder = exportFolder.string();
    o.currentFolder = set.folder;
    o.settingsFolder = app.settingsFolder();
    o.positioning = slicingPositioningOf(app.positioning().totalStation, app.positioning().gpsOnOff);
    // The trigger mode is taken from the set's first profile.
    o.triggerMode = set.profiles.front()->triggerMode;
    o.order = order;
    const SlicingExportResult r = ExportForSlicing(set, o);

    std::printf("profile: %s\n", set.profileName.c_str());
    for (const std::string& text : r.reports)
        std::printf("report: %s\n", text.c_str());
    // The combined .rd3 path is printed only when writeCombined is on and the result is none of
    // the three failure states.
    if (o.writeCombined && r.combined != CombinedCannotCreate && r.combined != CombinedNoOrder &&
        r.combined != CombinedWriteFailed)
        std::printf("combined: %s\n", (exportFolder / (set.profileName + ".rd3")).string().c_str());
    // Flushing after each profile keeps its standard output lines ahead of later messages on
    // standard error when both reach the same terminal.
    std::fflush(stdout);
    return !r.failed;
}

int runExport(const std::vector<std::string>& args)
{
    // A --format other than "tomvex" hands the whole argument list to the open-format export,
    // which parses it again.
    if (wantsFormatExport(args))
        return runFormatExport(args);
    std::string path;
    // A value of -1 means no --swath was given and every swath is exported.
    long swath = -1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s\n", kUsage);
            return 0;
        }
        if (a == "--swath") {
            if (i + 1 >= args.size())
                return usage("--swath needs a number");
            const std::string& v = args[++i];
            char* end = nullptr;
            // errno is cleared so that a range error from strtol can be told apart. Empty text,
            // "3x", negative numbers and values above 1000000 are refused.
            errno = 0;
            swath = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || errno != 0 || swath < 0 || swath > 1000000)
                return usage("--swath takes a swath number from 0");
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option: " + a);
        } else if (path.empty()) {
            path = a;
        } else {
            return usage("only one project file or profile");
        }
    }
    if (path.empty())
        return usage("a project file (.delva) or a channel file (.rd3, .rad) is needed");

    // Making the path absolute lets parent_path give a real folder even for a bare name like
    // "S_001_A000.rd3".
    const fs::path given = fs::absolute(path);
    const std::string ext = lowerExtension(given);
    if (ext != ".delva" && ext != ".rd3" && ext != ".rad")
        return usage("only files with extensions .delva, .rd3 or .rad can be exported: " + path);
    if (swath >= 0 && ext != ".delva")
        return usage("--swath goes with a project file");

    TerminalUi ui;
    // InitInstance failing ends with exit status 1, not 2, because the arguments were fine.
    CDELVA_App app(ui);
    if (!app.InitInstance())
        return 1;
    // The positioning settings are read from the store here, since exportProfile builds
    // o.positioning from them.
    app.positioning().read(app.store());

    const fs::path folder = given.parent_path();
    if (ext != ".delva") {
        const std::string profile = CProfileSet::profileNameOf(given.string());
        // For a single profile, the export folder is named after the project part of the profile
        // name, as projectOfProfile splits it.
        const fs::path exportFolder = ExportFolderOf(folder.string(), projectOfProfile(profile));
        return exportProfile(app, given, exportFolder) ? 0 : 1;
    }

    ProjectFile project;
    const int read = project.ReadProject(given.string());
    // ReadProject returns -1 when the file cannot be opened and -2 when it has no "SWATHS:" line.
    // Each gets its own message.
    if (read == -1) {
        std::fprintf(stderr, "delva export: cannot open project file %s\n", given.string().c_str());
        return 1;
    }
    if (read == -2) {
        std::fprintf(stderr, "delva export: %s is not a project file (no \"SWATHS:\" line)\n", given.string().c_str());
        return 1;
    }
    const std::vector<std::string> names = project.swathNames();
    // A swath of -1 always passes this check. Any given N must be below the number of listed
    // swaths.
    if (swath >= static_cast<long>(names.size())) {
        std::fprintf(stderr, "delva export: the project has %zu swaths (0 to %zd)\n", names.size(),
                     static_cast<std::ptrdiff_t>(names.size()) - 1);
        return 1;
    }
    if (names.empty()) {
        std::fprintf(stderr, "delva export: the project %s has no swaths\n", given.string().c_str());
        return 1;
    }
    // Every swath of a project goes into one folder named after the project file's stem.
    const fs::path exportFolder = ExportFolderOf(folder.string(), given.stem().string());
    bool ok = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (swath >= 0 && static_cast<long>(i) != swath)
            continue;
        if (!plainName(names[i])) {
            std::fprintf(stderr, "delva export: swath %zu (%s) is no plain profile name; skipped\n", i,
                         names[i].c_str());
            ok = false;
            continue;
        }
        // Each swath is addressed by its first channel file, name + "_A000.rd3". The call comes
        // before "&& ok", so later swaths are still exported after one fails.
        ok = exportProfile(app, folder / (names[i] + "_A000.rd3"), exportFolder) && ok;
    }
    return ok ? 0 : 1;
}

const char* const kHelp =
    "Writes the files for the 3-D slicing program exactly as the program does after a\n"
    "stop, into PROJECT_Tomvex beside the profile (PROJECT without a trailing '_'),\n"
    "and prints what was written. The profile's own files are only read: where a\n"
    "header disagrees with its trace file the whole traces on disk are exported.\n"
    "\n"
    "Arguments:\n"
    "  PROJECT_FILE_OR_PROFILE   a project file (.delva): every swath it lists; or any\n"
    "                            channel's .rd3 or .rad of one stored profile\n"
    "  --swath N                 with a project file: only swath N, counted from 0 as\n"
    "                            delva info lists them\n"
    "  --help, -h                this text\n"
    "\n"
    "Prints profile, one report line per message and the combined file written; a\n"
    "missing channel file is named on standard error.\n"
    "Exit status: 0 written; 1 a profile could not be read or a file not written;\n"
    "2 bad arguments.\n" DELVA_FORMAT_EXPORT_HELP;

const bool reg = registerCliCommand({"export", kUsage, &runExport, kHelp});

} // namespace
