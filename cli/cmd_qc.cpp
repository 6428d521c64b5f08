// delva qc PATH [--json]: the health of every channel of a stored profile (or
// of every profile of a project), recomputed from its trace files, with the
// loss counters and alarms its measurement recorded. Only reads.
#include "CliCommand.h"

#include "JsonText.h"
#include "ProjectFile.h"
#include "QcProfileScan.h"
#include "QcRecord.h"
#include "QtSettingsStore.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// kUsage is printed by usage() after an argument error and is also registered as this command's
// one-line summary, which the top-level help lists.
const char* const kUsage = "delva qc PATH [--json]   the health of every channel of a profile or project";

// ProfileQc holds what one profile yields: the scan recomputed from its trace files and, when it
// could be read, the record written beside them.
struct ProfileQc {
    QcProfileScan scan;
    // True only when the record file exists and readQcRecord succeeded; while false, counter()
    // prints a placeholder instead of the default-constructed record's fields.
    bool hasRecord = false;
    QcRecord record;
    // Filled only by a failed read; a missing record file leaves it empty, so a profile without a
    // record produces no error message.
    std::string recordError;
    int bad = 0;
    // A profile passes when its files opened, no header disagrees with its trace file and no
    // channel is bad; the record takes no part, so a missing or unreadable record never fails it.
    bool ok() const { return scan.opened && scan.mismatches.empty() && bad == 0; }
};

ProfileQc checkProfile(const std::string& base, const QcSettings& settings)
{
    ProfileQc p;
    p.scan = scanProfileQc(base, settings);
    // Each non-Ok status adds 1 through the bool-to-int conversion; channels with statuses ok,
    // flat and silent give bad = 2.
    for (const ChannelQcStats& c : p.scan.channels)
        p.bad += c.status != QcStatus::Ok;
    const std::string rec = qcRecordPath(base);
    // The error_code overload makes exists() return false on a filesystem error instead of
    // throwing, so an unreachable record counts as no record.
    std::error_code ec;
    if (fs::exists(rec, ec))
        p.hasRecord = readQcRecord(rec, p.record, p.recordError);
    return p;
}

// Formats a share with three decimals, so 0.12345 becomes "0.123".
std::string share(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// The member pointer chooses which 64-bit counter to print; the caller passes "unknown" for text
// and "null" for JSON, so one helper serves both outputs.
std::string counter(const ProfileQc& p, std::uint64_t QcRecord::*field, const char* unknown)
{
    return p.hasRecord ? std::to_string(p.record.*field) : unknown;
}

void printText(const ProfileQc& p)
{
    // Channel lines come first, then the record's alarms, and the profile's summary line last.
    for (const ChannelQcStats& c : p.scan.channels)
        std::printf("channel=%d traces=%llu status=%s flat=%s saturated=%s noisy=%s mean=%.1f peak=%.1f noise=%.1f\n",
                    c.channel, (unsigned long long)c.traces, qcStatusName(c.status), share(c.flatShare()).c_str(),
                    share(c.saturatedShare()).c_str(), share(c.noisyShare()).c_str(), c.meanAbs, c.peakAbs,
                    c.noiseFloor);
    // Alarms appear only when the record was read; an empty time or kind is printed as "-" so
    // every key= still has a token after it.
    if (p.hasRecord)
        for (const QcAlarm& a : p.record.alarms)
            std::printf("alarm trace=%lld time=%s kind=%s channel=%d state=%s\n", (long long)a.trace,
                        a.time.empty() ? "-" : a.time.c_str(), a.kind.empty() ? "-" : a.kind.c_str(), a.channel,
                        a.active ? "start" : "end");
    std::printf("profile=%s channels=%zu bad_channels=%d lost_messages=%s kernel_drops=%s dropped_traces=%s "
                "filler_traces=%llu consistent=%s record=%s\n",
                p.scan.profile.c_str(), p.scan.channels.size(), p.bad,
                counter(p, &QcRecord::lostMessages, "unknown").c_str(),
                counter(p, &QcRecord::kernelDrops, "unknown").c_str(),
                counter(p, &QcRecord::droppedTraces, "unknown").c_str(), (unsigned long long)p.scan.fillerTraces,
                p.scan.mismatches.empty() ? "yes" : "no", p.hasRecord ? "yes" : "no");
}

// Builds one profile object by concatenation: text taken from files goes through jsonString, while
// numbers and the fixed words true, false, start and end are inserted as they are.
std::string jsonProfile(const ProfileQc& p)
{
    std::string o = "{\"profile\": " + jsonString(p.scan.profile);
    o += ", \"readable\": " + std::string(p.scan.opened ? "true" : "false");
    o += ", \"channels\": " + std::to_string(p.scan.channels.size());
    o += ", \"bad_channels\": " + std::to_string(p.bad);
    o += ", \"lost_messages\": " + counter(p, &QcRecord::lostMessages, "null");
    o += ", \"kernel_drops\": " + counter(p, &QcRecord::kernelDrops, "null");
    o += ", \"dropped_traces\": " + counter(p, &QcRecord::droppedTraces, "null");
    o += ", \"filler_traces\": " + std::to_string(p.scan.fillerTraces);
    o += ", \"consistent\": " + std::string(p.scan.mismatches.empty() ? "true" : "false");
    o += ", \"record\": " + std::string(p.hasRecord ? "true" : "false");
    o += ", \"mismatches\": [";
    for (std::size_t i = 0; i < p.scan.mismatches.size(); ++i)
        o += (i ? ", " : "") + jsonString(p.scan.mismatches[i]);
    o += "], \"per_channel\": [";
    for (std::size_t i = 0; i < p.scan.channels.size(); ++i) {
        const ChannelQcStats& c = p.scan.channels[i];
        char b[512];
        std::snprintf(b, sizeof b,
                      "%s{\"channel\": %d, \"traces\": %llu, \"status\": \"%s\", \"flat\": %s, \"saturated\": %s, "
                      "\"noisy\": %s, \"mean_amplitude\": %.2f, \"peak_amplitude\": %.2f, \"noise_floor\": %.2f}",
                      i ? ", " : "", c.channel, (unsigned long long)c.traces, qcStatusName(c.status),
                      share(c.flatShare()).c_str(), share(c.saturatedShare()).c_str(), share(c.noisyShare()).c_str(),
                      c.meanAbs, c.peakAbs, c.noiseFloor);
        o += b;
    }
    o += "], \"alarms\": [";
    // Without a record the alarms array stays "[]".
    if (p.hasRecord)
        for (std::size_t i = 0; i < p.record.alarms.size(); ++i) {
            const QcAlarm& a = p.record.alarms[i];
            o += (i ? ", " : "") + std::string("{\"trace\": ") + std::to_string(a.trace) + ", \"time\": " +
                 jsonString(a.time) + ", \"kind\": " + jsonString(a.kind) + ", \"channel\": " + std::to_string(a.channel) +
                 ", \"state\": \"" + (a.active ? "start" : "end") + "\"}";
        }
    // Closes the alarms array and the profile object.
    return o + "]}";
}

// Exit status 2 marks bad arguments, matching the help text.
int usage(const std::string& why)
{
    std::fprintf(stderr, "delva qc: %s\nUsage: %s\n", why.c_str(), kUsage);
    return 2;
}

// Parses the arguments, turns PATH into a list of profile bases, reads the [qc] thresholds once,
// then checks and reports each profile in turn.
int runQc(const std::vector<std::string>& args)
{
    std::string path;
    bool json = false;
    // --json may come before or after PATH; a lone "-" counts as an unknown option, and an empty
    // argument leaves path empty, so a later argument can still fill it.
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (!a.empty() && a[0] == '-')
            return usage("unknown option: " + a);
        else if (path.empty())
            path = a;
        else
            return usage("one PATH only");
    }
    if (path.empty())
        return usage("PATH is missing");

    std::vector<std::string> bases;
    std::error_code ec;
    const std::string ext = fs::path(path).extension().string();
    // The comparison is case-sensitive, so any other extension goes through qcProfileBase.
    if (ext == ".delva") {
        ProjectFile pf;
        // ReadProject returns 0 on success; -2 is reported as a file without a SWATHS line and any
        // other nonzero value as one that cannot be opened.
        const int r = pf.ReadProject(path);
        if (r != 0) {
            std::fprintf(stderr, "delva qc: %s %s\n", path.c_str(),
                         r == -2 ? "is not a project file (no \"SWATHS:\" line)" : "cannot be opened");
            return 1;
        }
        // Swath names are taken relative to the project file's directory: /data/site.delva listing
        // P01 gives the base /data/P01.
        for (const std::string& n : pf.swathNames())
            bases.push_back((fs::path(path).parent_path() / n).string());
    } else {
        const std::string base = qcProfileBase(path);
        if (base.empty()) {
            std::fprintf(stderr,
                         "delva qc: %s is no profile (a channel's .rd3 or .rad, PROFILE.qc.json, the profile "
                         "path without extension, or a .delva project)\n",
                         path.c_str());
            // A path that exists but is no profile counts as a bad argument (2); a path that does
            // not exist counts as a read failure (1).
            return fs::exists(path, ec) ? 2 : 1;
        }
        bases.push_back(base);
    }

    QcSettings settings;
    {
        // The block limits the store's lifetime to reading the settings.
        const QtSettingsStore store;
        settings.read(store);
    }

    // Starts true, so a project that lists no profiles exits 0.
    bool allOk = true;
    std::vector<ProfileQc> results;
    for (const std::string& b : bases) {
        ProfileQc p = checkProfile(b, settings);
        // Diagnostics go to standard error in both modes, keeping standard output a single JSON
        // document under --json.
        if (!p.scan.opened)
            std::fprintf(stderr, "delva qc: %s\n", p.scan.error.c_str());
        for (const std::string& m : p.scan.mismatches)
            std::fprintf(stderr, "delva qc: %s: %s (left unchanged)\n", p.scan.profile.c_str(), m.c_str());
        if (!p.recordError.empty())
            std::fprintf(stderr, "delva qc: %s\n", p.recordError.c_str());
        allOk = allOk && p.ok();
        // Text lines are printed as each profile is checked; JSON waits for all results because it
        // is one document.
        if (!json)
            printText(p);
        results.push_back(std::move(p));
    }
    if (json) {
        std::string o = "{\"profiles\": [";
        int bad = 0;
        for (std::size_t i = 0; i < results.size(); ++i) {
            o += (i ? ",\n  " : "\n  ") + jsonProfile(results[i]);
            // bad_profiles counts the profiles whose ok() is false, so "ok" is true exactly when
            // it is 0.
            bad += !results[i].ok();
        }
        // An empty list closes as "[]" without the newline used after elements.
        o += results.empty() ? "]" : "\n]";
        o += ", \"bad_profiles\": " + std::to_string(bad) + ", \"ok\": " + (allOk ? "true" : "false") + "}\n";
        std::fputs(o.c_str(), stdout);
    }
    return allOk ? 0 : 1;
}

// Shown after the usage line by printCommandHelp for "delva qc --help" or "delva help qc".
const char* const kHelp =
    "Recomputes the health of every channel from the stored trace files, as the\n"
    "measurement judges it: after each trace's DC level, a trace is flat (no signal),\n"
    "saturated (samples at the converter's limits) or noisy (its noise floor far above\n"
    "the median of the channels); a channel whose share of such traces exceeds the\n"
    "setting is reported with that status, a channel without traces as silent. The\n"
    "thresholds are the [qc] settings. Loss counters and alarms come from\n"
    "PROFILE.qc.json, which every measurement writes beside its files.\n"
    "\n"
    "Arguments:\n"
    "  PATH         any channel's .rd3 or .rad of a profile, its PROFILE.qc.json, the\n"
    "               profile path without extension, or a project file (.delva: every\n"
    "               profile it lists)\n"
    "  --json       one JSON document {\"profiles\": [...], \"bad_profiles\", \"ok\"} with the\n"
    "               same names instead of lines\n"
    "  --help, -h   this text\n"
    "\n"
    "Prints per channel: channel=I traces=N status=ok|flat|saturated|noisy|silent flat=F\n"
    "saturated=S noisy=Z (shares of the traces) mean= peak= noise= (amplitudes); per\n"
    "alarm of the record: alarm trace= time= kind= channel= state=start|end; per profile:\n"
    "profile=NAME channels=C bad_channels=B lost_messages=L kernel_drops=K\n"
    "dropped_traces=D filler_traces=F consistent=yes|no record=yes|no (counters the\n"
    "record does not give are 'unknown'). A channel whose header disagrees with its\n"
    "trace file is reported on standard error and judged on the whole traces on disk;\n"
    "no file is changed.\n"
    "Exit status: 0 every channel ok; 1 a channel not ok, a header that disagrees, or a\n"
    "profile that cannot be read; 2 bad arguments.\n";

// Registers at static initialisation; the bool exists only to run the call, and the registry it
// fills is constructed on first use, so file order does not matter.
const bool reg = registerCliCommand({"qc", kUsage, &runQc, kHelp});

} // namespace
