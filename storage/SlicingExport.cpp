#include "SlicingExport.h"

#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "FileNumbers.h"
#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

SlicingPositioning slicingPositioningOf(int totalStationOn, int gpsOn)
{
    if (totalStationOn == 1)
        return SlicingPositioning::TotalStation;
    if (gpsOn == 1)
        return SlicingPositioning::Gps;
    return SlicingPositioning::None;
}

std::vector<int> CombinedChannels(const CProfileSet& set, const ChannelOrderTable& order)
{
    std::vector<int> listed;
    const int n = std::min(order.channelCount(), static_cast<int>(set.profiles.size()));
    for (int i = 0; i < n; ++i)
        if (order.rows[i].processing == 1)
            listed.push_back(i);
    return listed;
}

const ChannelOrderTable* ProfileChannelOrder(const CProfileSet& set, ChannelOrderTable& own,
                                             const ChannelOrderTable* fallback)
{
    own.setChannelCount(set.channels);
    return own.LoadOrder(set.profileFile(".cfb")) ? &own : fallback;
}

namespace {

// The interval lines of a header with this trigger code: true when the
// interval is written as TIME INTERVAL (seconds), false for DISTANCE INTERVAL.
bool intervalIsTime(int triggerCode) { return (triggerCode & 0x80) != 0 && triggerCode != 255; }

// Reads up to `count` traces of a channel file from trace `first` on into
// `raw`; returns how many whole traces arrived.
int readTraces(int fd, int samples, long long first, int count, std::vector<char>& raw)
{
    if (fd < 0 || samples <= 0 || count <= 0)
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(samples) * 2;
    raw.resize(bytes * static_cast<std::size_t>(count));
    const off_t offset = static_cast<off_t>(bytes) * first;
    std::size_t got = 0;
    while (got < raw.size()) {
        const ssize_t r = ::pread(fd, raw.data() + got, raw.size() - got, offset + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<int>(got / bytes);
}

bool writeAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    return true;
}

// Traces per channel taken in one go: the copy needs no whole-file buffers,
// and a few megabytes keep the system calls few.
constexpr std::size_t kChunkBytes = 4u << 20;

} // namespace

int CProfileSet::WriteCombined(const std::string& exportFolder, const ChannelOrderTable* order,
                               const double* pathInterval)
{
    if (!order)
        return CombinedNoOrder;
    if (profiles.empty())
        return CombinedEmpty;
    const CProfile& c0 = *profiles.front();
    CProfile combined(c0);
    combined.rd3Path = (fs::path(exportFolder) / (profileName + ".rd3")).string();
    combined.MakeHeaderPath();
    // A time-triggered profile keeps its time interval: the path only says
    // how far apart its traces lie.
    if (pathInterval && !intervalIsTime(combined.triggerCode))
        combined.interval = *pathInterval;

    // The header of an earlier export stops describing the file the moment
    // the new one is started.
    std::error_code ec;
    fs::remove(combined.radPath, ec);
    const int out = ::open(combined.rd3Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int created = out < 0 ? CombinedCannotCreate : CombinedOk;
    int written = CombinedOk;
    if (created == 0) {
        // Only channels below the profile's count are listed in the header too.
        ChannelOrderTable listedOrder = *order;
        listedOrder.setChannelCount(std::min(order->channelCount(), static_cast<int>(profiles.size())));
        const std::vector<int> listed = CombinedChannels(*this, *order);

        struct Source {
            int fd = -1;
            int samples = 0;
            std::vector<char> raw;
            std::vector<std::int16_t> last; // its last trace read; zeros before the first
        };
        const int samples0 = std::max(c0.samples, 0);
        const std::size_t traceBytes = static_cast<std::size_t>(samples0) * 2;
        std::vector<Source> sources;
        for (int ch : listed) {
            Source src;
            const CProfile& p = *profiles[static_cast<std::size_t>(ch)];
            src.fd = ::open(p.rd3Path.c_str(), O_RDONLY | O_CLOEXEC);
            src.samples = p.samples;
            src.last.assign(static_cast<std::size_t>(samples0), 0);
            sources.push_back(std::move(src));
        }
        const int traces = std::max(c0.tracesStored, 0);
        const std::size_t groupBytes = traceBytes * sources.size();
        const int chunk = groupBytes == 0 ? 1
                                          : static_cast<int>(std::max<std::size_t>(1, kChunkBytes / groupBytes));
        std::vector<char> group;
        bool failed = false;
        for (long long first = 0; first < traces && groupBytes > 0 && !failed; first += chunk) {
            const int n = static_cast<int>(std::min<long long>(chunk, traces - first));
            std::vector<int> have(sources.size());
            for (std::size_t j = 0; j < sources.size(); ++j)
                have[j] = readTraces(sources[j].fd, sources[j].samples, first, n, sources[j].raw);
            group.resize(groupBytes * static_cast<std::size_t>(n));
            char* at = group.data();
            for (int k = 0; k < n; ++k) {
                for (std::size_t j = 0; j < sources.size(); ++j) {
                    Source& src = sources[j];
                    // A channel with fewer traces gives its last trace again; one
                    // with another sample count gives what fits, zeros after it.
                    if (k < have[j]) {
                        const std::size_t own = static_cast<std::size_t>(src.samples) * 2;
                        const std::size_t fit = std::min(own, traceBytes);
                        std::memcpy(src.last.data(), src.raw.data() + own * static_cast<std::size_t>(k), fit);
                        std::memset(reinterpret_cast<char*>(src.last.data()) + fit, 0, traceBytes - fit);
                    }
                    std::memcpy(at, src.last.data(), traceBytes);
                    at += traceBytes;
                }
            }
            failed = !writeAll(out, group.data(), group.size());
        }
        for (Source& src : sources)
            if (src.fd >= 0)
                ::close(src.fd);
        if (::close(out) != 0)
            failed = true;
        // A combined file shorter than its profile would not match the
        // path exported beside it: a failed write leaves no combined file.
        if (failed || combined.WriteHeader(HeaderCombined, &listedOrder) != 0) {
            fs::remove(combined.rd3Path, ec);
            fs::remove(combined.radPath, ec);
            written = CombinedWriteFailed;
        }
    }

    // What was not written outranks what the operator should know about the
    // data that was.
    if (created != 0)
        return CombinedCannotCreate;
    if (written != CombinedOk)
        return written;
    if (TraceSpread() > kCombinedSpreadLimit)
        return CombinedSpread;
    if (c0.tracesStored <= 0)
        return CombinedEmpty;
    return CombinedOk;
}

std::string PositionExportMessage(SlicingPositioning source, int triggerMode, int code)
{
    const char* prefix = nullptr;
    const char* noData = nullptr;
    switch (source) {
    case SlicingPositioning::TotalStation:
        prefix = "Total Station Error:";
        noData = "There is no data from Total Station!";
        break;
    case SlicingPositioning::Gps:
        prefix = "GPS Error:";
        noData = "There is no data from GPS!";
        break;
    case SlicingPositioning::None:
        if (triggerMode != 0)
            return {};
        prefix = "Positioning based on wheel error:";
        noData = "There is no positioning data!";
        break;
    }
    const char* what = nullptr;
    switch (code) {
    case -5: what = "Impossible to open the file with positions!"; break;
    case -4: what = noData; break;
    case -3: what = "Not enough traces from DELVA to create files for Tomvex (it must be > 1)!"; break;
    default: what = "There is too big position error!"; break;
    }
    return std::string(prefix) + " " + what;
}

std::string CombinedErrorMessage(int result)
{
    const char* format = nullptr;
    switch (result) {
    case CombinedCannotCreate: format = "Error %d. Impossible to create the file"; break;
    case CombinedSpread: format = "Error %d. Big difference between the files length"; break;
    case CombinedEmpty: format = "Error %d. One of the files has zero length"; break;
    case CombinedNoOrder: format = "Error %d. There is no channel order for the combined file"; break;
    case CombinedWriteFailed: format = "Error %d. Impossible to write the file, the disk may be full"; break;
    default: format = "Error %d."; break;
    }
    char text[128];
    std::snprintf(text, sizeof text, format, result);
    return std::string("Tom-Vex file create error! ") + text;
}

namespace {

std::string lengthDifferenceText(double difference)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s: %f", "Recalculated length difference (m)", difference);
    return text;
}

std::string byTraceText(double pathLength)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "Positions numbered by the traces they were measured at (not triggered by distance). "
                  "Path length (m): %f",
                  pathLength);
    return text;
}

// A small file copied whole or not at all (a full disk keeps the old copy).
bool copyWhole(const fs::path& from, const fs::path& to)
{
    std::string bytes;
    return readWholeFile(from.string(), bytes) && writeFileReplacing(to.string(), bytes);
}

} // namespace

std::string ExportFolderOf(const std::string& projectFolder, const std::string& projectName)
{
    std::string name = projectName;
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name.empty())
        name = "Profile";
    return (fs::path(projectFolder) / (name + "_Tomvex")).string();
}

SlicingExportResult ExportForSlicing(CProfileSet& set, const SlicingExportOptions& o)
{
    SlicingExportResult r;
    if (set.profiles.empty()) {
        r.reports.push_back("There is no open profile to save for Tomvex.");
        r.failed = true;
        r.errors = 1;
        return r;
    }
    std::error_code ec;
    fs::create_directories(o.exportFolder, ec);

    // The positions: PROFILE_Gnn.pos and the interval the path gives.
    const CProfile& c0 = *set.profiles.front();
    double interval = c0.interval;
    // Only a distance trigger makes the interval a length to walk the path
    // by; otherwise each position stays at the trace it was measured at. A
    // reopened keyboard profile reads as distance-triggered but keeps its
    // program flag.
    const bool byTrace = o.triggerMode != 0 || c0.triggerCode == 255 || intervalIsTime(c0.triggerCode);
    const double difference =
        byTrace ? set.positions.ExportPositionsByTrace(o.exportFolder, set.profileName, interval, c0.tracesStored)
                : set.positions.ExportPositions(o.exportFolder, set.profileName, interval, c0.tracesStored);
    const bool positionsOk = difference != ProfilePositions::kExportError;
    r.lengthDifference = positionsOk && !byTrace ? difference : 0.0;
    r.positionError = positionsOk ? 0 : set.positions.lastExportError;
    if (!positionsOk) {
        const std::string text = PositionExportMessage(o.positioning, o.triggerMode, r.positionError);
        if (!text.empty()) {
            r.reports.push_back(text);
            r.failed = true;
            ++r.errors;
        }
    } else if (!o.remotePanelReady && byTrace) {
        const std::string note = byTraceText(difference);
        switch (o.positioning) {
        case SlicingPositioning::TotalStation: r.reports.push_back("Total Station message: " + note); break;
        case SlicingPositioning::Gps: r.reports.push_back("GPS message: " + note); break;
        case SlicingPositioning::None: break;
        }
    } else if (!o.remotePanelReady) {
        switch (o.positioning) {
        case SlicingPositioning::TotalStation:
            r.reports.push_back("Total Station message: " + lengthDifferenceText(difference));
            break;
        case SlicingPositioning::Gps:
            r.reports.push_back("GPS message: " + lengthDifferenceText(difference));
            break;
        case SlicingPositioning::None:
            if (o.triggerMode == 0)
                r.reports.push_back(lengthDifferenceText(difference));
            break;
        }
    }

    // The combined file, even when the positions failed.
    if (o.writeCombined) {
        r.combined = set.WriteCombined(o.exportFolder, o.order, positionsOk ? &interval : nullptr);
        if (r.combined != CombinedOk) {
            r.reports.push_back(CombinedErrorMessage(r.combined));
            r.failed = true;
            ++r.errors;
        }
    }

    // The positions are metres from the local centre: the centre goes with
    // them, so the export can be placed on the map again.
    const fs::path centre = fs::path(o.currentFolder) / "gps_local.csc";
    if (!o.currentFolder.empty() && fs::is_regular_file(centre, ec)) {
        const fs::path to = fs::path(o.exportFolder) / "gps_local.csc";
        if (!copyWhole(centre, to)) {
            r.reports.push_back("The local coordinate centre could not be copied to " + to.string() + ".");
            r.failed = true;
            ++r.errors;
        }
    }

    // The feature codes beside the data and beside the export. Without a
    // code list there is nothing to copy.
    const fs::path codes = o.settingsFolder / "FCODES.TXT";
    if (!o.settingsFolder.empty() && fs::is_regular_file(codes, ec)) {
        std::vector<fs::path> targets;
        if (!o.currentFolder.empty())
            targets.push_back(fs::path(o.currentFolder) / "FCODES.TXT.raw");
        targets.push_back(fs::path(o.exportFolder) / "FCODES.TXT");
        for (const fs::path& to : targets) {
            if (!copyWhole(codes, to)) {
                r.reports.push_back("The feature codes could not be copied to " + to.string() + ".");
                r.featureCopyFailed = true;
                r.failed = true;
                ++r.errors;
            }
        }
    }
    return r;
}

namespace {

void parseOffsets(const char* p, std::vector<double>& out)
{
    out.clear();
    while (out.size() < static_cast<std::size_t>(kMaxCombinedChannels)) {
        char* end = nullptr;
        const double v = filenum::strtod(p, &end);
        if (end == p)
            break;
        out.push_back(v);
        p = end;
    }
}

} // namespace

bool ReadCombinedHeaderTail(const std::string& radPath, CombinedHeaderTail& out)
{
    out = CombinedHeaderTail{};
    // The offset lines grow with the channel count, past the usual line limit.
    TextLineReader in(radPath, 32 * kMaxCombinedChannels);
    if (!in.isOpen())
        return false;
    std::string line;
    while (in.next(line)) {
        if (line.rfind("NUMBER_OF_CH:", 0) == 0) {
            const char* p = line.c_str() + std::strlen("NUMBER_OF_CH:");
            long n = 0;
            if (parseLong(p, n) && n >= 0 && n <= kMaxCombinedChannels)
                out.channels = static_cast<int>(n);
        } else if (line.rfind("CH_X_OFFSETS:", 0) == 0) {
            parseOffsets(line.c_str() + std::strlen("CH_X_OFFSETS:"), out.xOffsets);
        } else if (line.rfind("CH_Y_OFFSETS:", 0) == 0) {
            parseOffsets(line.c_str() + std::strlen("CH_Y_OFFSETS:"), out.yOffsets);
        }
    }
    return out.channels >= 0;
}
