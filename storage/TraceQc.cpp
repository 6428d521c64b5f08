/*
 * Checks each channel's traces one at a time and keeps per-channel counts, from which results()
 * derives each channel's status. QcSettings::read and save carry the thresholds as number text in
 * the store's QC section, and the status names round-trip through qcStatusName and
 * qcStatusFromName. addTrace first makes integer passes over the samples for sums, extremes and
 * samples at the limit, then sums the late window for the noise floor, then judges the trace and
 * folds it into its channel's accumulator. The noise reference is the median of the channels'
 * running floors, refreshed about once per round of the channels and shared by all of them.
 */
#include "TraceQc.h"

#include "SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Weight of each new noise floor in a channel's running average: from 10, a trace with floor 42
// moves it to 10 + (42 - 10) / 32 = 11.
constexpr double kRunningWeight = 1.0 / 32.0;
// Until at least this many channels have a running floor there is no reference, and so no noisy
// verdict.
constexpr int kMinChannelsForNoise = 3;

// Accepts only text that from_chars consumes entirely as a finite number, so "1.5x", "inf" and
// "nan" are refused and out keeps its value.
bool parseNumber(const std::string& s, double& out)
{
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Gives the shortest text that reads back to the same double; if to_chars fails the text is "0".
std::string numberText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

// Overwrites v only when the stored text parses and lies within [lo, hi] inclusive; otherwise v
// keeps the value it had.
void readValue(const SettingsStore& store, const char* key, double lo, double hi, double& v)
{
    double x = 0.0;
    if (parseNumber(store.getString(QcSettings::kSection, key, ""), x) && x >= lo && x <= hi)
        v = x;
}

} // namespace

void QcSettings::read(const SettingsStore& store)
{
    // A saturationLevel of at least 1 keeps the limit in addTrace positive, the shares stay within
    // 0..1, and noiseWindow is at least 0.01.
    readValue(store, "FlatRms", 0.0, 32768.0, flatRms);
    readValue(store, "SaturationLevel", 1.0, 32768.0, saturationLevel);
    readValue(store, "SaturatedShare", 0.0, 1.0, saturatedShare);
    readValue(store, "NoisyFactor", 1.0, 1e6, noisyFactor);
    readValue(store, "NoiseWindow", 0.01, 1.0, noiseWindow);
    readValue(store, "BadShare", 0.0, 1.0, badShare);
}

void QcSettings::save(SettingsStore& store) const
{
    store.setString(kSection, "FlatRms", numberText(flatRms));
    store.setString(kSection, "SaturationLevel", numberText(saturationLevel));
    store.setString(kSection, "SaturatedShare", numberText(saturatedShare));
    store.setString(kSection, "NoisyFactor", numberText(noisyFactor));
    store.setString(kSection, "NoiseWindow", numberText(noiseWindow));
    store.setString(kSection, "BadShare", numberText(badShare));
}

const char* qcStatusName(QcStatus s)
{
    switch (s) {
    case QcStatus::Ok: return "ok";
    case QcStatus::Flat: return "flat";
    case QcStatus::Saturated: return "saturated";
    case QcStatus::Noisy: return "noisy";
    case QcStatus::Silent: return "silent";
    }
    return "silent";
}

// Matches only the exact, case-sensitive text from qcStatusName; out is untouched when nothing
// matches.
bool qcStatusFromName(const std::string& name, QcStatus& out)
{
    for (QcStatus s : {QcStatus::Ok, QcStatus::Flat, QcStatus::Saturated, QcStatus::Noisy, QcStatus::Silent})
        if (name == qcStatusName(s)) {
            out = s;
            return true;
        }
    return false;
}

TraceQc::TraceQc(const QcSettings& settings, int channels) : m_settings(settings) { setChannels(channels); }

// Keeps the accumulators of channels below the new count and drops the rest; a negative count
// leaves none. Only entries added here get their channel index, and reserving the scratch lets
// referenceNoise run without allocating.
void TraceQc::setChannels(int channels)
{
    const std::size_t old = m_channels.size();
    m_channels.resize(std::size_t(std::max(channels, 0)));
    for (std::size_t i = old; i < m_channels.size(); ++i)
        m_channels[i].stats.channel = int(i);
    m_scratch.reserve(m_channels.size());
}

double TraceQc::referenceNoise() const
{
    m_scratch.clear();
    for (const Acc& a : m_channels)
        if (a.runningNoise >= 0.0)
            m_scratch.push_back(a.runningNoise);
    if (m_scratch.empty())
        return 0.0;
    // With an even count this takes the upper of the two middle values: floors 5, 7, 9 and 20 give
    // 9. nth_element reorders only the scratch copy.
    const auto mid = m_scratch.begin() + std::ptrdiff_t(m_scratch.size() / 2);
    std::nth_element(m_scratch.begin(), mid, m_scratch.end());
    return *mid;
}

TraceVerdict TraceQc::addTrace(int channel, const std::int16_t* x, int n)
{
    TraceVerdict v;
    // Invalid arguments give an all-false verdict and count nothing.
    if (channel < 0 || n <= 0 || !x)
        return v;
    if (std::size_t(channel) >= m_channels.size())
        setChannels(channel + 1);
    Acc& a = m_channels[std::size_t(channel)];

    // Integer passes the compiler can vectorise: sums, extremes, samples at the limits.
    const int limit = int(std::min(m_settings.saturationLevel, 32768.0));
    // A square can reach 2^30, so two of them already overflow a 32-bit sum.
    std::int64_t sum = 0, sumSq = 0;
    int lo = x[0], hi = x[0], atLimit = 0, fillers = 0;
    for (int i = 0; i < n; ++i) {
        const int xi = x[i];
        sum += xi;
        sumSq += std::int64_t(xi) * xi;
        lo = std::min(lo, xi);
        hi = std::max(hi, xi);
        atLimit += (xi >= limit) | (xi <= -limit);
        fillers += xi == kFillerValue;
    }
    // A trace made wholly of the filler value is counted apart and returned before judging, so it
    // touches neither the judged count nor the noise floors.
    if (fillers == n) {
        ++a.stats.fillerTraces;
        v.filler = true;
        return v;
    }
    // With n = 256 and noiseWindow 0.25 this is lround(192) = 192, so the last 64 samples. The
    // clamp keeps at least one: n = 10 with 0.01 gives lround(9.9) = 10, clamped to 9.
    const int lateFrom = std::clamp(int(std::lround(n * (1.0 - m_settings.noiseWindow))), 0, n - 1);
    std::int64_t lateSum = 0, lateSq = 0;
    for (int i = lateFrom; i < n; ++i) {
        lateSum += x[i];
        lateSq += std::int64_t(x[i]) * x[i];
    }
    const double dc = double(sum) / n;
    // Around the DC level rounded to a count: integers add in any order, so this vectorises.
    const int dci = int(std::lround(dc));
    std::int64_t absSum = 0;
    for (int i = 0; i < n; ++i)
        absSum += std::abs(int(x[i]) - dci);
    const int late = n - lateFrom;
    const double lateMean = double(lateSum) / late;
    // Mean of squares minus the squared mean; the max with 0 absorbs a small negative from
    // rounding before the square root.
    const double noise = std::sqrt(std::max(0.0, double(lateSq) / late - lateMean * lateMean));
    const double rms = std::sqrt(std::max(0.0, double(sumSq) / n - dc * dc));
    const double peak = std::max(double(hi) - dc, dc - double(lo));

    v.rms = rms;
    v.flat = rms < m_settings.flatRms;
    // Strictly more than the share: with 0.01 and 256 samples the bar is 2.56, so three samples at
    // the limit make the trace saturated.
    v.saturated = double(atLimit) > m_settings.saturatedShare * n;
    // Compared against the channels' floors before this trace moves its own;
    // the median is taken afresh once per round of the channels.
    if (m_sinceReference++ >= int(m_channels.size()) || m_reference < 0.0) {
        m_sinceReference = 0;
        int known = 0;
        for (const Acc& c : m_channels)
            known += c.runningNoise >= 0.0;
        m_reference = known >= kMinChannelsForNoise ? referenceNoise() : -1.0;
    }
    if (!v.flat && m_reference >= 0.0)
        v.noisy = noise > m_settings.noisyFactor * std::max(m_reference, 1.0);
    // A dead or clipping trace says nothing about the channel's noise.
    if (!v.flat && !v.saturated)
        a.runningNoise = a.runningNoise < 0.0 ? noise : a.runningNoise + kRunningWeight * (noise - a.runningNoise);

    ChannelQcStats& st = a.stats;
    ++st.traces;
    st.flat += v.flat;
    st.saturated += v.saturated;
    st.noisy += v.noisy;
    st.peakAbs = std::max(st.peakAbs, peak);
    a.absSum += double(absSum);
    a.samples += std::uint64_t(n);
    a.noiseSum += noise;
    return v;
}

std::vector<ChannelQcStats> TraceQc::results() const
{
    std::vector<ChannelQcStats> out;
    out.reserve(m_channels.size());
    for (const Acc& a : m_channels) {
        ChannelQcStats s = a.stats;
        // A channel with no judged trace gets 0 instead of a division by zero.
        s.meanAbs = a.samples ? a.absSum / double(a.samples) : 0.0;
        s.noiseFloor = s.traces ? a.noiseSum / double(s.traces) : 0.0;
        const double bad = m_settings.badShare;
        // The order sets precedence: a channel whose flat and saturated shares both exceed
        // badShare is Flat. Comparisons are strict, so with 0.05 and 100 traces it takes 6 bad
        // traces.
        if (s.traces == 0)
            s.status = QcStatus::Silent;
        else if (s.flatShare() > bad)
            s.status = QcStatus::Flat;
        else if (s.saturatedShare() > bad)
            s.status = QcStatus::Saturated;
        else if (s.noisyShare() > bad)
            s.status = QcStatus::Noisy;
        else
            s.status = QcStatus::Ok;
        out.push_back(s);
    }
    return out;
}
