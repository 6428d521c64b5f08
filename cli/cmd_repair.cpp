// delva repair PROFILE: makes a stored profile's headers agree with its trace
// files again. The only command that changes a stored profile; every reading
// command leaves it as it is.
#include "CliCommand.h"

#include "CProfileSet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kUsage = "delva repair PROFILE   make a profile cut short by a crash or a full disk consistent";

// Checks the single argument, opens the profile through one channel file, repairs it, prints one
// line per change, then checks consistency again.
int runRepair(const std::vector<std::string>& args)
{
    // Exactly one argument that does not start with a dash; --help never gets here because main
    // answers it first.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fprintf(stderr, "delva repair: one channel file of a stored profile is needed\nUsage: %s\n", kUsage);
        return 2;
    }
    const std::string& path = args[0];
    std::string ext = fs::path(path).extension().string();
    // Lowercasing lets .RD3 or .Rad through; the unsigned char parameter keeps tolower defined for
    // bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".rd3" && ext != ".rad") {
        std::fprintf(stderr, "delva repair: only a channel's .rd3 or .rad can be repaired: %s\nUsage: %s\n",
                     path.c_str(), kUsage);
        return 2;
    }
    CProfileSet set;
    if (set.OpenExisting(path) != 0) {
        std::fprintf(stderr, "delva repair: Open Files Error: %s: %s\n", path.c_str(), set.openError.c_str());
        return 1;
    }
    std::string report;
    // The report holds one line per changed file, separated by '\n'.
    const bool ok = set.RepairFiles(report);
    std::printf("profile: %s\n", set.profileName.c_str());
    std::size_t at = 0;
    // Splits the report into lines without producing an empty line after a final '\n': "a\nb\n"
    // prints two changed: lines.
    while (at < report.size()) {
        std::size_t nl = report.find('\n', at);
        if (nl == std::string::npos)
            nl = report.size();
        std::printf("changed: %s\n", report.substr(at, nl - at).c_str());
        at = nl + 1;
    }
    if (report.empty())
        std::printf("changed: nothing, the files agree\n");
    // Consistency is checked again after the repair, and exit 0 needs both that and RepairFiles'
    // own result.
    const bool consistent = set.Disagreements().empty();
    std::printf("consistent: %s\n", consistent ? "yes" : "no");
    if (!ok || !consistent) {
        std::fprintf(stderr, "delva repair: %s could not be repaired completely\n", set.profileName.c_str());
        return 1;
    }
    return 0;
}

const char* const kHelp =
    "Arguments:\n"
    "  PROFILE      any channel's .rd3 or .rad of a stored profile (PROFILE_Annn.rd3)\n"
    "  --help, -h   this text\n"
    "\n"
    "Where a channel's header disagrees with its trace file, cuts a partial trace off\n"
    "the end of the trace file and sets the header's LAST TRACE and STOP POSITION to\n"
    "the whole traces on disk; every other byte stays. An older profile with only a\n"
    "PROFILE.pss gets its PROFILE.cpss. Prints profile, one changed: line per file\n"
    "changed (or \"changed: nothing, the files agree\") and consistent: yes|no.\n"
    "Exit status: 0 repaired or nothing to repair; 1 the profile cannot be read or a\n"
    "file cannot be corrected; 2 bad arguments.\n";

const bool reg = registerCliCommand({"repair", kUsage, &runRepair, kHelp});

} // namespace
