// Positions derived from a profile: the straight line of a wheel-only profile,
// and the PROFILE_Gnn.pos export of the positions along the traces.
#include "ProfilePositions.h"

#include "FileReplace.h"
#include "TextFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

namespace {

double distance3(const PositionRecord& a, const PositionRecord& b)
{
    const double dn = a.north - b.north;
    const double de = a.east - b.east;
    const double dh = a.height - b.height;
    return std::sqrt(dn * dn + de * de + dh * dh);
}

// The trace a kept position stands for after a path length L: rounded to the
// nearest trace, never beyond N.
int traceAt(double length, double d, int n)
{
    if (!(d > 0) || !std::isfinite(d))
        return length > 0 ? n : 1;
    if (!(length / d < static_cast<double>(n)))
        return n;
    // The integer part from the same exact division as the remainder: a
    // rounded quotient (1.8 / 0.1 = 18) beside an exact remainder (0.0999...)
    // would count the step twice.
    const double rest = std::fmod(length, d);
    long long t = std::llround((length - rest) / d) + 1;
    if (rest > d / 2)
        ++t;
    return static_cast<int>(std::clamp<long long>(t, 1, n));
}

constexpr double kStepMin = 0.5; // shorter steps are merged on the path walk

} // namespace

int ProfilePositions::WheelPositions(int tracesStored, double interval, const std::vector<Marker>& markers)
{
    const int n = tracesStored;
    if (n < 2)
        return -1;
    long long k = 0;
    if (interval > 0 && std::isfinite(interval)) {
        const double q = kStepMin / interval;
        k = q >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(q);
    }
    // Ascending, each trace once, whatever the order of the marker list.
    std::set<long long> traces {1, n};
    for (const Marker& m : markers) {
        if (m.trace <= 1 || m.trace >= n || k <= 0)
            continue;
        if (m.trace - k > 1)
            traces.insert(m.trace - k);
        traces.insert(m.trace);
        if (m.trace + k < n)
            traces.insert(m.trace + k);
    }
    positions.clear();
    positions.reserve(traces.size());
    for (long long t : traces) {
        PositionRecord r;
        r.traceNumber = static_cast<std::int32_t>(t);
        r.east = static_cast<double>(t - 1) * interval;
        r.fixQuality = 11;
        AppendPosition(r);
        positions.push_back(r);
    }
    return 0;
}

double ProfilePositions::ExportPositions(const std::string& exportFolder, const std::string& profileName,
                                         double& interval, int traces)
{
    const int n = traces;
    if (n <= 1) {
        lastExportError = -3;
        return kExportError;
    }
    char group[32];
    std::snprintf(group, sizeof group, "_G%02d.pos", tieInGroup);
    const std::string name = exportFolder + "/" + profileName + group;

    TextWriter w;
    w.printf("UNITS:m\n");
    // Positions without finite coordinates have no place on the path.
    std::vector<const PositionRecord*> path;
    path.reserve(positions.size());
    for (const PositionRecord& r : positions)
        if (std::isfinite(r.north) && std::isfinite(r.east) && std::isfinite(r.height))
            path.push_back(&r);
    if (path.empty()) {
        lastExportError = writeFileReplacing(name, w.text()) ? -4 : -5;
        return kExportError;
    }

    // First walk: the path length, the last short step included.
    double length = 0;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double s = distance3(*path[i], *path[kept]);
        if (s >= kStepMin) {
            length += s;
            kept = i;
        }
    }
    const bool lastKept = kept == path.size() - 1;
    if (!lastKept)
        length += distance3(*path.back(), *path[kept]);
    const double result = n * interval - length;
    // A path of no length says nothing about the interval.
    const double d = length > 0 ? length / (n - 1) : interval;

    // Second walk: one line per trace reached.
    const PositionRecord& first = *path.front();
    w.printf("%d %f %f %f\n", 1, first.north, first.east, first.height);
    int lastWritten = 1;
    double walked = 0;
    kept = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const double s = distance3(*path[i], *path[kept]);
        if (s < kStepMin)
            continue;
        walked += s;
        kept = i;
        const int t = traceAt(walked, d, n);
        if (t != lastWritten) {
            w.printf("%d %f %f %f\n", t, path[i]->north, path[i]->east, path[i]->height);
            lastWritten = t;
        }
    }
    if (path.size() > 1 && !lastKept && lastWritten < n)
        w.printf("%d %f %f %f\n", n, path.back()->north, path.back()->east, path.back()->height);

    if (!writeFileReplacing(name, w.text())) {
        lastExportError = -5;
        return kExportError;
    }
    lastExportError = 0;
    interval = d;
    return result;
}

double ProfilePositions::ExportPositionsByTrace(const std::string& exportFolder, const std::string& profileName,
                                                double& interval, int traces)
{
    const int n = traces;
    if (n <= 1) {
        lastExportError = -3;
        return kExportError;
    }
    char group[32];
    std::snprintf(group, sizeof group, "_G%02d.pos", tieInGroup);
    const std::string name = exportFolder + "/" + profileName + group;

    // Each position at the trace it was attached to. Positions taken after
    // the last stored trace (the stop's wait) describe where it ended. A
    // trace with several positions keeps its latest; one going back in the
    // list has no place on the path.
    std::vector<std::pair<int, const PositionRecord*>> rows;
    for (const PositionRecord& r : positions) {
        if (r.traceNumber < 1 || !std::isfinite(r.north) || !std::isfinite(r.east) || !std::isfinite(r.height))
            continue;
        const int t = std::min(r.traceNumber, n);
        if (!rows.empty() && t == rows.back().first)
            rows.back().second = &r;
        else if (rows.empty() || t > rows.back().first)
            rows.emplace_back(t, &r);
    }
    TextWriter w;
    w.printf("UNITS:m\n");
    if (rows.empty()) {
        lastExportError = writeFileReplacing(name, w.text()) ? -4 : -5;
        return kExportError;
    }
    double length = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PositionRecord& r = *rows[i].second;
        if (i > 0)
            length += distance3(r, *rows[i - 1].second);
        w.printf("%d %f %f %f\n", rows[i].first, r.north, r.east, r.height);
    }
    if (!writeFileReplacing(name, w.text())) {
        lastExportError = -5;
        return kExportError;
    }
    lastExportError = 0;
    if (length > 0)
        interval = length / (n - 1);
    return length;
}
