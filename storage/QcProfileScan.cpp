/*
 * Recomputes the per-channel quality statistics of a stored profile directly from its
 * BASE_Annn.rd3 trace files, without changing them. The header read through CProfile for channel 0
 * gives the channel count. Each channel's header is then checked against its file size, and one
 * binary stream per channel is kept open. Traces are fed to TraceQc interleaved, trace k of every
 * channel before trace k+1, and its results fill the scan. addPositionQc separately turns the
 * position file into GPS quality shares and a path length on a QcRecord.
 */
#include "QcProfileScan.h"

#include "CProfile.h"
#include "CProfileSet.h"
#include "ProfilePositions.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

std::string channelFile(const std::string& base, int channel, const char* ext)
{
    // Channel 7 gives BASE_A007.rd3; the 16-byte buffer is large enough for any int.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_A%03d", channel);
    return base + suffix + ext;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string qcProfileBase(const std::string& path)
{
    std::error_code ec;
    const fs::path p(path);
    const std::string ext = p.extension().string();
    // Checked on the full string because extension() of "X.qc.json" is only ".json"; 8 is the
    // length of ".qc.json".
    if (endsWith(path, ".qc.json"))
        return path.substr(0, path.size() - 8);
    // A channel's data or header file maps to the shared profile name through
    // CProfileSet::profileNameOf, rebuilt in the same folder.
    if (ext == ".rd3" || ext == ".rad" || ext == ".RD3" || ext == ".RAD")
        return (p.parent_path() / CProfileSet::profileNameOf(path)).string();
    // A path without extension counts as a base only when its channel-0 .rd3 exists.
    if (fs::exists(channelFile(path, 0, ".rd3"), ec))
        return path;
    return {};
}

QcProfileScan scanProfileQc(const std::string& base, const QcSettings& settings)
{
    QcProfileScan out;
    out.base = base;
    out.profile = fs::path(base).filename().string();

    const std::string first = channelFile(base, 0, ".rd3");
    // Opened only to read the header, then closed at once; the samples are streamed separately
    // below.
    CProfile c0(0, first, 1);
    if (c0.OpenDataFile() != 0) {
        out.error = "cannot open " + first;
        return out;
    }
    c0.CloseDataFile();
    // These bounds reject a garbage header before its counts size the per-channel vectors.
    if (c0.samples < 1 || c0.samples > 65535 || c0.channels < 1 || c0.channels > kMaxChannels) {
        out.error = c0.radPath + " is not a profile header (samples " + std::to_string(c0.samples) + ", channels " +
                    std::to_string(c0.channels) + ")";
        return out;
    }
    out.opened = true;
    out.samples = c0.samples;
    const int channels = c0.channels;

    struct Channel {
        std::unique_ptr<std::ifstream> in;
        long long traces = 0;
        int samples = 0;
    };
    std::vector<Channel> files(static_cast<std::size_t>(channels));
    long long longest = 0;
    for (int i = 0; i < channels; ++i) {
        Channel& ch = files[std::size_t(i)];
        const std::string rd3 = channelFile(base, i, ".rd3");
        CProfile h(i, first, 1);
        // A channel whose header cannot be opened is reported and keeps no stream and 0 traces, so
        // the trace loop skips it.
        if (h.OpenDataFile() != 0) {
            out.mismatches.push_back(fs::path(rd3).filename().string() + " is missing");
            continue;
        }
        h.CloseDataFile();
        std::error_code ec;
        const auto bytes = fs::file_size(rd3, ec);
        if (ec || h.samples < 1 || h.samples > 65535) {
            out.mismatches.push_back(fs::path(h.radPath).filename().string() + " cannot be read");
            continue;
        }
        ch.samples = h.samples;
        // Each sample takes 2 bytes. A 1,000,050-byte file with 500 samples holds 1000 whole
        // traces plus 50 extra bytes, and only the whole traces are read.
        ch.traces = static_cast<long long>(bytes) / (2LL * h.samples);
        const long long rest = static_cast<long long>(bytes) % (2LL * h.samples);
        // A mismatch is reported when the header's trace count differs from the file or a partial
        // trace trails.
        if (h.headerLastTrace != ch.traces || rest != 0) {
            char line[512];
            std::snprintf(line, sizeof line, "%s says %d traces, %s holds %lld whole traces and %lld bytes more",
                          fs::path(h.radPath).filename().c_str(), h.headerLastTrace, fs::path(rd3).filename().c_str(),
                          ch.traces, rest);
            out.mismatches.push_back(line);
        }
        // The stream is opened even after a mismatch, so the channel is still judged on what is on
        // disk.
        ch.in = std::make_unique<std::ifstream>(rd3, std::ios::binary);
        if (!*ch.in) {
            out.mismatches.push_back(fs::path(rd3).filename().string() + " cannot be opened");
            ch.in.reset();
            ch.traces = 0;
        }
        // `longest` bounds the outer loop; shorter channels drop out once k passes their own
        // count.
        longest = std::max(longest, ch.traces);
    }

    // Trace by trace across the channels, in the order they arrived.
    TraceQc qc(settings, channels);
    std::vector<std::int16_t> trace;
    std::vector<char> bytes;
    for (long long k = 0; k < longest; ++k) {
        for (int i = 0; i < channels; ++i) {
            Channel& ch = files[std::size_t(i)];
            if (!ch.in || k >= ch.traces)
                continue;
            const std::size_t n = std::size_t(ch.samples);
            bytes.resize(2 * n);
            trace.resize(n);
            // A short read closes that channel's stream, so it contributes nothing further.
            if (!ch.in->read(bytes.data(), std::streamsize(bytes.size()))) {
                ch.in.reset();
                continue;
            }
            // Little-endian on disk, whatever this machine is.
            for (std::size_t s = 0; s < n; ++s)
                trace[s] = std::int16_t(std::uint16_t(std::uint8_t(bytes[2 * s])) |
                                        std::uint16_t(std::uint8_t(bytes[2 * s + 1])) << 8);
            // The channel index goes with each trace so that TraceQc keeps separate statistics per
            // channel.
            qc.addTrace(i, trace.data(), int(n));
        }
    }
    out.channels = qc.results();
    // The profile's filler count is the largest over the channels, not their sum.
    for (const ChannelQcStats& c : out.channels)
        out.fillerTraces = std::max(out.fillerTraces, c.fillerTraces);
    return out;
}

bool addPositionQc(const std::string& base, QcRecord& r)
{
    ProfilePositions pos;
    // Any nonzero result from ReadPositionFile counts as no position file and leaves r untouched.
    if (pos.ReadPositionFile(base) != 0)
        return false;
    std::map<std::string, std::uint64_t> counts;
    double length = 0.0;
    const PositionRecord* last = nullptr;
    for (const PositionRecord& p : pos.positions) {
        // Codes without their own name in gpsQualityName, such as 3 or 6, all pool under "other".
        ++counts[gpsQualityName(p.fixQuality)];
        if (last)
            length += std::hypot(p.north - last->north, p.east - last->east);
        last = &p;
    }
    r.positions = pos.positions.size();
    r.gpsQuality.clear();
    for (const auto& [k, n] : counts)
        r.gpsQuality[k] = double(n) / double(r.positions);
    // With fewer than two positions, swathLength keeps its previous value.
    if (r.positions >= 2)
        r.swathLength = length;
    return true;
}
