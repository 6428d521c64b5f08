// delva info PATH: what a stored profile or a project file holds.
#include "CliCommand.h"

#include "CProfileSet.h"
#include "MarkerFile.h"
#include "ProjectFile.h"
#include "SlicingExport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Implements delva info, which chooses a report by the path's lower-cased extension, so X.RD3 or
// x.Delva are accepted as well. A .delva file goes to infoProject. A .rd3 or .rad file goes to
// infoProfile, which first tries to read a combined-export header tail from the matching .rad and
// otherwise opens a stored multi-channel profile. Each report prints key: value lines on standard
// output and explains problems on standard error. The exit status is 0 when the files agree with
// their headers, 1 when they do not, and 2 for bad arguments or extensions. The tolower call
// receives each byte as unsigned char.
std::string lowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

const char* triggerName(int mode)
{
    // Modes 0 and 1 are named; any other value, negatives included, prints as keyboard.
    switch (mode) {
    case 0: return "distance";
    case 1: return "time";
    default: return "keyboard";
    }
}

// Every channel file of every swath: exit 1 when any is missing or disagrees
// with its header.
int infoProject(const std::string& path)
{
    namespace fs = std::filesystem;
    ProjectFile pf;
    // Only -1 (cannot open) and -2 (no SWATHS: line) stop the report; any other return value goes
    // on.
    const int r = pf.ReadProject(path);
    if (r == -1) {
        std::fprintf(stderr, "delva info: cannot open project file %s\n", path.c_str());
        return 1;
    }
    if (r == -2) {
        std::fprintf(stderr, "delva info: %s is not a project file (no \"SWATHS:\" line)\n", path.c_str());
        return 1;
    }
    const auto names = pf.swathNames();
    // Channel files are looked up beside the project file. For a bare name such as p.delva, the
    // parent is empty and names resolve against the working directory.
    const fs::path folder = fs::path(path).parent_path();
    std::printf("project: %s\n", fs::path(path).stem().c_str());
    std::printf("swaths: %zu\n", names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("swath %zu: %s\n", i, names[i].c_str());
    std::size_t missing = 0, inconsistent = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        // A swath must name one plain file in this folder. An empty name, a slash, . or .. would
        // point elsewhere, so such a swath counts as one missing file without the disk being
        // touched.
        if (n.empty() || n.find('/') != std::string::npos || n == "." || n == "..") {
            std::printf("missing: swath %zu (%s) names no profile of this folder\n", i, n.c_str());
            ++missing;
            continue;
        }
        // Channel 0's file stands for the whole profile: swath line1 in /data gives
        // /data/line1_A000.rd3.
        const std::string channel0 = (folder / (n + "_A000.rd3")).string();
        // Each absent channel file adds one to missing. A swath with any absent file is not
        // opened, so its headers go unchecked.
        const auto absent = CProfileSet::MissingChannelFiles(channel0);
        for (const std::string& f : absent)
            std::printf("missing: %s\n", f.c_str());
        missing += absent.size();
        if (!absent.empty())
            continue;
        CProfileSet set;
        // A set that fails to open counts as one missing file and skips the header check.
        if (set.OpenExisting(channel0) != 0) {
            std::printf("unreadable: %s: %s\n", n.c_str(), set.openError.c_str());
            ++missing;
            continue;
        }
        // d.channel indexes set.profiles. Each disagreeing channel gives one line and one count.
        for (const auto& d : set.Disagreements()) {
            const CProfile& p = *set.profiles[static_cast<std::size_t>(d.channel)];
            std::printf("inconsistent: %s header_traces=%d whole_traces=%lld partial_bytes=%lld\n",
                        p.radPath.c_str(), d.check.headerTraces, d.check.wholeTraces, d.check.partialBytes);
            ++inconsistent;
        }
    }
    const bool ok = missing == 0 && inconsistent == 0;
    std::printf("missing_files: %zu\n", missing);
    std::printf("inconsistent_channels: %zu\n", inconsistent);
    std::printf("consistent: %s\n", ok ? "yes" : "no");
    // The repair hint is added only when some channel disagrees, not for missing files alone.
    if (!ok)
        std::fprintf(stderr, "delva info: %s: %zu channel files missing, %zu channels disagree with their headers%s\n",
                     path.c_str(), missing, inconsistent,
                     inconsistent > 0 ? " (delva repair PROFILE makes them agree)" : "");
    return ok ? 0 : 1;
}

// A combined file of the export for the slicing program: one .rd3/.rad pair
// holding several channels. Exit 1 when the file does not hold exactly the
// traces its header promises.
int infoCombined(const std::string& path, const CombinedHeaderTail& tail)
{
    namespace fs = std::filesystem;
    // A bare CProfile is used only to read the combined header. rd3Path is set to the .rd3 beside
    // PATH, whichever of the two extensions was given. MakeHeaderPath must follow it and run
    // before ReadHeader, whose error names radPath.
    CProfile p(0, {}, 0);
    p.rd3Path = fs::path(path).replace_extension(".rd3").string();
    p.MakeHeaderPath();
    if (p.ReadHeader() != 0) {
        std::fprintf(stderr, "delva info: cannot read %s\n", p.radPath.c_str());
        return 1;
    }
    std::error_code ec;
    const auto bytes = fs::file_size(p.rd3Path, ec);
    // Each sample takes 2 bytes, so 512 samples and 1000 traces expect 1,024,000 bytes. 2LL makes
    // the product long long so it cannot overflow int.
    const long long expected = 2LL * p.samples * p.tracesStored;
    // A file_size error counts as inconsistent and prints as -1 bytes.
    const bool consistent = !ec && static_cast<long long>(bytes) == expected;
    std::printf("combined: %s\n", fs::path(p.rd3Path).stem().c_str());
    std::printf("channels: %d\n", tail.channels);
    std::printf("samples: %d\n", p.samples);
    std::printf("traces: %d\n", p.tracesStored);
    // The guard avoids dividing by zero channels. 3000 combined traces over 3 channels give 1000
    // per channel.
    if (tail.channels > 0)
        std::printf("traces_per_channel: %d\n", p.tracesStored / tail.channels);
    std::printf("frequency_mhz: %g\n", static_cast<double>(p.frequency));
    std::printf("interval: %g\n", p.interval);
    std::printf("trigger: %s\n", triggerName(p.triggerMode));
    std::printf("antenna: %s\n", p.antennaName.c_str());
    std::printf("x_offsets:");
    for (double x : tail.xOffsets)
        std::printf(" %.3f", x);
    std::printf("\ny_offsets:");
    for (double y : tail.yOffsets)
        std::printf(" %.3f", y);
    std::printf("\nrd3_bytes: %lld\n", ec ? -1LL : static_cast<long long>(bytes));
    std::printf("consistent: %s\n", consistent ? "yes" : "no");
    if (!consistent)
        std::fprintf(stderr, "delva info: %s holds %lld bytes, its header promises %lld\n", p.rd3Path.c_str(),
                     ec ? -1LL : static_cast<long long>(bytes), expected);
    return consistent ? 0 : 1;
}

int infoProfile(const std::string& path)
{
    CombinedHeaderTail tail;
    // A .rad beside PATH that reads as a combined tail chooses the combined report; otherwise PATH
    // is taken as one channel of a stored profile.
    if (ReadCombinedHeaderTail(std::filesystem::path(path).replace_extension(".rad").string(), tail))
        return infoCombined(path, tail);
    CProfileSet set;
    if (set.OpenExisting(path) != 0) {
        std::fprintf(stderr, "Open Files Error: %s is not a complete stored profile: %s\n", path.c_str(),
                     set.openError.c_str());
        return 1;
    }
    set.ReadMarkerFile(); // no marker file: no markers
    // The profile-wide values below are those of channel 0.
    const CProfile& c0 = *set.profiles.front();
    std::printf("profile: %s\n", set.profileName.c_str());
    std::printf("channels: %d\n", set.channels);
    std::printf("samples: %d\n", set.samples);
    std::printf("traces: %d\n", c0.tracesStored);
    std::printf("frequency_mhz: %g\n", static_cast<double>(c0.frequency));
    // Frequency steps × calibration × samples × 1000: for example, 1 × 0.0001 × 512 × 1000 gives
    // 51.2.
    std::printf("time_window_ns: %g\n", c0.frequencySteps * c0.systemCalibration * c0.samples * 1000.0);
    std::printf("interval: %g\n", c0.interval);
    std::printf("trigger: %s\n", triggerName(c0.triggerMode));
    std::printf("system_calibration: %.10f\n", c0.systemCalibration);
    std::printf("antenna: %s\n", c0.antennaName.c_str());
    std::printf("stacks: %d\n", c0.stacks);
    std::printf("markers: %zu\n", set.markers.markers().size());
    // The whole traces on disk; where the header says otherwise, what it says
    // and the bytes of a partial trace after them.
    for (const auto& p : set.profiles) {
        // The extra keys appear only on a channel whose check fails, beside its whole-trace count.
        const CProfile::TraceCountCheck c = p->CheckTraceCount();
        std::printf("channel %d: %s traces=%d", p->channelIndex, p->configuration.c_str(), p->tracesStored);
        if (!c.consistent())
            std::printf(" header_traces=%d partial_bytes=%lld", c.headerTraces, c.partialBytes);
        std::printf("\n");
    }
    const auto dis = set.Disagreements();
    if (!dis.empty()) {
        // Only the first disagreeing channel's numbers are printed as summary keys. OpenExisting's
        // warning text goes to standard error with the repair hint.
        const CProfile::TraceCountCheck& c = dis.front().check;
        std::printf("header_traces: %d\n", c.headerTraces);
        std::printf("whole_traces: %lld\n", c.wholeTraces);
        std::printf("partial_bytes: %lld\n", c.partialBytes);
        std::fprintf(stderr, "delva info: %s\ndelva info: delva repair %s makes the files agree\n",
                     set.openWarning.c_str(), path.c_str());
    }
    std::printf("consistent: %s\n", dis.empty() ? "yes" : "no");
    return dis.empty() ? 0 : 1;
}

int runInfo(const std::vector<std::string>& args)
{
    // Exactly one argument is taken. --help or -h as that one argument prints to stdout and
    // returns 0; any other count prints the same line to stderr and returns 2.
    if (args.size() != 1 || args[0] == "--help" || args[0] == "-h") {
        std::fprintf(args.size() == 1 ? stdout : stderr, "usage: delva info PATH   (a channel's .rd3 or .rad, or a .delva)\n");
        return args.size() == 1 ? 0 : 2;
    }
    const std::string& path = args[0];
    const std::string ext = lowerExtension(path);
    if (ext == ".delva")
        return infoProject(path);
    if (ext == ".rd3" || ext == ".rad")
        return infoProfile(path);
    std::fprintf(stderr, "delva info: only files with extensions .delva, .rd3 or .rad can be opened: %s\n",
                 path.c_str());
    return 2;
}

const char* const kHelp =
    "Arguments:\n"
    "  PATH         any channel's .rd3 or .rad of a stored profile (PROFILE_Annn.rd3), a\n"
    "               combined file of the slicing export (.rd3/.rad), or a project file\n"
    "               (.delva)\n"
    "  --help, -h   this text\n"
    "\n"
    "For a profile prints profile, channels, samples, traces, frequency_mhz,\n"
    "time_window_ns, interval, trigger, system_calibration, antenna, stacks, markers, one\n"
    "line per channel and consistent: yes|no. Where a header disagrees with its trace\n"
    "file (a profile cut short by a crash or a full disk) the channel's line adds\n"
    "header_traces and partial_bytes, and header_traces, whole_traces and partial_bytes\n"
    "of the first such channel follow; traces are the whole traces on disk. Nothing is\n"
    "changed: delva repair makes the files agree. For a combined file prints its\n"
    "channels, offsets and whether its size matches its header. For a project prints\n"
    "its swaths, then every missing channel file (missing: PATH), every channel that\n"
    "disagrees with its header (inconsistent: ...), missing_files,\n"
    "inconsistent_channels and consistent: yes|no.\n"
    "Exit status: 0 read and consistent; 1 a file is missing, cannot be read or\n"
    "disagrees with its header; 2 bad arguments or file type.\n";

// The call runs when this constant is initialised; the bool is never read.
const bool reg = registerCliCommand(
    {"info", "delva info PATH   what a stored profile (.rd3/.rad) or project (.delva) holds", &runInfo, kHelp});

} // namespace
