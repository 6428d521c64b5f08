// The open formats of `delva export`: SEG-Y per profile, and the picks and
// markers of a profile or project as CSV, GeoJSON, KML or KMZ.
#include "ExportFormats.h"

#include "CDELVA_App.h"
#include "FormatExport.h"
#include "MarkerTable.h"
#include "OperatorUi.h"
#include "ProfileArgs.h"
#include "ProfileGeoref.h"
#include "ProjectFile.h"

#include <cstdio>
#include <filesystem>

#ifndef DELVA_VERSION
// The version text is used only in the creator text given to ExportSegy, when the build defines no
// DELVA_VERSION.
#define DELVA_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

// The list appears in every usage message. It names what PointFormatNamed accepts, plus segy.
const char* const kFormats = "segy, csv, geojson, kml or kmz";

// Messages from the app go to standard error, and every question is answered false, so the run
// never waits for input.
struct TerminalUi final : OperatorUi {
    void message(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "delva export: %s\n", text.c_str());
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// Bad arguments return 2, matching the slicing export's exit status.
int usage(const std::string& why)
{
    std::fprintf(stderr,
                 "delva export: %s\nUsage: delva export PROJECT_FILE_OR_PROFILE --format FORMAT [--out FILE]\n"
                 "  FORMAT: %s\n",
                 why.c_str(), kFormats);
    return 2;
}

// The project part is everything before the last underscore. A name without one, or with its only
// one at position 0, is kept whole.
std::string projectOfProfile(const std::string& profile)
{
    const auto u = profile.rfind('_');
    return u == std::string::npos || u == 0 ? profile : profile.substr(0, u);
}

// Refuses empty names, "." and "..", and any name holding a slash or backslash, since the name
// becomes part of a file path.
bool plainName(const std::string& n)
{
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
        n.find('\\') == std::string::npos;
}

// A Job holds what is shared across the profiles of one run. Points from every profile gather in
// points and are written once at the end, profiles counts the sets that opened, and markerTexts is
// filled at indices 1 to MarkerTable::kKeys, so kKeys must stay below 10.
struct Job {
    std::string format;
    TerminalUi ui;
    CDELVA_App* app = nullptr;
    std::array<std::string, 10> markerTexts;
    PointSet points;
    int profiles = 0;
};

// One profile; false after an error that was reported.
bool exportOne(Job& job, const std::string& channelFile, const fs::path& exportFolder, const std::string& out)
{
    CProfileSet set;
    if (set.OpenExisting(channelFile) != 0) {
        std::fprintf(stderr, "delva export: Open Files Error: %s is not a complete stored profile\n",
                     channelFile.c_str());
        return false;
    }
    if (!set.openWarning.empty())
        std::fprintf(stderr, "delva export: %s\n", set.openWarning.c_str());
    // The element spacing is read again from the app's store for each profile.
    ArrayGeometrySettings geometry; // the operator's element spacing
    geometry.read(job.app->store());
    const ProfileGeoref geo = GeorefOfProfile(set, &job.app->channelOrder(), geometry);
    // A profile is counted as soon as it opens, even if collecting its points fails later. That
    // count decides whether a points file is written at all.
    ++job.profiles;
    std::printf("profile: %s\n", set.profileName.c_str());

    if (job.format == "segy") {
        std::error_code ec;
        // Creation errors are kept in ec and not checked here.
        fs::create_directories(exportFolder, ec);
        // --out replaces the default path. runFormatExport allows it for a project only when the
        // project has a single swath.
        const std::string path = out.empty() ? (exportFolder / (set.profileName + ".sgy")).string() : out;
        const SegyExportResult r = ExportSegy(set, geo, path, std::string("DELVASoft delva ") + DELVA_VERSION);
        if (!r.ok) {
            std::fprintf(stderr, "delva export: %s: %s\n", set.profileName.c_str(), r.error.c_str());
            return false;
        }
        std::printf("segy: %s\n", path.c_str());
        // The total is the number of channels times the traces per channel. Any traces beyond the
        // shortest channel are reported on their own line.
        std::printf("channels: %d\ntraces_per_channel: %d\ntraces: %d\n", r.channels, r.tracesPerChannel,
                    r.channels * r.tracesPerChannel);
        std::printf("coordinates: %s\n", geo.coordinateSystem().c_str());
        if (r.tracesLeftOut > 0)
            std::printf("note: %d traces of channels longer than the shortest one were left out\n", r.tracesLeftOut);
        if (!geo.hasPositions())
            std::printf("note: the profile has no positions; coordinates are 0\n");
        return true;
    }

    std::string error;
    // Points of this profile are added to job.points. Nothing is written per profile for point
    // formats.
    if (!CollectProfilePoints(job.points, set, geo, job.markerTexts, error)) {
        std::fprintf(stderr, "delva export: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool writePoints(Job& job, const std::string& path, const std::string& title)
{
    std::string error;
    // PointFormatNamed is dereferenced without a check, which relies on runFormatExport having
    // refused unknown formats before any job runs.
    if (!WritePointsFile(job.points, *PointFormatNamed(job.format), path, title, error)) {
        std::fprintf(stderr, "delva export: %s\n", error.c_str());
        return false;
    }
    // The count without latitude and longitude is printed for every format. The note is added only
    // for formats other than CSV.
    const int without = job.points.withoutLatLon();
    std::printf("%s: %s\npoints: %zu\nwithout_coordinates: %d\n", job.format.c_str(), path.c_str(),
                job.points.points.size(), without);
    if (without > 0 && job.format != "csv")
        std::printf("note: %d of %zu points have no geographic coordinates and are only in the CSV export\n",
                    without, job.points.points.size());
    return true;
}

} // namespace

// Only the first --format decides. "--format tomvex" stays with the slicing export. A trailing
// --format with no value returns true, so runFormatExport reports the missing format.
bool wantsFormatExport(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--format")
            return !(i + 1 < args.size() && args[i + 1] == "tomvex");
    return false;
}

int runFormatExport(const std::vector<std::string>& args)
{
    std::string path, format, out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--format") {
            if (i + 1 >= args.size())
                return usage("--format needs a format");
            // A later --format replaces an earlier one. Any value reaches the format check below.
            format = args[++i];
        } else if (a == "--out") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return usage("--out needs a file name");
            // --out is made absolute as soon as it is read, relative to the current directory.
            out = fs::absolute(args[++i]).string();
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option: " + a);
        } else if (path.empty()) {
            path = a;
        } else {
            return usage("only one project file or profile");
        }
    }
    if (format != "segy" && !PointFormatNamed(format))
        return usage("unknown format '" + format + "'");
    if (path.empty())
        return usage("a project file (.delva) or a profile is needed");

    Job job;
    job.format = format;
    CDELVA_App app(job.ui);
    if (!app.InitInstance())
        return 1;
    job.app = &app;
    MarkerTable markers;
    markers.read(app.store());
    // Marker texts are copied from keys 1 to MarkerTable::kKeys into the same indices of
    // job.markerTexts, leaving index 0 empty.
    for (int k = 1; k <= MarkerTable::kKeys; ++k)
        job.markerTexts[std::size_t(k)] = markers.key(k).text;

    const fs::path given = fs::absolute(path);
    const fs::path folder = given.parent_path();
    std::vector<std::string> channelFiles;
    fs::path exportFolder;
    std::string baseName;
    // The extension alone decides between a project and a single profile. Anything that is not
    // ".delva" goes to profileargs::channelFileOf.
    if (profileargs::lowerExtension(given) == ".delva") {
        ProjectFile project;
        const int read = project.ReadProject(given.string());
        if (read == -1) {
            std::fprintf(stderr, "delva export: cannot open project file %s\n", given.string().c_str());
            return 1;
        }
        if (read == -2) {
            std::fprintf(stderr, "delva export: %s is not a project file (no \"SWATHS:\" line)\n",
                         given.string().c_str());
            return 1;
        }
        const std::vector<std::string> names = project.swathNames();
        if (names.empty()) {
            std::fprintf(stderr, "delva export: the project %s has no swaths\n", given.string().c_str());
            return 1;
        }
        // With several swaths, one --out file would be written once per profile, so SEG-Y with
        // --out needs a single-swath project.
        if (format == "segy" && !out.empty() && names.size() > 1)
            return usage("--out with SEG-Y names the file of a single profile; the project has " +
                         std::to_string(names.size()));
        for (const std::string& n : names) {
            if (!plainName(n)) {
                std::fprintf(stderr, "delva export: swath %s is no plain profile name; skipped\n", n.c_str());
                continue;
            }
            // Swaths with unusable names are skipped without making the exit status 1, unlike in
            // the slicing export.
            channelFiles.push_back((folder / (n + "_A000.rd3")).string());
        }
        baseName = given.stem().string();
        exportFolder = folder / (baseName + "_Tomvex");
    } else {
        const std::string channelFile = profileargs::channelFileOf(path);
        channelFiles.push_back(channelFile);
        baseName = CProfileSet::profileNameOf(channelFile);
        exportFolder = fs::path(channelFile).parent_path() / (projectOfProfile(baseName) + "_Tomvex");
    }

    bool ok = true;
    // Each export runs before "&& ok", so every profile is tried even after one fails.
    for (const std::string& f : channelFiles)
        ok = exportOne(job, f, exportFolder, out) && ok;
    // SEG-Y files were written one per profile already, so no points file follows.
    if (format == "segy")
        return ok ? 0 : 1;
    // If no profile opened, there are no points to write, and the run ends with 1 without creating
    // a file.
    if (job.profiles == 0)
        return 1;
    const char* ext = PointFormatExtension(*PointFormatNamed(format));
    std::string target = out;
    if (target.empty()) {
        std::error_code ec;
        fs::create_directories(exportFolder, ec);
        target = (exportFolder / (baseName + ext)).string();
    }
    // The points file is written even if some profile failed. Exit status 0 needs both that write
    // and every profile to succeed.
    return writePoints(job, target, baseName) && ok ? 0 : 1;
}
