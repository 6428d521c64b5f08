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

std::string lowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

const char* triggerName(int mode)
{
    switch (mode) {
    case 0: return "distance";
    case 1: return "time";
    default: return "keyboard";
    }
}

int infoProject(const std::string& path)
{
    ProjectFile pf;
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
    std::printf("project: %s\n", std::filesystem::path(path).stem().c_str());
    std::printf("swaths: %zu\n", names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("swath %zu: %s\n", i, names[i].c_str());
    return 0;
}

// A combined file of the export for the slicing program: one .rd3/.rad pair
// holding several channels. Exit 1 when the file does not hold exactly the
// traces its header promises.
int infoCombined(const std::string& path, const CombinedHeaderTail& tail)
{
    namespace fs = std::filesystem;
    CProfile p(0, {}, 0);
    p.rd3Path = fs::path(path).replace_extension(".rd3").string();
    p.MakeHeaderPath();
    if (p.ReadHeader() != 0) {
        std::fprintf(stderr, "delva info: cannot read %s\n", p.radPath.c_str());
        return 1;
    }
    std::error_code ec;
    const auto bytes = fs::file_size(p.rd3Path, ec);
    const long long expected = 2LL * p.samples * p.tracesStored;
    const bool consistent = !ec && static_cast<long long>(bytes) == expected;
    std::printf("combined: %s\n", fs::path(p.rd3Path).stem().c_str());
    std::printf("channels: %d\n", tail.channels);
    std::printf("samples: %d\n", p.samples);
    std::printf("traces: %d\n", p.tracesStored);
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
    if (ReadCombinedHeaderTail(std::filesystem::path(path).replace_extension(".rad").string(), tail))
        return infoCombined(path, tail);
    CProfileSet set;
    if (set.OpenExisting(path) != 0) {
        std::fprintf(stderr, "Open Files Error: %s is not a complete stored profile\n", path.c_str());
        return 1;
    }
    set.ReadMarkerFile(); // no marker file: no markers
    const CProfile& c0 = *set.profiles.front();
    std::printf("profile: %s\n", set.profileName.c_str());
    std::printf("channels: %d\n", set.channels);
    std::printf("samples: %d\n", set.samples);
    std::printf("traces: %d\n", c0.tracesStored);
    std::printf("frequency_mhz: %g\n", static_cast<double>(c0.frequency));
    std::printf("time_window_ns: %g\n", c0.frequencySteps * c0.systemCalibration * c0.samples * 1000.0);
    std::printf("interval: %g\n", c0.interval);
    std::printf("trigger: %s\n", triggerName(c0.triggerMode));
    std::printf("system_calibration: %.10f\n", c0.systemCalibration);
    std::printf("antenna: %s\n", c0.antennaName.c_str());
    std::printf("stacks: %d\n", c0.stacks);
    std::printf("markers: %zu\n", set.markers.markers().size());
    for (const auto& p : set.profiles)
        std::printf("channel %d: %s traces=%d\n", p->channelIndex, p->configuration.c_str(), p->tracesStored);
    return 0;
}

int runInfo(const std::vector<std::string>& args)
{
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
    "time_window_ns, interval, trigger, system_calibration, antenna, stacks, markers and\n"
    "one line per channel; for a combined file its channels, offsets and whether its\n"
    "size matches its header (consistent: yes|no); for a project its swaths. A profile\n"
    "cut short by a crash is repaired to the whole traces on disk first, with a warning.\n"
    "Exit status: 0 read; 1 the file cannot be read or a combined file is inconsistent;\n"
    "2 bad arguments or file type.\n";

const bool reg = registerCliCommand(
    {"info", "delva info PATH   what a stored profile (.rd3/.rad) or project (.delva) holds", &runInfo, kHelp});

} // namespace
