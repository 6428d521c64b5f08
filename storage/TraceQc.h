#pragma once
// Per-channel health of the traces as they arrive or as they lie in the trace
// files: one object used by the live measurement and by `delva qc`, so both
// judge a channel the same way.
//
// Each trace is judged after removing its own DC level:
//   flat       its spread (RMS) is below `flatRms`: no signal reaches the receiver;
//   saturated  more than `saturatedShare` of its samples sit at the converter's
//              limits (|sample| >= `saturationLevel`);
//   noisy      its noise floor (RMS of the late part of the trace, around that
//              part's own mean) exceeds `noisyFactor` times the median of the
//              channels' running noise floors (judged once three channels have one).
// A channel's status is the first of flat, saturated, noisy whose share of its
// traces exceeds `badShare`; silent when it has no trace at all. Filler traces
// (30000 in every sample) are counted apart and not judged.

#include <cstdint>
#include <string>
#include <vector>

class SettingsStore;

struct QcSettings {
    static constexpr const char* kSection = "qc";

    double flatRms = 8.0;           // counts
    double saturationLevel = 32700; // counts, either sign
    double saturatedShare = 0.01;   // of a trace's samples
    double noisyFactor = 4.0;       // times the median of the channels
    double noiseWindow = 0.25;      // last share of the trace
    double badShare = 0.05;         // of a channel's traces

    // Missing or out-of-range values keep their defaults.
    void read(const SettingsStore& store);
    void save(SettingsStore& store) const;
    bool operator==(const QcSettings&) const = default;
};

enum class QcStatus { Ok, Flat, Saturated, Noisy, Silent };
const char* qcStatusName(QcStatus s);
// False for an unknown name.
bool qcStatusFromName(const std::string& name, QcStatus& out);

struct ChannelQcStats {
    int channel = 0;
    std::uint64_t traces = 0;       // judged traces (fillers not included)
    std::uint64_t fillerTraces = 0;
    std::uint64_t flat = 0, saturated = 0, noisy = 0;
    double meanAbs = 0.0;    // mean absolute amplitude after the DC level
    double peakAbs = 0.0;    // largest absolute amplitude after the DC level
    double noiseFloor = 0.0; // mean of the traces' noise floors
    QcStatus status = QcStatus::Silent;

    double share(std::uint64_t n) const { return traces ? double(n) / double(traces) : 0.0; }
    double flatShare() const { return share(flat); }
    double saturatedShare() const { return share(saturated); }
    double noisyShare() const { return share(noisy); }
};

struct TraceVerdict {
    bool filler = false, flat = false, saturated = false, noisy = false;
    double rms = 0.0; // the trace's spread around its DC level (0 for a filler)
    bool bad() const { return flat || saturated || noisy; }
};

class TraceQc {
public:
    static constexpr std::int16_t kFillerValue = 30000;

    explicit TraceQc(const QcSettings& settings = {}, int channels = 0);

    const QcSettings& settings() const { return m_settings; }
    // Keeps what was gathered for the channels that remain.
    void setChannels(int channels);
    int channels() const { return int(m_channels.size()); }

    // Judges and counts one trace of `channel` (0-based); a channel beyond the
    // count widens it. No allocation once the channel is known.
    TraceVerdict addTrace(int channel, const std::int16_t* samples, int count);

    // The statistics so far, with every channel's status.
    std::vector<ChannelQcStats> results() const;
    // The median of the channels' running noise floors (0 before any).
    double referenceNoise() const;

private:
    struct Acc {
        ChannelQcStats stats;
        double absSum = 0.0;
        std::uint64_t samples = 0;
        double noiseSum = 0.0;
        double runningNoise = -1.0; // exponential average; negative: none yet
    };
    QcSettings m_settings;
    std::vector<Acc> m_channels;
    mutable std::vector<double> m_scratch;
    double m_reference = -1.0; // median of the channels' floors; negative: too few yet
    int m_sinceReference = 0;
};
